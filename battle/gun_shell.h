// GunShell: the player's shell (pooled, pool 200), a physical projectile.
//
// Fired with a damage, a velocity and a critical chance, it flies until its
// first contact or for 3 s. The contact is resolved by the tag of the struck
// part: damage (doubled on a cabin hit, and on a critical roll), and on a
// killing hit the player's counters and the enemy's break sequence; then a
// damage number, and the shell returns to its pool. Later contacts of the
// same flight are ignored.
//
//   | Tag           | Damage                   | On a killing hit                             |
//   |---------------|--------------------------|----------------------------------------------|
//   | "Aero_Body"   | dmg                      | hit counted; BreakEngine                     |
//   | "Aero_Cabine" | crit, dmg x 2            | hit counted; BreakEngine (the aircraft goes  |
//   |               |                          | down instead of hanging in the sky)          |
//   | "Aero_LWing"  | dmg                      | hit and wing kill counted; BreakLeftWing     |
//   | "Aero_RWing"  | dmg                      | hit and wing kill counted; BreakRightWing    |
//   | "Aero_Engine" | dmg                      | hit and engine kill counted; BreakEngine     |
//   | "Player"      | to the player's aircraft | impact effect from pool 300                  |
//   | any other     | none                     |                                              |
#pragma once

#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "battle/pooled_shell.h"
#include "platform/physics.h"

namespace sky {

class PlayerFly_Controller;
class Rigidbody;

class GunShell : public PooledShell, public CollisionListener {
public:
    static constexpr int kPoolId = 200;
    static constexpr int kPlayerImpactPool = 300;

    GunShell() : PooledShell(kPoolId) {}

    Rigidbody* myRB = nullptr;
    float dmg = 0.0f;
    bool used = false;
    bool crit = false;
    std::string myAudio;  // impact sound on the player's aircraft
    PlayerFly_Controller* myPlayer = nullptr;

    // `_d` damage, `_direction` velocity in units per second, `_crit` chance in percent.
    void InstantiateShell(float _d, const glm::vec3& _direction, int _crit);
    void ShowExplosion(const glm::vec3& pos, const glm::quat& ang, int n, float _dmg);

    void OnCollisionEnter(const Collision& collision) override;

protected:
    void Awake() override;
};

}  // namespace sky
