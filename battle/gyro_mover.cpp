/*
 * Orbits the camera around the pivot by applying one rotation to both its offset and its
 * orientation, so its distance from the pivot and its view of it hold.
 */
#include "battle/gyro_mover.h"

#include "platform/device.h"
#include "platform/world.h"

namespace sky {

void GyroMover::Start() {
    gyro = Device::HasGyroscope();
    StartSequence(WaitThenStart());
}

Sequence GyroMover::WaitThenStart() {
    co_await Wait(3.0f);
    start = true;
}

void GyroMover::Update() {
    // All four conditions must hold before either node is touched.
    if (!start || !gyro || !cam || !pl) return;
    const auto rate = Device::GyroRotationRate();
    if (!rate) return;
    const float degrees = rate->y * 30.0f * Time::DeltaTime();
    const glm::quat turn = glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, -1.0f, 0.0f));
    const glm::vec3 pivot = pl->Position();
    cam->SetPosition(pivot + turn * (cam->Position() - pivot));
    cam->SetRotation(turn * cam->Rotation());
}

}  // namespace sky
