/*
 * Launches a pooled shell as a physics body and settles its first collision. InstantiateShell
 * rolls the critical hit and rearms the shell; OnCollisionEnter chooses the response by the struck
 * node's tag and passes the damage through Enemy_Module or straight to the player's aircraft. For
 * enemy parts the answer of GetDmg decides the rest: true counts the kill and starts the break
 * sequence that suits the part.
 */
#include "battle/gun_shell.h"

#include "battle/enemy.h"
#include "battle/enemy_module.h"
#include "battle/player_fly_controller.h"
#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/world.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

// Climbs from the struck node, itself included, to the nearest ancestor carrying an Enemy; null
// when there is none.
Enemy* EnemyOf(Node* node) {
    for (Node* n = node; n; n = n->parent())
        if (auto* enemy = n->GetComponent<Enemy>()) return enemy;
    return nullptr;
}

}  // namespace

void GunShell::Awake() {
    PooledShell::Awake();
    if (!myRB) myRB = node().GetComponent<Rigidbody>();
}

void GunShell::InstantiateShell(float _d, const glm::vec3& _direction, int _crit) {
    if (!myPlayer) myPlayer = PlayerFly_Controller::init;
    dmg = _d;
    crit = false;
    // The draw is 0 to 99, so a _crit of 0 never doubles the damage and 100 always does.
    if (Random::Range(0, 100) < _crit) {
        crit = true;
        dmg = 2.0f * dmg;
    }
    if (myRB) {
        myRB->SyncFromNode();  // placed at the muzzle after it was taken
        myRB->SetVelocity(_direction);
    }
    // A shell from the pool still carries the flag of its last hit; left set, it would ignore
    // every collision of this flight.
    used = false;
    BeginFlight();
}

void GunShell::OnCollisionEnter(const Collision& collision) {
    // One shell can touch several colliders before it is gone; only the first may deal damage.
    if (used || !collision.node) return;
    const std::string& tag = collision.node->tag;
    auto* part = collision.node->GetComponent<Enemy_Module>();
    // Without a reported contact the shell's own position stands in, with a zero normal.
    const ContactPoint contact =
        collision.contactCount > 0 ? collision.contacts[0] : ContactPoint{node().Position(), {}};
    auto counted = [this](bool wing, bool engine) {
        if (!myPlayer) return;
        myPlayer->AddHitEnemy();
        if (wing) myPlayer->AddKillByWing();
        if (engine) myPlayer->AddKillByEngine();
    };
    if (tag == "Aero_Body") {
        if (part && part->GetDmg(dmg)) {
            counted(false, false);
            if (Enemy* enemy = EnemyOf(collision.node)) enemy->BreakEngine();
        }
    } else if (tag == "Aero_Cabine") {
        crit = true;
        // Doubles on top of a rolled critical: a base of 10 becomes 20 at launch and 40 here.
        dmg = 2.0f * dmg;
        if (part && part->GetDmg(dmg)) {
            counted(false, false);
            // A destroyed aircraft must not hang in the sky until the battle
            // ends: a killing cabin hit sends it down as the body would.
            if (Enemy* enemy = EnemyOf(collision.node)) enemy->BreakEngine();
        }
    } else if (tag == "Aero_LWing" || tag == "Aero_RWing") {
        if (part && part->GetDmg(dmg)) {
            counted(true, false);
            if (Enemy* enemy = EnemyOf(collision.node)) {
                if (tag == "Aero_LWing") {
                    enemy->BreakLeftWing();
                } else {
                    enemy->BreakRightWing();
                }
            }
        }
    } else if (tag == "Aero_Engine") {
        if (part && part->GetDmg(dmg)) {
            counted(false, true);
            if (Enemy* enemy = EnemyOf(collision.node)) enemy->BreakEngine();
        }
    } else if (tag == "Player") {
        // The aircraft's component is looked for on the direct parent only, not further up.
        Node* above = collision.node->parent();
        if (auto* aircraft = above ? above->GetComponent<PlayerFly_Controller>() : nullptr) aircraft->GetDmg(dmg);
        ShowExplosion(contact.point, LookRotation(contact.normal), kPlayerImpactPool, dmg);
    }
    // Runs for any tag, and shows the damage after all doubling, one unit above the contact.
    if (FlyGUI::init) FlyGUI::init->Hit(contact.point + glm::vec3(0.0f, 1.0f, 0.0f), dmg, crit);
    used = true;
    DestroyBullet(true);
}

void GunShell::ShowExplosion(const glm::vec3& pos, const glm::quat& ang, int n, float /*_dmg*/) {
    Node* effect = world().pools().Take(n);
    if (effect) {
        effect->SetRotation(ang);
        // Forward depends on the rotation, so the rotation has to be set first.
        effect->SetPosition(pos + 0.01f * effect->Forward());
        // Parented after placing, so the effect keeps its world pose and then travels with the
        // aircraft.
        if (PlayerFly_Controller::init)
            effect->SetParent(&PlayerFly_Controller::init->node(), /*worldPositionStays=*/true);
    }
    Audio::PlayClipAtPoint(myAudio, pos, 100.0f);
}

}  // namespace sky
