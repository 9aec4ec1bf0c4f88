// GyroMover: turns a camera node around a pivot as the device turns.
//
// On its first frame it takes the device's gyroscope and switches it on;
// 3 s later it starts: every frame it turns `cam` around the pivot's world
// position, about the world's down axis, by the gyroscope's rotation rate
// about the device's y axis (radians per second) x 30 x frame time, in
// degrees. Nothing turns before the start, or on a device without one.
#pragma once

#include "platform/scene.h"

namespace sky {

class GyroMover : public Component {
public:
    Node* cam = nullptr;
    Node* pl = nullptr;  // the pivot
    bool gyro = false;   // a gyroscope was obtained
    bool start = false;

protected:
    void Start() override;
    void Update() override;

private:
    Sequence WaitThenStart();
};

}  // namespace sky
