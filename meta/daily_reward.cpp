#include "meta/daily_reward.h"

#include "meta/mission_controller.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

void DailyReward::Start() {
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void DailyReward::ActivateWin(bool value) {
    // Until the calendar exists there is never a reward to show: the window
    // stays closed so the main menu is usable.
    if (!value) node().SetActive(false);
}

void DailyReward::AddRandomMissions(int count) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myMissions) return;
    if (const Mission_Controller* quests = Mission_Controller::init)
        Mission_Controller::FillEmptySlots(*gui->myMissions, quests->questsInList, count, kQuestSlotCount);
    gui->SaveMissions();
}

}  // namespace sky
