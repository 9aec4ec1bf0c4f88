// Timed sequences and delayed calls on a stepped clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/world.h"

namespace sky {
namespace {

// Runs coroutine sequences and delayed calls owned by a Host component, on game time that the
// tests step themselves. A sequence runs inside StartSequence up to its first wait and is resumed
// by later frames, and its log lines show when each part ran. The tests also watch the number of
// running sequences and live coroutine frames while they scale or hold the clock, stop sequences
// or deactivate the node.
constexpr float kStep = 1.0f / 60.0f;

class Host : public Component {
public:
    std::vector<std::string> log;
    double Now() const { return world().time().Now(); }

    // mark is taken by value so that the coroutine frame owns a copy; a reference to a temporary
    // would dangle once the sequence suspends.
    Sequence WaitThenMark(float seconds, std::string mark) {
        log.push_back("begin " + mark);
        co_await Wait(seconds);
        log.push_back(mark);
    }
    Sequence Frames(int count) {
        for (int i = 0; i < count; ++i) {
            log.push_back("frame " + std::to_string(world().time().FrameCount()));
            co_await NextFrame();
        }
    }
    // The flag is read through a reference after each suspension, so the caller's variable must
    // outlive the sequence.
    Sequence Until(const bool& flag) {
        co_await WaitUntil([&flag] { return flag; });
        log.push_back("flag");
    }
    Sequence StopsItself() {
        log.push_back("before");
        // A coroutine may not be destroyed while it is running, so the stop takes effect at the
        // next co_await and the line after that is not reached.
        StopAllSequences();
        co_await Wait(0.0f);
        log.push_back("never");
    }
};

// Loads the scene and runs one frame, so the host is awake and active before a test starts
// anything on it. The host belongs to the world's tree, so the pointer is valid only while the
// world lives.
struct Fixture {
    World world;
    Host* host;
    Fixture() {
        host = &world.Root().CreateChild("host").AddComponent<Host>();
        world.LoadScene();
        world.RunFrame(kStep);
    }
};

TEST(Sequence, RunsAtOnceToItsFirstWaitAndResumesOnTheFrameTheWaitEnds) {
    Fixture f;
    const double started = f.host->Now();
    f.host->StartSequence(f.host->WaitThenMark(0.2f, "done"));
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"begin done"}));
    int frames = 0;
    // The first line was logged at the start, so a second one means the wait has ended. The frame
    // cap turns an endless wait into a failure instead of a hang.
    while (f.host->log.size() < 2) {
        f.world.RunFrame(kStep);
        ++frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames, 12) << "0.2 s is twelve steps of 1/60 s";
    EXPECT_NEAR(f.host->Now() - started, 0.2, 1e-6);
}

TEST(Sequence, NextFrameResumesOncePerFrameAndNeverTheSameFrame) {
    Fixture f;
    long long frame = f.world.time().FrameCount();
    f.host->StartSequence(f.host->Frames(3));
    // The first line is logged inside StartSequence, so two frames make three lines. The sequence
    // is then still parked on its third NextFrame and needs one more frame to finish.
    f.world.Frames(2);
    EXPECT_EQ(f.host->log,
              (std::vector<std::string>{"frame " + std::to_string(frame), "frame " + std::to_string(frame + 1),
                                        "frame " + std::to_string(frame + 2)}));
    EXPECT_EQ(f.host->RunningSequenceCount(), 1);
    f.world.RunFrame(kStep);
    EXPECT_EQ(f.host->RunningSequenceCount(), 0);
}

TEST(Sequence, WaitsRunOnScaledTime) {
    Fixture f;
    f.host->StartSequence(f.host->WaitThenMark(0.5f, "done"));
    f.world.time().SetTimeScale(0.0f);
    f.world.Advance(5.0);
    EXPECT_EQ(f.host->log.size(), 1u) << "a paused game does not end waits";
    f.world.time().SetTimeScale(1.0f);
    // Time scaled by 0 used up none of the wait, so the full 0.5 s is still to run.
    f.world.Advance(0.5);
    EXPECT_EQ(f.host->log.back(), "done");
}

