// A browser's device motion reading as the gyroscope's rate about the
// screen's axes: degrees to radians, the natural frame turned by the
// screen's orientation, and readings that are no reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/device_motion.h"

namespace sky::test {
namespace {

constexpr float kRadPerDeg = 3.14159265358979323846f / 180.0f;

TEST(DeviceMotion, TheRateFollowsTheScreenInEachOrientation) {
    // One reading: 10 deg/s about the device's x (beta), 20 about its y
    // (gamma), 30 about its z (alpha).
    struct Case {
        double angleDeg;
        glm::vec3 expectedDegPerSec;  // about the screen's right, up and out
    };
    const Case cases[] = {
        {0, {10, 20, 30}},                             // portrait: the natural frame
        {90, {-20, 10, 30}},                           // top to the left: the screen's up is the device's right edge
        {180, {-10, -20, 30}},                         // upside down
        {270, {20, -10, 30}},                          // top to the right
        {-90, {20, -10, 30}},                          // the same orientation as 270
        {360, {10, 20, 30}},   {89.6, {-20, 10, 30}},  // to the nearest quarter turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "screen at " << c.angleDeg << " degrees");
        const auto rate = GyroRateFromMotion(30.0, 10.0, 20.0, c.angleDeg);
        ASSERT_TRUE(rate.has_value());
        EXPECT_FLOAT_EQ(rate->x, c.expectedDegPerSec.x * kRadPerDeg);
        EXPECT_FLOAT_EQ(rate->y, c.expectedDegPerSec.y * kRadPerDeg);
        EXPECT_FLOAT_EQ(rate->z, c.expectedDegPerSec.z * kRadPerDeg);
    }
}

TEST(DeviceMotion, ALandscapeTurnAboutTheVerticalIsARateAboutY) {
    // Held in landscape with its top to the left, the phone's vertical is
    // its natural x axis: a turn about it is beta in the browser's reading.
    const auto rate = GyroRateFromMotion(0.0, 90.0, 0.0, 90.0);
    ASSERT_TRUE(rate.has_value());
    EXPECT_FLOAT_EQ(rate->y, 90.0f * kRadPerDeg);
    EXPECT_FLOAT_EQ(rate->x, 0.0f);
    EXPECT_FLOAT_EQ(rate->z, 0.0f);
}

TEST(DeviceMotion, AReadingThatIsNotFiniteOrOutOfRangeIsNone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(GyroRateFromMotion(nan, 0, 0, 0).has_value());
    EXPECT_FALSE(GyroRateFromMotion(0, inf, 0, 0).has_value());
    EXPECT_FALSE(GyroRateFromMotion(0, 0, -inf, 0).has_value());
    EXPECT_FALSE(GyroRateFromMotion(0, 0, 0, nan).has_value());
    EXPECT_FALSE(GyroRateFromMotion(kMaxMotionDegPerSec * 2, 0, 0, 0).has_value());
    EXPECT_TRUE(GyroRateFromMotion(kMaxMotionDegPerSec, -kMaxMotionDegPerSec, 0, 0).has_value());
    EXPECT_FALSE(GyroRateFromMotion(0, 0, 0, 1e300).has_value()) << "an angle no screen has";
}

}  // namespace
}  // namespace sky::test
