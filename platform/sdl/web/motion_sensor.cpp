// The page's device motion (web/shell.html listens for `devicemotion` and
// calls skyturret_device_motion with each reading).
#include "platform/sdl/motion_sensor.h"

#include <emscripten.h>

#include "platform/device_motion.h"

namespace sky {
namespace {

struct MotionReading {
    bool looked = false;   // whether the page was asked if it may have a sensor
    bool mayHave = false;  // a touch device whose browser offers motion events
    std::optional<glm::vec3> rateRadPerSec;
};

MotionReading& Reading() {
    static MotionReading reading;
    return reading;
}

}  // namespace

std::optional<glm::vec3> ReadMotionSensor() {
    MotionReading& reading = Reading();
    if (reading.rateRadPerSec) return reading.rateRadPerSec;
    if (!reading.looked) {
        reading.looked = true;
        reading.mayHave = EM_ASM_INT({
                              return typeof DeviceMotionEvent != 'undefined' && navigator.maxTouchPoints > 0 ? 1 : 0;
                          }) != 0;
    }
    if (reading.mayHave) return glm::vec3(0.0f);
    return std::nullopt;
}

}  // namespace sky

// One `devicemotion` reading: its rotationRate (degrees per second, alpha
// about the device's z, beta about x, gamma about y) and the screen's
// orientation angle in degrees. A reading that is not one (NaN, out of
// range) is dropped and the last one stands.
extern "C" EMSCRIPTEN_KEEPALIVE void skyturret_device_motion(double alphaDegPerSec, double betaDegPerSec,
                                                             double gammaDegPerSec, double screenAngleDeg) {
    if (auto rate = sky::GyroRateFromMotion(alphaDegPerSec, betaDegPerSec, gammaDegPerSec, screenAngleDeg))
        sky::Reading().rateRadPerSec = rate;
}
