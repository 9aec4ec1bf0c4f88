#include "battle/fly_camera_follow.h"

#include "platform/world.h"

namespace sky {

void FlyCamera_Follow::Update() {
    if (!targetPos) return;
    const float step = Time::DeltaTime();
    const glm::vec3 from = node().Position();
    const glm::vec3 to = targetPos->Position();
    const glm::vec3 delta = to - from;
    const float distance = glm::length(delta);
    const float maxStep = step * movSpeed;
    node().SetPosition(distance <= maxStep || distance < 1e-6f ? to : from + delta / distance * maxStep);

    // Unclamped normalised interpolation: a factor above 1 extrapolates past
    // the target, on purpose of the camera's feel.
    const float t = step * rotSpeed;
    glm::quat a = node().Rotation();
    glm::quat b = targetPos->Rotation();
    if (glm::dot(a, b) < 0.0f) b = -b;
    const glm::quat mixed(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    if (glm::length(mixed) > 1e-6f) node().SetRotation(glm::normalize(mixed));
}

}  // namespace sky
