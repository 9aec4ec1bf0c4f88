/*
 * Hands a part's hit on to its aircraft and switches the part's collider; with the pointer unset,
 * damage answers false and switching does nothing.
 */
#include "battle/enemy_module.h"

#include "battle/enemy.h"
#include "platform/physics.h"

namespace sky {

bool Enemy_Module::GetDmg(float _amount) { return myBase ? myBase->GetDmg(_amount) : false; }

void Enemy_Module::Enable() {
    if (myCol) myCol->SetEnabled(true);
}

void Enemy_Module::Disable() {
    if (myCol) myCol->SetEnabled(false);
}

}  // namespace sky
