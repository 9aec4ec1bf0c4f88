// Saturating additions and clamped truncation, the arithmetic of every
// balance and counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/saturating.h"

namespace sky::test {
namespace {

// Checks SaturatingAdd and TruncateToInt against tables that pair inputs with the exact result
// expected, and both tables share the int limits kMax and kMin. A result past either end must come
// back as that end instead of wrapping.
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(Saturating, AdditionsStopAtTheTypesLimits) {
    struct Case {
        int a, b, sum;
    };
    // The rows reach a limit exactly, pass it, and mix the extremes: kMax + kMin is -1 because
    // kMin equals -kMax - 1, so nothing clamps there.
    const Case cases[] = {
        {2, 3, 5},        {kMax, 1, kMax},    {kMax, kMax, kMax}, {kMax - 10, 10, kMax},
        {kMin, -1, kMin}, {kMin, kMin, kMin}, {kMax, kMin, -1},   {-5, 3, -2},
    };
    for (const Case& c : cases) EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(SaturatingAdd<std::int64_t>(std::numeric_limits<std::int64_t>::max(), 1),
              std::numeric_limits<std::int64_t>::max());
    static_assert(SaturatingAdd(kMax, 1) == kMax, "usable in constant expressions");
}

TEST(Saturating, FloatsTruncateTowardZeroWithinIntsRange) {
    struct Case {
        double value;
        int truncated;
    };
    // 2147483646.9 must still give 2147483646, one below kMax, so clamping may not begin early.
    // NaN lies on neither side and gives 0.
    const Case cases[] = {
        {12.7, 12},
        {-12.7, -12},
        {2147483646.9, 2147483646},
        {2147483647.0, kMax},
        {3e9, kMax},
        {-3e9, kMin},
        {1e300, kMax},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateToInt(c.value), c.truncated) << c.value;
    EXPECT_EQ(TruncateToInt(3e38f), kMax) << "the float form";
    EXPECT_EQ(TruncateToInt(2147483648.0f), kMax) << "the float nearest the largest int lies above it";
    // Unlike kMax, kMin is a power of two in size, so a float holds it exactly.
    EXPECT_EQ(TruncateToInt(-2147483648.0f), kMin);
    EXPECT_EQ(TruncateToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace sky::test
