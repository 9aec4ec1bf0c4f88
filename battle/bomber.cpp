#include "battle/bomber.h"

#include "battle/hp_gui.h"
#include "battle/point_controller.h"
#include "platform/animation.h"
#include "platform/world.h"

namespace sky {

void Bomber::Update() {
    if (destroyed) return;
    const glm::quat spin = glm::angleAxis(glm::radians(7.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    for (Node* model : wintModels)
        if (model) model->localRotation = model->localRotation * spin;
    if (!point) return;
    const float step = Time::DeltaTime();
    if (!onPosition) ApproachPoint(step, /*rideAtHalfSpeed=*/false);
    TurnTowardsPlayer(step);
}

bool Bomber::GetDmg(float _amount) {
    if (destroyed) return false;
    // The bar first takes the damage before armor; the fighter's intake then
    // writes it again with the reduced damage while the line is still there.
    if (myHp && myHp->node().activeSelf()) myHp->ChangeHP((hp - _amount) / maxHP);
    return Enemy::GetDmg(_amount);
}

void Bomber::DestroyAirCraft() {
    attack = false;
    EnableModules(false);
    RecycleAttachedEffects();
    if (Point_Controller* spawn = PointController()) {
        spawn->status = false;
        if (node().parent() == point) node().SetParent(nullptr, /*worldPositionStays=*/true);
    }
    if (mark) mark->SetActive(false);
    Enemy::DestroyAirCraft();
}

void Bomber::BreakEngine() {
    destroyed = true;
    for (Node* smoke : engineSmokes)
        if (smoke) smoke->SetActive(true);
    StartSequence(BomberSpinDown());
    if (myAnim) myAnim->Play("Death_Engine");
    // Back to its own pool: pool 100 would then hand out a bomber as a fighter.
    HideModel(myAnim ? myAnim->GetClipLength("Death_Engine") : 0.0f);
}

Sequence Bomber::BomberSpinDown() {
    for (Node* sprite : wintSprites)
        if (sprite) sprite->SetActive(false);
    for (Node* model : wintModels)
        if (model) model->SetActive(true);
    float s = 10.0f;
    while (s > 0.0f) {
        const glm::quat turn = glm::angleAxis(glm::radians(s), glm::vec3(0.0f, 0.0f, 1.0f));
        for (Node* model : wintModels)
            if (model) model->localRotation = model->localRotation * turn;
        s -= 10.0f * Time::DeltaTime();
        co_await NextFrame();
    }
    s = 0.0f;
    while (s < 1.0f) {
        const glm::quat turn = glm::angleAxis(glm::radians(s), glm::vec3(0.0f, 0.0f, -1.0f));
        for (Node* model : wintModels)
            if (model) model->localRotation = model->localRotation * turn;
        s += 5.0f * Time::DeltaTime();
        co_await NextFrame();
    }
}

}  // namespace sky
