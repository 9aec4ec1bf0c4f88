// The daily reward calendar: the container, the reward window, the five cell
// pictures (hidden; the cells take them) and the cells Day1, Day2, ... in day
// order, each with its button, icon, count, day label, highlight frame,
// collected mark and animation player. The cells' clicks are the
// component's: they pay the day they show.
#include "meta/daily_reward.h"
#include "platform/animation.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

namespace {

constexpr int kCalendarCells = 28;

}  // namespace

bool BuildDaily(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("daily.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    const std::string base = "rewardPanel/rewWin/";
    Node* panel = bind.At("rewardPanel");
    Node* window = bind.At("rewardPanel/rewWin");
    Image* money = bind.Get<Image>(base + "rewardMoney", "image");
    Image* gold = bind.Get<Image>(base + "rewardGold", "image");
    Image* smallBox = bind.Get<Image>(base + "rewardSmallB", "image");
    Image* mediumBox = bind.Get<Image>(base + "rewardMedBox", "image");
    Image* bigBox = bind.Get<Image>(base + "rewardBigBox", "image");
    struct CellParts {
        Node* node;
        Button* myBtn;
        Image* icon;
        Label* countTxt;
        Label* dayTxt;
        Node* animBorder;
        Node* gettedBorder;
        Animation* anim;
    };
    std::vector<CellParts> cells;
    for (int i = 0; i < kCalendarCells; ++i) {
        const std::string cell = base + "cells/Day" + std::to_string(i + 1);
        cells.push_back({bind.At(cell), bind.Get<Button>(cell + "/myBtn", "button"),
                         bind.Get<Image>(cell + "/icon", "image"), bind.Get<Label>(cell + "/countTxt", "label"),
                         bind.Get<Label>(cell + "/dayTxt", "label"), bind.At(cell + "/animBorder"),
                         bind.At(cell + "/gettedBorder"), bind.Get<Animation>(cell, "animation")});
    }
    if (!bind.ok()) return false;

    auto& daily = panel->AddComponent<DailyReward>();
    daily.rewWin = window;
    daily.rewardMoney = money->sprite;
    daily.rewardGold = gold->sprite;
    daily.rewardSmallB = smallBox->sprite;
    daily.rewardMedBox = mediumBox->sprite;
    daily.rewardBigBox = bigBox->sprite;
    for (const CellParts& parts : cells) {
        auto& item = parts.node->AddComponent<RewardItem>();
        item.myBtn = parts.myBtn;
        item.icon = parts.icon;
        item.countTxt = parts.countTxt;
        item.dayTxt = parts.dayTxt;
        item.animBorder = parts.animBorder;
        item.gettedBorder = parts.gettedBorder;
        item.anim = parts.anim;
        daily.myItems.push_back(&item);
    }
    gui.rewardPanel = &daily;
    return true;
}

}  // namespace sky
