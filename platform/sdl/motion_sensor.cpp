#include "platform/sdl/motion_sensor.h"

namespace sky {

// A desktop's gyroscope, where it has one, comes through SDL's sensor API.
std::optional<glm::vec3> ReadMotionSensor() { return std::nullopt; }

}  // namespace sky
