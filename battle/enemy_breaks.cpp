// An enemy's destruction, its three break sequences and damage over time.
#include <algorithm>

#include "battle/enemy.h"
#include "battle/enemy_module.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/world.h"
#include "shell/fly_gui.h"

namespace sky {

void Enemy::DestroyAirCraft() {
    if (rare && PlayerFly_Controller::init) PlayerFly_Controller::init->killedAces += 1;
    attack = false;  // a running firing loop ends at its next step
    EnableModules(false);
    RecycleAttachedEffects();
    if (Point_Controller* spawn = PointController()) {
        if (spawn->perpendikula) {
            lateOnParentPending = true;
            Invoke([this] { LateOnParent(); }, 5.0f);
        } else {
            spawn->status = false;
            LateOnParent();
        }
    }
    if (mark) mark->SetActive(false);
    FlyUnit::DestroyAirCraft();
}

void Enemy::RecycleAttachedEffects() {
    effectScratch.clear();
    node().GetComponentsInChildren<PooledEffect>(effectScratch, /*includeInactive=*/false);
    for (PooledEffect* effect : effectScratch) effect->Recycle();
}

void Enemy::LateOnParent() {
    if (lateOnParentPending) {
        lateOnParentPending = false;
        CancelInvoke();
    }
    if (Point_Controller* spawn = PointController()) spawn->status = false;
    if (node().parent() && node().parent() == point) node().SetParent(nullptr, /*worldPositionStays=*/true);
}

// ---------------------------------------------------------------- engine break

void Enemy::BreakEngine() { BreakEngineWith(glm::vec3(0.0f, -1.0f, 0.0f), /*showModels=*/false); }

void Enemy::BreakEngineWith(glm::vec3 spinAxis, bool showModels) {
    destroyed = true;
    for (Node* smoke : engineSmokes)
        if (smoke) smoke->SetActive(true);
    StartSequence(StopPropeller(spinAxis, showModels));
    if (myAnim) myAnim->Play("Death_Engine");
    // Back to its own pool `id`: pool 100 would otherwise hand out a bomber as a fighter.
    HideModel(myAnim ? myAnim->GetClipLength("Death_Engine") : 0.0f);
}

// The propeller stops: 10 degrees a frame at first, slowing to rest in about
// a second, then a small turn back.
Sequence Enemy::StopPropeller(glm::vec3 spinAxis, bool showModels) {
    for (Node* sprite : wintSprites)
        if (sprite) sprite->SetActive(false);
    for (Node* model : wintModels) {
        if (!model) continue;
        if (showModels) {
            model->SetActive(true);
        } else {
            model->localScale = glm::vec3(1.0f);
        }
    }
    float s = 10.0f;
    while (s > 0.0f) {
        const glm::quat turn = glm::angleAxis(glm::radians(s), spinAxis);
        for (Node* model : wintModels)
            if (model) model->localRotation = model->localRotation * turn;
        s -= 10.0f * Time::DeltaTime();
        co_await NextFrame();
    }
    s = 0.0f;
    while (s < 1.0f) {
        const glm::quat turn = glm::angleAxis(glm::radians(s), -spinAxis);
        for (Node* model : wintModels)
            if (model) model->localRotation = model->localRotation * turn;
        s += 5.0f * Time::DeltaTime();
        co_await NextFrame();
    }
}

// ---------------------------------------------------------------- wing breaks

void Enemy::WingBreak(int first, float side, const char* clip) {
    // The two pieces of the wing get their bodies and tumble and fall; the
    // outer one twice as hard.
    const glm::vec3 sideways(side, 0.0f, 0.0f);
    const glm::vec3 down(0.0f, -1.0f, 0.0f);
    for (int k = 0; k < 2; ++k) {
        const size_t index = static_cast<size_t>(first + k);
        if (index >= wingsParts.size() || !wingsParts[index]) continue;
        // The template gives each piece a disabled body, so a break allocates nothing.
        auto* body = wingsParts[index]->GetComponent<Rigidbody>();
        if (!body) continue;
        body->SetEnabled(true);
        body->SyncFromNode();
        const float strength = k == 0 ? 1.0f : 2.0f;
        body->AddRelativeTorque((sideways + down) * strength, ForceMode::Impulse);
    }
    if (myAnim) myAnim->Play(clip);
    HideModel(myAnim ? myAnim->GetClipLength(clip) : 0.0f);
}

void Enemy::BreakLeftWing() { WingBreak(0, -1.0f, "Death_LeftWing"); }

void Enemy::BreakRightWing() { WingBreak(2, 1.0f, "Death_RightWing"); }

// ---------------------------------------------------------------- damage over time

void Enemy::DoDot(Node* _fire, Collider* _col) { StartSequence(DotTicks(_fire, _col)); }

Sequence Enemy::DotTicks(Node* fire, Collider* col) {
    if (col) col->SetEnabled(false);
    NodeRef fireRef = fire ? fire->Ref() : NodeRef();
    int tick = 0;
    for (;;) {
        // The bound is drawn anew at every check: at least 5 ticks, at most 15.
        const int bound = Random::Range(5, 15);
        if (tick >= bound) {
            if (col) col->SetEnabled(true);
            if (Node* f = fireRef.Get(); f && f->activeSelf()) world().pools().Return(kFirePool, *f);
            co_return;
        }
        GetDmg(maxHP / 20.0f);
        if (FlyGUI::init) {
            const glm::vec3 at = fireRef ? fireRef.Get()->Position() : node().Position();
            FlyGUI::init->Hit(at + glm::vec3(0.0f, 1.0f, 0.0f), maxHP / 20.0f, false);
        }
        co_await Wait(0.4f);
        ++tick;
    }
}

}  // namespace sky
