// The quest window: five slot panels, each with its open face (the quest,
// its reward, its progress bar and the finish control) and its closed face
// (the empty slot's offer of a rewarded video), and the close control. Every
// control only runs an operation and names it in the layout: slot i's
// finish control finishes quest i, its video control asks for video id i.
// The builder binds the panels and gives the window the designer's quest
// templates.
#include <array>
#include <string>

#include "meta/mission_controller.h"
#include "meta/quest_gui_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildQuests(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("quests.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* window = bind.At("questWindow");
    // What each panel drives, found before anything is added.
    struct PanelNodes {
        Node* slot = nullptr;
        std::array<Node*, 2> panels{};
        Image* icon = nullptr;
        Label* description = nullptr;
        Label* rewartCount = nullptr;
        Slider* progressBarImg = nullptr;
        Label* progressBarTxt = nullptr;
        Button* myBtn = nullptr;
        Label* btnTxt = nullptr;
        Label* closedQuestTxt = nullptr;
    };
    std::array<PanelNodes, kQuestSlotCount> found{};
    for (int i = 0; i < kQuestSlotCount; ++i) {
        const std::string base = "questWindow/window/quest" + std::to_string(i);
        const std::string open = base + "/openFace";
        PanelNodes& f = found[static_cast<size_t>(i)];
        f.slot = bind.At(base);
        f.panels = {bind.At(open), bind.At(base + "/closedFace")};
        f.icon = bind.Get<Image>(open + "/icon", "image");
        f.description = bind.Get<Label>(open + "/description", "label");
        f.rewartCount = bind.Get<Label>(open + "/rewartCount", "label");
        f.progressBarImg = bind.Get<Slider>(open + "/progressBarImg", "slider");
        f.progressBarTxt = bind.Get<Label>(open + "/progressBarTxt", "label");
        f.myBtn = bind.Get<Button>(open + "/myBtn", "button");
        f.btnTxt = bind.Get<Label>(open + "/myBtn/btnTxt", "label");
        f.closedQuestTxt = bind.Get<Label>(base + "/closedFace/closedQuestTxt", "label");
        bind.Get<Button>(base + "/closedFace/videoBtn", "button");
    }
    if (!bind.ok()) return false;

    auto& quests = window->AddComponent<Mission_Controller>();
    quests.questsInList = content.quests;
    for (const PanelNodes& f : found) {
        auto& panel = f.slot->AddComponent<QuestGUI_Controller>();
        panel.panels = f.panels;
        panel.icon = f.icon;
        panel.description = f.description;
        panel.rewartCount = f.rewartCount;
        panel.progressBarImg = f.progressBarImg;
        panel.progressBarTxt = f.progressBarTxt;
        panel.myBtn = f.myBtn;
        panel.btnTxt = f.btnTxt;
        panel.closedQuestTxt = f.closedQuestTxt;
        quests.myQuests.push_back(&panel);
    }
    return true;
}

}  // namespace sky
