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
//     ease-in-out curve (a cubic smoothstep: half the time gives half the way,
//     the end lands exactly on the shot), following the new shot as it moves
//     during the blend; a changing lens (a scope zoom) is followed at once.
//     The first shot a brain ever takes is a cut, since the camera has no shot
//     to blend from. With no live virtual camera the camera keeps its pose;
//     the next shot is blended from there. A brain without a Camera on its
//     node still moves its node.
//   CameraSystem: the world's list of brains and of the virtual cameras that
//     count; the world runs it after the animation players.
//
// Timing: blends run on the frame's scaled step, the same clock as the
// tweens that drive the shots; the frame that notices a new live camera is
// the blend's first step.
//
// Threading: main loop only. Following allocates nothing.
#pragma once

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/camera.h"
#include "platform/registered_list.h"
#include "platform/scene.h"

namespace sky {

class VirtualCamera : public Component {
public:
    int priority = 10;
    float fieldOfViewDeg = 60.0f;  // the lens

    // Grows each time the camera is enabled; the larger of two equal
    // priorities wins.
    long long EnabledSerial() const { return enabledSerial; }

protected:
    void OnEnable() override;
    void OnDisable() override;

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
    friend class CameraSystem;

    VirtualCamera* live = nullptr;
    Camera* camera = nullptr;  // on this node, if any
    glm::vec3 fromPosition{0.0f};
    glm::quat fromRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fromFieldOfViewDeg = 60.0f;
    float blendLeftSec = 0.0f;
    float blendTotalSec = 0.0f;
    bool hasShot = false;  // the camera has taken a shot it can blend from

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

    // Virtual cameras join while enabled on an active node. A camera that
    // leaves is dropped by every brain that had it live.
    void RegisterCamera(VirtualCamera& camera);
    void UnregisterCamera(VirtualCamera& camera);
    // The virtual camera that should be live: highest priority, then most
    // recently enabled. Null when none counts.
    VirtualCamera* Best();

    long long NextEnabledSerial() { return ++enabledSerial; }

private:
    RegisteredList<CameraBrain> brains;
    RegisteredList<VirtualCamera> virtualCameras;
    long long enabledSerial = 0;
};

}  // namespace sky
