// The adaptive resolution of the 3D view, fed stepped frame times.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sdl/resolution_governor.h"

namespace sky::test {
namespace {

constexpr double kBudget = 1.0 / 60.0;

// A renderer whose frame time is its fixed cost plus a cost per pixel of
// the 3D view, with vsync holding frames that finish early to the budget;
// particles and clouds cost `effectsSec` more unless they are shed.
struct Machine {
    double fixedSec;
    double fullViewSec;  // the 3D view at full resolution
    bool vsync = true;
    double effectsSec = 0.0;
    double Frame(float scale, bool shed = false) const {
        const double sec = fixedSec + fullViewSec * scale * scale + (shed ? 0.0 : effectsSec);
        return vsync ? std::max(sec, kBudget) : sec;
    }
};

float Drive(ResolutionGovernor& governor, const Machine& machine, float levelScale, int frames) {
    for (int i = 0; i < frames; ++i)
        governor.ReportFrame(machine.Frame(governor.Scale(levelScale), governor.ShedsEffects()), levelScale);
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

// Frames of one fixed time, whatever the scale: what the loop measures.
float Feed(ResolutionGovernor& governor, double frameSec, int frames) {
    for (int i = 0; i < frames; ++i) governor.ReportFrame(frameSec, 1.0f);
    return governor.Scale(1.0f);
}

TEST(ResolutionGovernor, StepsDownOnceFramesRunJustOverTheBudgetAndHoldsWithinIt) {
    struct Case {
        double frameMs;
        bool lowers;
    };
    const Case cases[] = {
        {15.0, false}, {16.0, false}, {1000.0 / 60.0, false},  // a frame held to the budget by vsync or the frame cap
        {16.9, true},  {17.5, true},  {25.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameMs);
        ResolutionGovernor governor;
        governor.SetBudget(kBudget);
        // Within a second: a settling and two judged runs of frames.
        const float scale = Feed(governor, c.frameMs / 1000.0, 60);
        if (c.lowers) {
            EXPECT_LT(scale, 1.0f);
        } else {
            EXPECT_EQ(Feed(governor, c.frameMs / 1000.0, 6000), 1.0f);
        }
        EXPECT_FALSE(governor.ShedsEffects()) << "resolution goes first";
    }
}

TEST(ResolutionGovernor, ShedsParticlesAndCloudsAtTheLowestLevelsScaleBeforeGoingBelowIt) {
    for (float level : {1.0f, 0.75f, 0.6f}) {
        SCOPED_TRACE(level);
        ResolutionGovernor governor;
        governor.SetBudget(kBudget);
        const Machine hopeless{0.030, 0.060};
        float shedAt = -1.0f;
        for (int i = 0; i < 3000; ++i) {
            governor.ReportFrame(hopeless.Frame(governor.Scale(level), governor.ShedsEffects()), level);
            const float scale = governor.Scale(level);
            if (governor.ShedsEffects() && shedAt < 0.0f) shedAt = scale;
            if (!governor.ShedsEffects()) {
                ASSERT_GE(scale, ResolutionGovernor::kShedScale - 1e-4f)
                    << "below the lowest level's scale, frame " << i;
            }
        }
        EXPECT_NEAR(shedAt, ResolutionGovernor::kShedScale, 1e-4f);
        EXPECT_TRUE(governor.ShedsEffects());
        EXPECT_FLOAT_EQ(governor.Scale(level), ResolutionGovernor::kFloorScale) << "and then on down to the floor";
    }
}

TEST(ResolutionGovernor, ComesBackUpTheSameRungsSoonWhenFramesHaveClearHeadroom) {
    ResolutionGovernor governor;
    governor.SetBudget(kBudget);
    Drive(governor, Machine{0.030, 0.060}, 1.0f, 3000);
    ASSERT_TRUE(governor.ShedsEffects());

    // Without vsync the headroom shows: no waiting for tries.
    const Machine light{0.004, 0.006, false};
    int frames = 0;
    while ((governor.Scale(1.0f) < 1.0f || governor.ShedsEffects()) && frames < 100000) {
        governor.ReportFrame(light.Frame(governor.Scale(1.0f), governor.ShedsEffects()), 1.0f);
        ++frames;
        if (governor.ShedsEffects()) {
            ASSERT_LE(governor.Scale(1.0f), ResolutionGovernor::kShedScale + 1e-4f)
                << "the effects come back before the resolution rises past the lowest level's";
        }
    }
    EXPECT_LE(frames, 1500) << "some 25 seconds at the most";
}

TEST(ResolutionGovernor, ASceneThatFitsOnlyWithoutItsEffectsDoesNotSwingBetweenTheRungs) {
    // 12 ms with the effects shed (clear headroom), 18 ms with them.
    const Machine machine{0.006, 0.0167, false, 0.006};
    ResolutionGovernor governor;
    governor.SetBudget(kBudget);
    Drive(governor, machine, 1.0f, 1200);
    ASSERT_TRUE(governor.ShedsEffects());
    int changes = 0;
    int overFrames = 0;
    bool shed = governor.ShedsEffects();
    float scale = governor.Scale(1.0f);
    for (int i = 0; i < 36000; ++i) {  // ten minutes
        const double sec = machine.Frame(governor.Scale(1.0f), governor.ShedsEffects());
        if (sec > kBudget) ++overFrames;
        governor.ReportFrame(sec, 1.0f);
        if (governor.ShedsEffects() != shed || governor.Scale(1.0f) != scale) ++changes;
        shed = governor.ShedsEffects();
        scale = governor.Scale(1.0f);
    }
    EXPECT_LE(changes, 12) << "a few tries up, further and further apart";
    EXPECT_LT(overFrames, 36000 / 50) << "under 2 % of the frames over the budget";
}

TEST(ResolutionGovernor, CpuRenderersAreToldByTheirRendererString) {
    struct Case {
        const char* renderer;
        bool cpu;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"SwiftShader Device (Subzero)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCpuRenderer(c.renderer), c.cpu) << c.renderer;
}

}  // namespace
}  // namespace sky::test
