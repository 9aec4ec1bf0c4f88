// The swap intervals the desktop window asks its GL context for when vsync
// is switched, against drivers that take some intervals and refuse others.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "platform/sdl/window.h"

namespace sky::test {
namespace {

TEST(SwapInterval, VsyncOnIsAdaptiveThenPlainAndOffIsNone) {
    struct Case {
        const char* driver;
        bool vsync;
        std::set<int> takes;  // the intervals the driver accepts
        std::vector<int> asked;
        std::optional<int> taken;
    };
    const Case cases[] = {
        {"with adaptive sync", true, {-1, 0, 1}, {-1}, -1},
        {"without adaptive sync", true, {0, 1}, {-1, 1}, 1},
        {"with no swap control", true, {}, {-1, 1}, std::nullopt},
        {"switched off", false, {-1, 0, 1}, {0}, 0},
        {"switched off, no swap control", false, {}, {0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        std::vector<int> asked;
        const auto taken = Window::ChooseSwapInterval(c.vsync, [&](int interval) {
            asked.push_back(interval);
            return c.takes.count(interval) > 0;
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(taken, c.taken);
    }
}

}  // namespace
}  // namespace sky::test
