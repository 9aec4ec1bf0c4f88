// Enemy_Shell: an enemy's shell (pooled, pool 201).
//
// Its hit is decided when it is fired: one ray along its backward axis, at
// most 100 units; if the ray meets the player's aircraft ("Player" or
// "Player_Top") the damage reaches the player after the time a shell needs to
// fly that distance at 100 units per second, with an impact effect. The
// player cannot dodge it during the delay. Whatever the ray meets, the shell
// goes back to its pool after 3 s, or at the impact.
#pragma once

#include <string>

#include "battle/pooled_shell.h"
#include "platform/physics.h"

namespace sky {

class Enemy_Shell : public PooledShell {
public:
    static constexpr int kPoolId = 201;
    static constexpr int kImpactPool = 300;
    static constexpr int kTopImpactPool = 302;
    static constexpr float kRangeUnits = 100.0f;
    static constexpr float kSpeedUnitsPerSec = 100.0f;

    Enemy_Shell() : PooledShell(kPoolId) {}

    float dmg = 0.0f;
    std::string myAudio;  // impact sound

    void InstantiateShell(float _d);

private:
    Sequence ShowExplosion(RaycastHit hit, NodeRef struck, int n, float delaySec);
};

// Carries a shell along its backward axis at a constant speed, so the shell
// seen in flight arrives when its decided hit lands.
class ShellMover : public Component {
public:
    float speedUnitsPerSec = Enemy_Shell::kSpeedUnitsPerSec;

protected:
    void Update() override;
};

}  // namespace sky
