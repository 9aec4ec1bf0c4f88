/*
 * Looks up the node's path animation on request and, when `gatherOnStart` is set, sends the node
 * along three fixed points in one second.
 */
#include "battle/point_controller.h"

#include "platform/path_animation.h"

namespace sky {

PathAnimation* Point_Controller::Path() const { return node().GetComponent<PathAnimation>(); }

void Point_Controller::Start() {
    if (!gatherOnStart) return;
    PathOptions options;
    options.durationSec = 1.0f;
    options.resolution = 10;
    options.orientToPath = true;
    PathTween(node(), {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.0f}}, options);
}

}  // namespace sky
