// Cameras: the rendering camera's projection and world-to-screen conversion.
//
// Provides: Camera, a component whose node's pose is the eye (looking along
// its forward axis, +Z, with +Y up) with a vertical field of view, clip planes
// and the screen it draws to. WorldToScreenPoint gives pixels with the origin
// at the bottom left of the screen and, as z, the distance in front of the
// camera (negative behind it), the frame the interface's widgets live in.
// The renderer, virtual cameras and the camera brain join with later layers.
//
// Units: degrees for the field of view, world units for the clip planes,
// pixels on screen.
//
// Threading: main loop only.
#pragma once

#include <glm/glm.hpp>

#include "platform/scene.h"

namespace sky {

class Camera : public Component {
public:
    float fieldOfViewDeg = 60.0f;  // vertical
    float nearClip = 0.3f;
    float farClip = 5000.0f;

    glm::vec3 WorldToScreenPoint(const glm::vec3& worldPosition) const;
    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix() const;
    float Aspect() const;
};

}  // namespace sky
