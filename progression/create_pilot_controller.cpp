/*
 * Steps an avatar index that wraps at both ends and shows FlyGUI's picture for it, at start and
 * after each step.
 */
#include "progression/create_pilot_controller.h"

#include "platform/operations.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

void CreatePilot_Controller::Awake() { SKY_EXPOSE(CreatePilot_Controller, ChangeAvatar); }

void CreatePilot_Controller::Start() { ShowAvatar(); }

void CreatePilot_Controller::ChangeAvatar(bool next) {
    const int count = FlyGUI::init ? FlyGUI::init->getAvatarCount() : 0;
    if (next) {
        avatarID += 1;
        if (avatarID >= count) avatarID = 0;
    } else {
        avatarID -= 1;
        // With no avatars the count is 0, and a step back from 0 stays at 0.
        if (avatarID < 0) avatarID = count > 0 ? count - 1 : 0;
    }
    ShowAvatar();
}

void CreatePilot_Controller::ShowAvatar() {
    if (avatarImg && FlyGUI::init) avatarImg->sprite = FlyGUI::init->getPlayerAvatarByID(avatarID);
}

}  // namespace sky
