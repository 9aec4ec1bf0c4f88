/*
 * Chooses one enabled virtual camera and moves each brain's node to its pose, blending when the
 * choice changes. Enabling a virtual camera stamps it with a serial and lists it; every Follow
 * asks Best for the winner, compares it with the brain's live pointer and starts a blend or a cut
 * on a difference. The live pointer is not owning, so a camera that unregisters is cleared from
 * the brains.
 */
#include "platform/virtual_camera.h"

#include <algorithm>

#include "platform/world.h"

namespace sky {

namespace {
// Ease-in-out: symmetric about its middle, so half the blend time is half the
// way, and exactly 0 and 1 at the ends.
float SmoothStep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
}  // namespace

// ---------------------------------------------------------------- VirtualCamera

void VirtualCamera::OnEnable() {
    CameraSystem& system = node().world()->cameras();
    enabledSerial = system.NextEnabledSerial();
    system.RegisterCamera(*this);
}

void VirtualCamera::OnDisable() {
    if (World* w = node().world()) w->cameras().UnregisterCamera(*this);
}

// ---------------------------------------------------------------- CameraBrain

void CameraBrain::OnEnable() {
    camera = node().GetComponent<Camera>();
    node().world()->cameras().Register(*this);
}

void CameraBrain::OnDisable() {
    // hasShot stays set, so a brain enabled again blends from the camera's present pose instead of
    // cutting.
    live = nullptr;
    blendLeftSec = 0.0f;
    if (World* w = node().world()) w->cameras().Unregister(*this);
}

void CameraBrain::Follow(float stepSec) {
    World* w = node().world();
    if (!w) return;
    VirtualCamera* best = w->cameras().Best();
    if (!best) {
        live = nullptr;
        blendLeftSec = 0.0f;
        return;  // nothing to look through: the camera keeps its pose
    }
    if (!camera) camera = node().GetComponent<Camera>();
    Node& eye = node();
    if (best != live) {
        if (hasShot && blendSec > 0.0f) {
            // Starts from where the eye is now, so a change in the middle of a blend carries on
            // without a jump.
            fromPosition = eye.Position();
            fromRotation = eye.Rotation();
            if (camera) fromFieldOfViewDeg = camera->fieldOfViewDeg;
            blendTotalSec = blendSec;
            blendLeftSec = blendSec;
        } else {
            blendLeftSec = 0.0f;
        }
        live = best;
        hasShot = true;
    }

    const Node& shot = live->node();
    glm::vec3 position = shot.Position();
    glm::quat rotation = shot.Rotation();
    float fieldOfViewDeg = live->fieldOfViewDeg;
    if (blendLeftSec > 0.0f) {
        if (stepSec > 0.0f) blendLeftSec -= stepSec;
        // Snaps a tiny rounding remainder to 0, so the blend ends on the shot itself.
        if (blendLeftSec <= static_cast<float>(kTimeEpsilonSec)) blendLeftSec = 0.0f;
    }
    if (blendLeftSec > 0.0f) {
        // blendTotalSec is above 0 here, since a blend starts only with a positive blendSec. A
        // quarter of the way through, e is 0.0625 * 2.5 = 0.15625.
        const float e = SmoothStep(1.0f - blendLeftSec / blendTotalSec);
        position = fromPosition + (position - fromPosition) * e;
        rotation = glm::slerp(fromRotation, rotation, e);
        fieldOfViewDeg = fromFieldOfViewDeg + (fieldOfViewDeg - fromFieldOfViewDeg) * e;
    }
    eye.SetPosition(position);
    eye.SetRotation(rotation);
    if (camera) camera->fieldOfViewDeg = fieldOfViewDeg;
}

// ---------------------------------------------------------------- CameraSystem

void CameraSystem::Follow(float stepSec) {
    brains.ForEach([stepSec](CameraBrain& brain) { brain.Follow(stepSec); });
}

void CameraSystem::Register(CameraBrain& brain) { brains.Add(brain); }

void CameraSystem::Unregister(CameraBrain& brain) { brains.Remove(brain); }

void CameraSystem::RegisterCamera(VirtualCamera& camera) { virtualCameras.Add(camera); }

void CameraSystem::UnregisterCamera(VirtualCamera& camera) {
    virtualCameras.Remove(camera);
    brains.ForEach([&camera](CameraBrain& brain) {
        // Prevents a dangling pointer; the next Follow sees a different best camera and starts the
        // change from the current pose.
        if (brain.live == &camera) brain.live = nullptr;
    });
}

VirtualCamera* CameraSystem::Best() {
    VirtualCamera* best = nullptr;
    virtualCameras.ForEach([&best](VirtualCamera& candidate) {
        // Serials are handed out once each, so ties in priority do not depend on list order.
        if (!best || candidate.priority > best->priority ||
            (candidate.priority == best->priority && candidate.EnabledSerial() > best->EnabledSerial()))
            best = &candidate;
    });
    return best;
}

}  // namespace sky
