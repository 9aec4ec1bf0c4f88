// The rate limiter's windows at a stepped clock, and its bounded memory.
#include "server/rate_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sky::test {
namespace {

using server::RateLimiter;

TEST(RateLimiterTest, AKeyIsRefusedPastItsLimitUntilItsWindowEnds) {
    RateLimiter limiter;
    const std::int64_t start = 1000;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.Hit("k", 3, start + i).has_value()) << i;
    EXPECT_EQ(limiter.Hit("k", 3, start + 10), 50);
    EXPECT_EQ(limiter.Hit("k", 3, start + 59), 1);
    EXPECT_FALSE(limiter.Hit("other", 3, start + 59).has_value()) << "keys are counted apart";
    EXPECT_FALSE(limiter.Hit("k", 3, start + 60).has_value());
    EXPECT_FALSE(limiter.Hit("k", 3, start + 61).has_value());
    EXPECT_FALSE(limiter.Hit("k", 3, start + 62).has_value());
    EXPECT_TRUE(limiter.Hit("k", 3, start + 63).has_value());
    EXPECT_FALSE(limiter.Hit("k", 3, start - 500).has_value()) << "a clock stepped back starts a new window";
}

TEST(RateLimiterTest, KeysOfEndedWindowsAreDropped) {
    RateLimiter limiter;
    // 100 new keys a second for 400 seconds: at most 6,000 are in a live
    // window at any time.
    std::size_t most = 0;
    for (int i = 0; i < 40000; ++i) {
        limiter.Hit("address:" + std::to_string(i), 30, 1000 + i / 100);
        most = std::max(most, limiter.KeyCount());
    }
    EXPECT_LE(most, 2u * 6100u + 4096u);
    EXPECT_GE(most, 6000u);
}

}  // namespace
}  // namespace sky::test
