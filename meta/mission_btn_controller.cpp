/*
 * Counts the quests that are active and have reached their target, and shows or hides the badge to
 * match. The count is taken afresh from the live list on each call and nothing follows the list,
 * so code that changes quests must call UpdateSingle afterwards.
 */
#include "meta/mission_btn_controller.h"

#include "platform/animation.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

Mission_Btn_Controller* Mission_Btn_Controller::init = nullptr;

void Mission_Btn_Controller::Start() {
    init = this;
    SKY_EXPOSE(Mission_Btn_Controller, UpdateSingle);
}

void Mission_Btn_Controller::OnDestroy() {
    // A newer instance may already have registered itself, and its pointer must survive.
    if (init == this) init = nullptr;
}

void Mission_Btn_Controller::UpdateSingle() {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myMissions) return;
    int count = 0;
    for (const Quest& quest : gui->myMissions->myQuests)
        if (quest.active && quest.progress >= quest.count) ++count;
    if (count > 0) {
        Debug::Logf("Complite Quests {}", count);
        if (myAnim) myAnim->SetActive(true);
        if (countTxt) countTxt->SetText(std::to_string(count));
        if (Animation* anim = myAnim ? myAnim->GetComponent<Animation>() : nullptr) anim->Play("GUI_Item_SuccesfulBuy");
    } else {
        Debug::Log("Complite Quests 0");
        if (myAnim) myAnim->SetActive(false);
    }
}

}  // namespace sky
