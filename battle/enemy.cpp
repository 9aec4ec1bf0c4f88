#include "battle/enemy.h"

#include <algorithm>

#include "battle/enemy_module.h"
#include "battle/enemy_shell.h"
#include "battle/hp_gui.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/log.h"
#include "platform/path_animation.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/world.h"

namespace sky {

// ---------------------------------------------------------------- wake and activation

void Enemy::Awake() {
    wingsPos.clear();
    wingsRot.clear();
    for (Node* piece : wingsParts) {
        wingsPos.push_back(piece ? piece->localPosition : glm::vec3(0.0f));
        wingsRot.push_back(piece ? piece->localRotation : glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    std::vector<Enemy_Module*> found;
    node().GetComponentsInChildren<Enemy_Module>(found, /*includeInactive=*/true);
    modules = std::move(found);
}

void Enemy::OnEnable() { OnActivated(); }

void Enemy::OnActivated() {
    destroyed = false;
    onPosition = false;
    hp = maxHP;
    if (myHp) {
        myHp->ChangeHP(1.0f);
        myHp->Attack(false);
    }
    EnableModules(true);
    for (size_t i = 0; i < wingsParts.size(); ++i) {
        Node* piece = wingsParts[i];
        if (!piece) continue;
        if (auto* body = piece->GetComponent<Rigidbody>()) {
            body->SetVelocity(glm::vec3(0.0f));
            body->SetAngularVelocity(glm::vec3(0.0f));
            body->SetEnabled(false);  // the body a wing break added goes
        }
        piece->localPosition = wingsPos[i];
        piece->localRotation = wingsRot[i];
    }
    for (Node* sprite : wintSprites)
        if (sprite) sprite->SetActive(true);
    for (Node* model : wintModels)
        if (model) model->localScale = glm::vec3(0.0f);
    for (Node* smoke : engineSmokes)
        if (smoke) smoke->SetActive(false);
    if (mark) mark->SetActive(true);
    StartSequence(PropellerSpin());
}

Sequence Enemy::PropellerSpin() {
    const glm::quat step = glm::angleAxis(glm::radians(2.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    while (!destroyed) {
        for (Node* sprite : wintSprites)
            if (sprite) sprite->localRotation = sprite->localRotation * step;
        co_await Wait(0.05f);
    }
}

void Enemy::EnableModules(bool enabled) {
    for (Enemy_Module* part : modules) {
        if (!part->node().activeInHierarchy()) continue;  // the active children only
        if (enabled) {
            part->Enable();
        } else {
            part->Disable();
        }
    }
}

// ---------------------------------------------------------------- start of a life

void Enemy::InitEnemy(Node* _tr) {
    attack = false;
    destroyed = false;
    onPosition = false;
    rare = Random::Value() > 0.95f;
    point = _tr;
    if (myAnim) myAnim->Play("Idle");
    player = PlayerFly_Controller::init ? PlayerFly_Controller::init->weaponMo : nullptr;
}

Point_Controller* Enemy::PointController() const { return point ? point->GetComponent<Point_Controller>() : nullptr; }

// ---------------------------------------------------------------- flight

void Enemy::Update() {
    if (destroyed || !point || lookTOPath) return;
    const float step = Time::DeltaTime();
    if (!onPosition) ApproachPoint(step, /*rideAtHalfSpeed=*/true);
    TurnTowardsPlayer(step);
}

void Enemy::ApproachPoint(float stepSec, bool rideAtHalfSpeed) {
    auto attach = [&] {
        node().SetParent(point, /*worldPositionStays=*/true);
        if (rideAtHalfSpeed)
            if (auto* path = point->GetComponent<PathAnimation>()) path->timeScale = speed * 0.5f;
        onPosition = true;
    };
    if (glm::distance(node().Position(), point->Position()) < 1.0f) attach();
    MoveTowardsPoint(stepSec);
    // A point that moves more than a unit a frame (a low frame rate, a point
    // left running by an earlier rider) would never pass the check above
    // though the aircraft reaches it every frame: reaching it counts too.
    if (!onPosition && glm::distance(node().Position(), point->Position()) < 1.0f) attach();
}

void Enemy::MoveTowardsPoint(float stepSec) {
    const glm::vec3 from = node().Position();
    const glm::vec3 to = point->Position();
    const glm::vec3 delta = to - from;
    const float distance = glm::length(delta);
    const float maxStep = speed * stepSec;
    node().SetPosition(distance <= maxStep || distance < 1e-6f ? to : from + delta / distance * maxStep);
}

void Enemy::TurnTowardsPlayer(float stepSec) {
    if (!player) return;
    const glm::vec3 toPlayer = player->Position() - node().Position();
    if (glm::length(toPlayer) < 1e-4f) return;
    const glm::quat target = LookRotation(toPlayer, glm::vec3(0.0f, 1.0f, 0.0f));
    const float factor = std::clamp(rotSpeed * stepSec, 0.0f, 1.0f);
    node().SetRotation(glm::slerp(node().Rotation(), target, factor));
}

// ---------------------------------------------------------------- damage

bool Enemy::GetDmg(float _amount) {
    if (destroyed) return false;
    const float a = std::clamp(_amount - armor, 1.0f, 200.0f);
    Debug::Logf("Hit Enemy: {}", a);
    if (myHp && myHp->node().activeSelf()) myHp->ChangeHP((hp - a) / maxHP);
    return FlyUnit::GetDmg(a);
}

// ---------------------------------------------------------------- attack

void Enemy::StartAttack() {
    if (attack) return;
    attack = true;
    if (myHp) myHp->Attack(true);
    // One firing loop at a time: a loop that has not yet noticed a stop in
    // between goes on at its own pace instead of a second one starting.
    if (!world().sequences().IsRunning(attackLoop.id))
        attackLoop = StartSequence(AttackAnimation(/*needsPlayer=*/true));
}

void Enemy::StopAttack() {
    if (myHp) myHp->Attack(false);
    attack = false;
}

void Enemy::StartStopAttack(bool value) {
    if (value && !attack) {
        attack = true;
        if (!world().sequences().IsRunning(attackLoop.id))
            attackLoop = StartSequence(AttackAnimation(/*needsPlayer=*/false));
    } else if (!value) {
        attack = false;
    }
}

Sequence Enemy::AttackAnimation(bool needsPlayer) {
    for (;;) {
        if (!attack) co_return;
        if (destroyed) {
            attack = false;
            co_return;
        }
        if (needsPlayer && !PlayerFly_Controller::init) co_return;
        Shoot(gunFX);
        co_await Wait(shootDelay);
    }
}

void Enemy::Shoot(ParticleEffect* fx) {
    Node* shell = world().pools().Take(kEnemyShellPool);
    if (shell && shootPoint) {
        shell->SetPosition(shootPoint->Position());
        shell->SetRotation(shootPoint->Rotation());
        if (auto* enemyShell = shell->GetComponent<Enemy_Shell>()) enemyShell->InstantiateShell(dmg);
    }
    if (fx) fx->Play();
}

// ---------------------------------------------------------------- leaving

void Enemy::EnemyWin() {
    onPosition = false;
    // A leaving enemy fires no more (its loop ends at its next step): the
    // battle it would shoot at is over.
    attack = false;
    if (myAnim) myAnim->Play(Random::Value() > 0.5f ? "GoOutLeft" : "GoOutRight");
    if (myHp && myHp->node().activeSelf()) world().pools().Return(HpGUI::kPoolId, myHp->node());
    myHp = nullptr;
    HideModel(5.0f);
}

void Enemy::HideModel(float _value) { StartSequence(HideModelAfter(_value)); }

Sequence Enemy::HideModelAfter(float seconds) {
    co_await Wait(seconds);
    ReturnToPool();
}

void Enemy::ReturnToPool() {
    // A point release still waiting for its 5 s happens now: done later it
    // would act on the spawn point of this aircraft's next life.
    if (lateOnParentPending) LateOnParent();
    // The HP line belongs to this life; the next one gets its own.
    myHp = nullptr;
    world().pools().Return(id, node());
}

}  // namespace sky
