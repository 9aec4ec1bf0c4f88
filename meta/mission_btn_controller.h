// Mission_Btn_Controller: the badge on the quest menu button that counts the
// quests ready to be finished.
#pragma once

#include "platform/scene.h"

namespace sky {

class Label;

class Mission_Btn_Controller : public Component {
public:
    static Mission_Btn_Controller* init;

    Label* countTxt = nullptr;  // number of finishable quests
    Node* myAnim = nullptr;     // the badge object, with its animation

    // Recounts the active quests whose progress reached their target; shows
    // the badge with the count and plays its "GUI_Item_SuccesfulBuy" clip,
    // or hides it at 0. Nothing before the quest
    // list is loaded.
    void UpdateSingle();

protected:
    void Start() override;
    void OnDestroy() override;
};

}  // namespace sky
