#include "platform/device_motion.h"

#include <cmath>
#include <initializer_list>

namespace sky {

std::optional<glm::vec3> GyroRateFromMotion(double alphaDegPerSec, double betaDegPerSec, double gammaDegPerSec,
                                            double screenAngleDeg) {
    for (double value : {alphaDegPerSec, betaDegPerSec, gammaDegPerSec})
        if (!std::isfinite(value) || std::fabs(value) > kMaxMotionDegPerSec) return std::nullopt;
    if (!std::isfinite(screenAngleDeg) || std::fabs(screenAngleDeg) > kMaxScreenAngleDeg) return std::nullopt;
    constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
    // The natural frame: x right, y up, z out of the screen.
    const double x = betaDegPerSec * kRadPerDeg;
    const double y = gammaDegPerSec * kRadPerDeg;
    const double z = alphaDegPerSec * kRadPerDeg;
    // Quarter turns only, exactly: a screen is in one of four orientations,
    // and a sine of a rounded angle would leave a trace of the other axis.
    const long turns = std::lround(screenAngleDeg / 90.0);
    const int quarter = static_cast<int>(((turns % 4) + 4) % 4);
    // The screen's right and up axes in the natural frame: with the device
    // turned counter-clockwise by 90 degrees the screen's right is the
    // device's bottom (-y) and its up the device's right edge (+x).
    double onScreenX = x;
    double onScreenY = y;
    switch (quarter) {
        case 1:
            onScreenX = -y;
            onScreenY = x;
            break;
        case 2:
            onScreenX = -x;
            onScreenY = -y;
            break;
        case 3:
            onScreenX = y;
            onScreenY = -x;
            break;
        default: break;
    }
    return glm::vec3(static_cast<float>(onScreenX), static_cast<float>(onScreenY), static_cast<float>(z));
}

}  // namespace sky