TEST(Sequence, AHeldClockEndsNoWaitWhateverTheTimeScaleAndItsRealStepRuns) {
    Fixture f;
    f.host->StartSequence(f.host->WaitThenMark(0.5f, "done"));
    f.world.time().SetTimeScale(2.0f);
    f.world.time().SetHeld(true);
    const double before = f.world.time().Now();
    f.world.Advance(5.0);
    EXPECT_EQ(f.host->log.size(), 1u) << "a held game does not end waits";
    EXPECT_EQ(f.world.time().Now(), before);
    EXPECT_EQ(f.world.time().DeltaTime(), 0.0f);
    EXPECT_GT(f.world.time().UnscaledDeltaTime(), 0.0f);
    EXPECT_EQ(f.world.time().TimeScale(), 2.0f) << "the game's own scale is kept";
    f.world.time().SetHeld(false);
    // At scale 2, 0.25 s of steps give 0.5 s of game time, just the length of the wait.
    f.world.Advance(0.25);
    EXPECT_EQ(f.host->log.back(), "done") << "released, the scale of 2 runs again";
}

TEST(Sequence, WaitUntilIsCheckedEveryFrame) {
    Fixture f;
    bool flag = false;
    f.host->StartSequence(f.host->Until(flag));
    f.world.Frames(5);
    EXPECT_TRUE(f.host->log.empty());
    flag = true;
    f.world.RunFrame(kStep);
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"flag"}));
}

TEST(Sequence, StoppingEndsSequencesAndFreesTheirFrames) {
    Fixture f;
    // The count is not tied to one host, so the test compares against a baseline rather than zero.
    const size_t framesBefore = LiveSequenceFrames();
    SequenceHandle one = f.host->StartSequence(f.host->WaitThenMark(1.0f, "one"));
    f.host->StartSequence(f.host->WaitThenMark(1.0f, "two"));
    EXPECT_EQ(LiveSequenceFrames(), framesBefore + 2);
    f.host->StopSequence(one);
    f.world.Advance(1.0);
    EXPECT_EQ(f.host->log.back(), "two");
    // Both frames are gone: the first was stopped, the second ran to its end.
    EXPECT_EQ(LiveSequenceFrames(), framesBefore);

    f.host->StartSequence(f.host->WaitThenMark(1.0f, "three"));
    f.host->StopAllSequences();
    f.world.Advance(2.0);
    EXPECT_NE(f.host->log.back(), "three");
    EXPECT_EQ(LiveSequenceFrames(), framesBefore);
}

TEST(Sequence, ASequenceThatStopsItsOwnerEndsAtItsNextWait) {
    Fixture f;
    f.host->StartSequence(f.host->StopsItself());
    f.world.Advance(0.5);
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"before"}));
    EXPECT_EQ(f.host->RunningSequenceCount(), 0);
}

TEST(Sequence, DeactivatingTheNodeEndsItsSequencesButNotItsDelayedCalls) {
    Fixture f;
    int calls = 0;
    f.host->StartSequence(f.host->WaitThenMark(0.5f, "late"));
    f.host->Invoke([&] { ++calls; }, 0.5f);
    f.host->node().SetActive(false);
    EXPECT_EQ(f.host->RunningSequenceCount(), 0);
    f.world.Advance(1.0);
    // The one line is "begin late", logged before the node was switched off.
    EXPECT_EQ(f.host->log.size(), 1u);
    EXPECT_EQ(calls, 1) << "a delayed call is a separate timer";

    f.host->node().SetActive(true);
    f.host->Invoke([&] { ++calls; }, 0.5f);
    f.host->CancelInvoke();
    f.world.Advance(1.0);
    // The 1 comes from the first timer, so the cancelled call added nothing.
    EXPECT_EQ(calls, 1);
}

TEST(Sequence, StartingOnAnInactiveNodeDoesNothing) {
    Fixture f;
    f.host->node().SetActive(false);
    SequenceHandle handle = f.host->StartSequence(f.host->WaitThenMark(0.1f, "x"));
    EXPECT_FALSE(handle);
    // Not even "begin x" is logged: calling the coroutine only creates it suspended, and
    // StartSequence does not resume it on an inactive node.
    EXPECT_TRUE(f.host->log.empty());
}

}  // namespace
}  // namespace sky
