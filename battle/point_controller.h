// Point_Controller: a spawn point of the battle, with its occupied flag and,
// on a path point, the designer-made path that carries the enemy spawned on
// it (a PathAnimation on the same node).
#pragma once

#include "platform/scene.h"

namespace sky {

class PathAnimation;

class Point_Controller : public Component {
public:
    bool status = false;        // occupied: an enemy spawned here has not released it
    bool perpendikula = false;  // a path point: the enemy rides its path from the start
    // Gather the point once along a short path when the scene starts (the
    // designer's choice; off keeps the point where it was placed).
    bool gatherOnStart = false;

    // The point's path animation (null when it has none).
    PathAnimation* Path() const;

protected:
    void Start() override;
};

}  // namespace sky
