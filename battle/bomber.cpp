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

// A bomber's propeller turns about its own forward axis, and its models are
// hidden until the break shows them.
void Bomber::BreakEngine() { BreakEngineWith(glm::vec3(0.0f, 0.0f, 1.0f), /*showModels=*/true); }

}  // namespace sky
