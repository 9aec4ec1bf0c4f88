// Enemy_Module: one damageable part of an enemy aircraft (body, cabin, a
// wing, the engine), told apart by its node's tag. Hits reach the aircraft
// through it.
#pragma once

#include "platform/scene.h"

namespace sky {

class Collider;
class Enemy;

class Enemy_Module : public Component {
public:
    Enemy* myBase = nullptr;    // the aircraft the part belongs to
    Collider* myCol = nullptr;  // the part's collider

    // Forwards to the aircraft's damage intake (its most derived version).
    bool GetDmg(float _amount);
    void Enable();
    void Disable();
};

}  // namespace sky
