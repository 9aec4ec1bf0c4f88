// The device's gyroscope where SDL's sensor API finds none: in a browser,
// the page's `devicemotion` events.
//
// Provides: ReadMotionSensor, the latest rotation rate in radians per second
// about the screen's axes as the player sees it (x right, y up, z out of the
// screen; platform/device_motion.h turns a browser's reading into them), or
// nothing where there is no such sensor. On a desktop there is none. In a
// page the rate is zero from the start on a touch device whose browser
// offers motion events (a phone's gyroscope is there before its first
// reading, and before the player grants it where the browser asks), then
// the latest reading the page passed on.
//
// Threading: main thread only (a page's events run between its frames).
#pragma once

#include <glm/glm.hpp>
#include <optional>

namespace sky {

std::optional<glm::vec3> ReadMotionSensor();

}  // namespace sky
