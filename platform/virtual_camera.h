// Virtual cameras: shots the rendering camera takes.
//
// Provides:
//   VirtualCamera: a component whose node's world pose and lens field of
//     view (fieldOfViewDeg, degrees, vertical) describe a shot. It counts
//     while it is enabled on an active node; game code enables one and
//     disables another to cut between shots (SetEnabled).
//   CameraBrain: on the node of the rendering Camera. In the Animation phase
//     of every frame it picks the live virtual camera of highest priority (the
//     most recently enabled one among equals) and moves the camera's pose and
//     field of view to it. When the live camera changes it blends from the
//     camera's current pose and lens to the new one over blendSec with an
//     ease-in-out curve; a changing lens (a scope zoom) is followed at once.
//     With no live virtual camera the camera keeps its pose.
//
// Threading: main loop only.
#pragma once

#include <vector>

#include "platform/camera.h"
#include "platform/scene.h"

namespace sky {

class VirtualCamera : public Component {
public:
    int priority = 10;
    float fieldOfViewDeg = 60.0f;  // the lens

    long long EnabledSerial() const { return enabledSerial; }

protected:
    void OnEnable() override;

private:
    long long enabledSerial = 0;
};

class CameraBrain : public Component {
public:
    float blendSec = 1.0f;

    VirtualCamera* Live() const { return live; }
    bool Blending() const { return blendLeftSec > 0.0f; }

    // Moves the camera (the camera system calls it once per frame).
    void Follow(float stepSec);

private:
    VirtualCamera* live = nullptr;
    glm::vec3 fromPosition{0.0f};
    glm::quat fromRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fromFieldOfViewDeg = 60.0f;
    float blendLeftSec = 0.0f;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Moves every CameraBrain of a world after the animations; one per world,
// made by the world.
class CameraSystem {
public:
    void Follow(float stepSec);
    void Register(CameraBrain& brain);
    void Unregister(CameraBrain& brain);

private:
    std::vector<CameraBrain*> brains;
};

}  // namespace sky
