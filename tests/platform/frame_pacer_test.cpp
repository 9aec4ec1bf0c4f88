// The frame pacing of the real-time desktop loop, stepped with a clock of
// its own: when each frame may start under a cap, how a late frame keeps
// the schedule and a stall starts a new one.
#include <gtest/gtest.h>

#include <vector>

#include "platform/frame_pacer.h"

namespace sky::test {
namespace {

// A loop whose frames take `workSec` each: the times its frames start.
std::vector<double> FrameStarts(FramePacer& pacer, int capFps, double workSec, int frames, double startSec = 0.0) {
    std::vector<double> starts;
    double nowSec = startSec;
    for (int i = 0; i < frames; ++i) {
        nowSec += pacer.WaitSec(nowSec, capFps);
        starts.push_back(nowSec);
        nowSec += workSec;
    }
    return starts;
}

TEST(FramePacer, FramesStartOnePeriodApartWhateverTheirWork) {
    struct Case {
        int capFps;
        double workSec;
    };
    const Case cases[] = {{60, 0.001}, {60, 0.012}, {30, 0.001}, {30, 0.030}, {60, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.capFps << " frames a second, " << c.workSec << " s of work");
        FramePacer pacer;
        const double periodSec = 1.0 / c.capFps;
        const auto starts = FrameStarts(pacer, c.capFps, c.workSec, 600, 100.0);
        EXPECT_DOUBLE_EQ(starts.front(), 100.0) << "the first frame starts at once";
        for (size_t i = 1; i < starts.size(); ++i)
            ASSERT_NEAR(starts[i] - starts[0], periodSec * static_cast<double>(i), 1e-9)
                << "frame " << i << " on its deadline, with no drift";
    }
}

TEST(FramePacer, WithoutACapNoFrameWaits) {
    FramePacer pacer;
    for (double nowSec : {0.0, 0.0001, 0.0002, 5.0}) EXPECT_EQ(pacer.WaitSec(nowSec, 0), 0.0);
    EXPECT_EQ(pacer.WaitSec(5.0, -1), 0.0) << "below 0 is none too";
}

TEST(FramePacer, AFrameALittleLateKeepsTheScheduleSoTheRateHoldsOnAverage) {
    FramePacer pacer;
    const double periodSec = 1.0 / 60.0;
    EXPECT_EQ(pacer.WaitSec(0.0, 60), 0.0);
    // Due at one period; it comes 5 ms late and starts at once.
    EXPECT_EQ(pacer.WaitSec(periodSec + 0.005, 60), 0.0);
    // The one after is due two periods after the start, not a period after the late frame.
    EXPECT_NEAR(pacer.WaitSec(periodSec + 0.006, 60), periodSec - 0.006, 1e-12);
}

TEST(FramePacer, AStallStartsANewScheduleInsteadOfRacingToCatchUp) {
    FramePacer pacer;
    const double periodSec = 1.0 / 60.0;
    FrameStarts(pacer, 60, 0.001, 10);
    // Frame 10 was due at 10 periods; the loop comes back half a second late.
    const double backSec = 10.0 * periodSec + 0.5;
    EXPECT_EQ(pacer.WaitSec(backSec, 60), 0.0);
    EXPECT_NEAR(pacer.WaitSec(backSec + 0.001, 60), periodSec - 0.001, 1e-12)
        << "the next frame waits a whole period from the stalled one: no burst of frames";
    // Late by exactly one period is a stall too; by less it is not.
    FramePacer edge;
    edge.WaitSec(0.0, 60);
    EXPECT_EQ(edge.WaitSec(2.0 * periodSec, 60), 0.0);
    EXPECT_NEAR(edge.WaitSec(2.0 * periodSec, 60), periodSec, 1e-12);
}

TEST(FramePacer, ACapChangedOrTheScheduleResetStartsAtOnce) {
    FramePacer pacer;
    pacer.WaitSec(0.0, 60);
    EXPECT_GT(pacer.WaitSec(0.001, 60), 0.0);
    EXPECT_EQ(pacer.WaitSec(0.002, 30), 0.0) << "a new cap: this frame at once";
    EXPECT_NEAR(pacer.WaitSec(0.003, 30), 1.0 / 30.0 - 0.001, 1e-12) << "then the new period";
    pacer.Reset();
    EXPECT_EQ(pacer.WaitSec(0.004, 30), 0.0) << "after a suspension: at once";
    pacer.WaitSec(0.005, 0);
    EXPECT_EQ(pacer.WaitSec(0.006, 60), 0.0) << "a cap after none starts at once";
}

// A page's loop, called at each animation frame of a display at `callHz`
// (each call up to `jitterSec` early or late, alternately): the frames a
// second it starts over ten seconds.
double PageFramesPerSec(int callHz, int capFps, double jitterSec) {
    FramePacer pacer;
    int frames = 0;
    const int calls = callHz * 10;
    for (int i = 0; i < calls; ++i) {
        const double nowSec = 50.0 + static_cast<double>(i) / callHz + (i % 2 ? jitterSec : -jitterSec);
        if (pacer.Due(nowSec, capFps)) ++frames;
    }
    return frames / 10.0;
}

TEST(FramePacer, APageLoopStartsFramesAtTheCapOrAtEachCallWhenTheDisplayIsSlower) {
    struct Case {
        int callHz;
        int capFps;
        double jitterSec;
        double expectedFps;
    };
    const Case cases[] = {
        {60, 60, 0.0, 60.0},   {60, 60, 0.001, 60.0}, {120, 60, 0.0, 60.0}, {144, 60, 0.0005, 60.0},
        {60, 30, 0.001, 30.0}, {30, 60, 0.0, 30.0},   {60, 0, 0.001, 60.0}, {90, 60, 0.0, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.callHz << " calls a second, cap " << c.capFps << ", jitter " << c.jitterSec << " s");
        EXPECT_NEAR(PageFramesPerSec(c.callHz, c.capFps, c.jitterSec), c.expectedFps, 0.01 * c.expectedFps);
    }
}

TEST(FramePacer, ACallBeforeTheDeadlineLeavesTheScheduleAsItWas) {
    FramePacer pacer;
    const double periodSec = 1.0 / 60.0;
    EXPECT_TRUE(pacer.Due(0.0, 60));
    for (int i = 1; i <= 100; ++i) ASSERT_FALSE(pacer.Due(0.7 * periodSec * i / 100.0, 60)) << i;
    EXPECT_TRUE(pacer.Due(periodSec, 60)) << "the frame comes on its deadline, however often the loop asked";
    EXPECT_FALSE(pacer.Due(periodSec + 0.001, 60));
    EXPECT_TRUE(pacer.Due(1.8 * periodSec, 60)) << "a quarter of a period early counts as on time";
    EXPECT_TRUE(pacer.Due(2.0 * periodSec + 1.0, 60)) << "after a stall at once";
}

}  // namespace
}  // namespace sky::test
