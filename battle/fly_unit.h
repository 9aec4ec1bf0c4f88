// FlyUnit: the base of every aircraft, the player's and the enemies': hit
// points, the shot values of its template, damage intake and destruction.
//
// The two operations are virtual and come first in the slot order every
// aircraft class keeps (GetDmg, DestroyAirCraft, then Enemy's), so a caller
// holding a FlyUnit or an Enemy always runs the most derived version.
#pragma once

#include "platform/scene.h"

namespace sky {

class FlyUnit : public Component {
public:
    float hp = 0.0f;               // current hit points
    float maxHP = 100.0f;          // hit points when whole; also the value of a kill
    float speed = 10.0f;           // approach speed, units per second; the spawn path's playback factor
    float dmg = 10.0f;             // damage of one shot
    float armor = 0.0f;            // subtracted from every incoming hit (a percentage for the player)
    float shootDelay = 1.0f;       // seconds between two shots
    float shootDistance = 150.0f;  // units: attack only when the player is nearer than this
    float reloadSpeed = 5.0f;      // seconds of a reload (the player's)
    bool destroyed = false;

    // Takes `_amount` off the hit points; at 0 or below destroys the
    // aircraft and answers true. It does not look at `destroyed`.
    virtual bool GetDmg(float _amount);
    // Marks the aircraft destroyed and credits the kill to the player.
    virtual void DestroyAirCraft();
};

}  // namespace sky
