#include "battle/player_fly_controller.h"

#include "platform/log.h"
#include "platform/operations.h"
#include "progression/aerocraft_window_controller.h"
#include "shell/fly_gui.h"

namespace sky {

PlayerFly_Controller* PlayerFly_Controller::init = nullptr;

void PlayerFly_Controller::Awake() {
    init = this;
    myGUI = FlyGUI::init;
    oldTexture = currentSkin;
    if (myGUI) myGUI->AddShootCount(curentShellCount, maxShellCount);
    Expose(*this, "PlayerFly_Controller.StartGame", &PlayerFly_Controller::StartGame);
    Expose(*this, "PlayerFly_Controller.Reset", &PlayerFly_Controller::Reset);
    Expose(*this, "PlayerFly_Controller.LoadCurSkin", &PlayerFly_Controller::LoadCurSkin);
}

void PlayerFly_Controller::OnDestroy() {
    if (init == this) init = nullptr;
}

void PlayerFly_Controller::StartGame() {
    Debug::Log("Loaded Stats");
    hp = maxHP;
    Debug::LogError("Init Aeroplane");
    if (FlyGUI::init) FlyGUI::init->UpdateHP(maxHP, hp);
    gameStarted = true;
    if (playerModel) playerModel->SetActive(false);
}

void PlayerFly_Controller::Reset() {
    gameStarted = false;
    if (playerModel) playerModel->SetActive(true);
}

void PlayerFly_Controller::LoadCurSkin() {
    FlyGUI* gui = FlyGUI::init;
    Aerocraft_WindowController* hangar = Aerocraft_WindowController::init;
    if (!gui || !gui->myData || !hangar) return;
    const auto& items = gui->myData->myItems;
    // With several equipped skins the last one wins.
    for (int id = kFirstSkinItemId; id < static_cast<int>(items.size()); ++id)
        if (items[static_cast<size_t>(id)] == kItemEquipped) SwitchSkin(hangar->getMatByID(id));
}

void PlayerFly_Controller::SwitchSkin(const std::string& _t) {
    oldTexture = currentSkin;
    currentSkin = _t;
}

void PlayerFly_Controller::SetDefalteMaterial() { currentSkin = oldTexture; }

}  // namespace sky
