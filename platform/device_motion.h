// A browser's device motion reading turned into the gyroscope's rotation
// rate that Device reports.
//
// Provides: GyroRateFromMotion, the rotation rate of a `devicemotion`
// event (degrees per second: alpha about the device's z axis, beta about
// its x axis, gamma about its y axis, in the device's natural frame, which
// for a phone is upright portrait) as radians per second about the axes of
// the screen as the player sees it: x to the right, y up, z out of the
// screen towards the player. A phone turned to landscape turns its screen
// and not its sensor, so the reading is turned back by the screen's
// orientation angle (`screen.orientation.angle`: the device turned 0, 90,
// 180 or 270 degrees counter-clockwise from its natural orientation, 90
// with its top to the left): held in landscape, a turn of the phone about
// the vertical is a rate about y, as it is in portrait.
//
// The reading comes from the browser: a value that is not finite, or a rate
// beyond kMaxMotionDegPerSec, or an angle beyond kMaxScreenAngleDeg, is no
// reading (nothing). An angle that is not a multiple of 90 is taken to the
// nearest one.
//
// Threading: none (a pure function).
#pragma once

#include <glm/glm.hpp>
#include <optional>

namespace sky {

// Well past what a hand turns a phone (some thousand degrees a second) and
// below what would turn the game's view into noise.
constexpr double kMaxMotionDegPerSec = 20000.0;
// Ten turns either way: more than any browser reports.
constexpr double kMaxScreenAngleDeg = 3600.0;

std::optional<glm::vec3> GyroRateFromMotion(double alphaDegPerSec, double betaDegPerSec, double gammaDegPerSec,
                                            double screenAngleDeg);

}  // namespace sky
