// The adaptive resolution of the 3D view, fed stepped frame times.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sdl/resolution_governor.h"

namespace sky::test {
namespace {

constexpr double kBudget = 1.0 / 60.0;

// A renderer whose frame time is its fixed cost plus a cost per pixel of
// the 3D view, with vsync holding frames that finish early to the budget.
struct Machine {
    double fixedSec;
    double fullViewSec;  // the 3D view at full resolution
    bool vsync = true;
    double Frame(float scale) const {
        const double sec = fixedSec + fullViewSec * scale * scale;
        return vsync ? std::max(sec, kBudget) : sec;
    }
};

float Drive(ResolutionGovernor& governor, const Machine& machine, float levelScale, int frames) {
    for (int i = 0; i < frames; ++i) governor.ReportFrame(machine.Frame(governor.Scale(levelScale)), levelScale);
    return governor.Scale(levelScale);
}

TEST(ResolutionGovernor, WithoutABudgetEveryLevelKeepsItsOwnScale) {
    ResolutionGovernor governor;
    for (float level : {0.6f, 0.75f, 1.0f}) {
        EXPECT_EQ(Drive(governor, Machine{0.05, 0.1}, level, 2000), level)
            << "screenshots and tests do not depend on the machine";
    }
}

TEST(ResolutionGovernor, SettlesAtAScaleThatKeepsTheBudgetAndNeverBelowTheFloor) {
    struct Case {
        const char* machine;
        Machine speed;
        float levelScale;
        float lowest;
        float highest;
    };
    const Case cases[] = {
        // A graphics card: everything fits, the level's scale stays.
        {"fast", {0.004, 0.004}, 1.0f, 1.0f, 1.0f},
        // A CPU renderer: the full view costs 30 ms, the rest 8 ms.
        {"software", {0.008, 0.030}, 1.0f, 0.5f, 0.62f},
        // Nothing fits: the floor holds, the view never turns to mush.
        {"hopeless", {0.030, 0.060}, 1.0f, 0.5f, 0.5f},
        // A level whose own scale is below the floor keeps it.
        {"small level", {0.030, 0.060}, 0.4f, 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        ResolutionGovernor governor;
        governor.SetBudget(kBudget);
        const float settled = Drive(governor, c.speed, c.levelScale, 6000);
        EXPECT_GE(settled, c.lowest);
        EXPECT_LE(settled, c.highest);
        if (c.speed.Frame(c.lowest) <= kBudget * 1.1) {
            EXPECT_LE(c.speed.Frame(settled), kBudget * 1.2) << "keeps within the budget";
        }
    }
}

TEST(ResolutionGovernor, OneStallDoesNotLowerTheScaleButASlowerSceneDoesAndAFasterOneWinsItBack) {
    ResolutionGovernor governor;
    governor.SetBudget(kBudget);
    const Machine fast{0.004, 0.006};
    EXPECT_EQ(Drive(governor, fast, 1.0f, 100), 1.0f);
    governor.ReportFrame(0.5, 1.0f);  // a screenshot written to disk
    EXPECT_EQ(Drive(governor, fast, 1.0f, 100), 1.0f);

    const Machine busy{0.008, 0.030};  // a full battle comes into view
    const float lowered = Drive(governor, busy, 1.0f, 600);
    EXPECT_LT(lowered, 0.7f);
    // The battle ends: the tries upward find room again, under vsync too.
    EXPECT_EQ(Drive(governor, fast, 1.0f, 20000), 1.0f);
}

}  // namespace
}  // namespace sky::test
