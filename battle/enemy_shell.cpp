/*
 * Settles a shell's hit with one ray at the moment of firing, then lets a delayed sequence deliver
 * the damage, sound and effect. InstantiateShell starts the flight before it casts, so a miss
 * still ends as an ordinary flight, while a hit ends it early through DestroyBullet. ShellMover
 * only moves the node and has no part in the damage.
 */
#include "battle/enemy_shell.h"

#include "battle/battle_layers.h"
#include "battle/player_fly_controller.h"
#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/pool.h"
#include "platform/world.h"

namespace sky {

void Enemy_Shell::InstantiateShell(float _d) {
    dmg = _d;
    BeginFlight();

    const glm::vec3 origin = node().Position();
    const glm::vec3 direction = -node().Forward();
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, kRangeUnits, hit, EnemyShotMask()) || !hit.collider) return;
    const std::string& tag = hit.collider->node().tag;
    int pool = 0;
    if (tag == "Player") {
        pool = kImpactPool;
    } else if (tag == "Player_Top") {
        pool = kTopImpactPool;
    } else {
        return;
    }
    // A hit 50 units away lands after 50 / 100 = 0.5 s.
    const float delaySec = glm::distance(origin, hit.point) / kSpeedUnitsPerSec;
    StartSequence(ShowExplosion(hit, hit.collider->node().Ref(), pool, delaySec));
}

Sequence Enemy_Shell::ShowExplosion(RaycastHit hit, NodeRef struck, int n, float delaySec) {
    co_await Wait(delaySec);
    Node* effect = world().pools().Take(n);
    // The struck node may be gone after the wait; the reference then tests false and the effect
    // stays unparented.
    if (effect && struck) effect->SetParent(struck.Get(), /*worldPositionStays=*/true);
    Audio::PlayClipAtPoint(myAudio, hit.point);
    if (PlayerFly_Controller::init) PlayerFly_Controller::init->GetDmg(dmg);
    if (effect) {
        // Both effects end 0.01 units outside the surface: the first faces
        // out of it, the second into it.
        if (n == kImpactPool) {
            effect->SetRotation(LookRotation(hit.normal));
            effect->SetPosition(hit.point + 0.01f * effect->Forward());
        } else {
            // Forward now points into the surface, so the offset is subtracted to end up outside.
            effect->SetRotation(LookRotation(-hit.normal));
            effect->SetPosition(hit.point - 0.01f * effect->Forward());
        }
    }
    DestroyBullet(true);
}

void ShellMover::Update() {
    node().SetPosition(node().Position() - node().Forward() * (speedUnitsPerSec * Time::DeltaTime()));
}

}  // namespace sky
