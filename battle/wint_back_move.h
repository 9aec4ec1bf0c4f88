// WintBackMove: scrolls the main texture of its own mesh sideways at one
// texture width per second (the offset is -mover, without wrapping).
#pragma once

#include "platform/scene.h"

namespace sky {

class MeshRenderer;

class WintBackMove : public Component {
public:
    float mover = 0.0f;  // decreases by the frame time every frame
    MeshRenderer* myMesh = nullptr;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace sky
