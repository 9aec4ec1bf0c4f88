// The results window: the pilot, the battle's three figures, the rewards
// (hidden until the payout shows them) and the way back to the menu.
#include "platform/animation.h"
#include "progression/end_game_menu.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {
namespace {

// A figure of the window: its count, and the pop its count plays.
ItemGUI* BindFigure(LayoutBinder& bind, const std::string& path, const GameContent& content) {
    Node* figure = bind.At(path);
    Label* count = bind.Get<Label>(path + "/count", "label");
    if (!figure || !count) return nullptr;
    auto& item = figure->AddComponent<ItemGUI>();
    item.count = count;
    auto& animation = figure->AddComponent<Animation>();
    if (const AnimationClip* clip = content.animations.Find("Item_Scale")) animation.clips.push_back(clip);
    item.myAnim = &animation;
    return &item;
}

}  // namespace

bool BuildResults(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("results.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* window = bind.At("endGameWindow");
    if (!window) return false;
    auto& results = window->AddComponent<EndGameMenu>();
    gui.endGameWindow = &results;
    results.playerAvatar = bind.Get<Image>("endGameWindow/playerAvatar", "image");
    results.playerAvaBorder = bind.Get<Image>("endGameWindow/playerAvaBorder", "image");
    results.playerName = bind.Get<Label>("endGameWindow/playerName", "label");
    results.playerExpName = bind.Get<Label>("endGameWindow/playerExpName", "label");
    results.playerLevelImg = bind.Get<Slider>("endGameWindow/playerLevelImg", "slider");
    // kills, accuracy, experience; then the rewards in the order the payout
    // fills them: money, gold, the small, medium and big boxes.
    for (int i = 0; i < 3; ++i)
        results.myEnemyes.push_back(BindFigure(bind, "endGameWindow/myEnemyes" + std::to_string(i), content));
    for (int i = 0; i < 5; ++i)
        results.myRewards.push_back(BindFigure(bind, "endGameWindow/myRewards" + std::to_string(i), content));
    if (Button* toMenu = bind.Get<Button>("endGameWindow/menuBtn", "button"))
        toMenu->onClick.AddListener([] {
            if (FlyGUI::init) FlyGUI::init->MainMenuActivate();
        });
    return bind.ok();
}

}  // namespace sky
