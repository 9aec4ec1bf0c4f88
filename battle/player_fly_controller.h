// PlayerFly_Controller: the player's aircraft and its gun turret.
//
// What stands here so far is what the shell needs of it: the static instance
// (published when it wakes, before the main controller's first frame, because
// the boot applies the saved sensitivity to it), the aiming sensitivity, the
// skin operations the boot and the hangar call, and the battle start and
// return to the menu. The battle itself (turret, firing, reload, damage,
// counters) joins this component with the battle.
#pragma once

#include <string>

#include "platform/scene.h"

namespace sky {

class FlyGUI;

class PlayerFly_Controller : public Component {
public:
    static PlayerFly_Controller* init;

    FlyGUI* myGUI = nullptr;
    Node* playerModel = nullptr;  // shown in the menu, hidden in battle
    float sense = 1.2f;           // aiming sensitivity, from the settings record
    bool gameStarted = false;
    float hp = 500.0f;
    float maxHP = 500.0f;
    int curentShellCount = 200;
    int maxShellCount = 200;

    // The texture the body parts wear ("" = the aircraft's own).
    const std::string& CurrentSkin() const { return currentSkin; }

    void StartGame();
    void Reset();
    void LoadCurSkin();
    void SwitchSkin(const std::string& _t);
    void SetDefalteMaterial();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::string currentSkin;
    std::string oldTexture;
};

}  // namespace sky
