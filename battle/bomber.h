// Bomber: the second kind of enemy aircraft, an Enemy with its own damage
// intake, destruction, engine break and flight.
//
// Compared with the fighter a bomber always flies to its spawn point and
// turns towards the player, on a path point too (it becomes onPosition on its
// first frame there and attacks like any other); keeps its propeller models
// turning every frame; shows a hit's damage on its HP line before armor as
// well as after; and frees its spawn point at once when destroyed. Every
// break returns it to its own pool `id`.
#pragma once

#include "battle/enemy.h"

namespace sky {

class Bomber : public Enemy {
public:
    bool GetDmg(float _amount) override;
    void DestroyAirCraft() override;
    void BreakEngine() override;

protected:
    void Update() override;
};

}  // namespace sky
