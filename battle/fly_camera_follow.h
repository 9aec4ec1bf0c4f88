// FlyCamera_Follow: makes its node chase another node's world pose: the
// position at most movSpeed units per second (never overshooting), the
// rotation by normalised linear interpolation with factor frame time x
// rotSpeed, not clamped (above 1 it overshoots the target rotation).
#pragma once

#include "platform/scene.h"

namespace sky {

class FlyCamera_Follow : public Component {
public:
    Node* targetPos = nullptr;
    float movSpeed = 10.0f;  // units per second
    float rotSpeed = 5.0f;   // per second

protected:
    void Update() override;
};

}  // namespace sky
