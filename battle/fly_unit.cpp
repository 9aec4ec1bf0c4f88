/*
 * Takes damage off the hit points and, at zero, calls the virtual DestroyAirCraft; an enemy's
 * override does its own teardown first and finishes with this one.
 */
#include "battle/fly_unit.h"

#include "battle/player_fly_controller.h"
#include "platform/log.h"

namespace sky {

bool FlyUnit::GetDmg(float _amount) {
    hp -= _amount;
    if (hp <= 0.0f) {
        DestroyAirCraft();
        return true;
    }
    return false;
}

void FlyUnit::DestroyAirCraft() {
    destroyed = true;
    if (PlayerFly_Controller::init) PlayerFly_Controller::init->AddKilledEnemy(maxHP);
    Debug::Logf("Destroy: {}", node().name);
}

}  // namespace sky
