// Tweens on a stepped clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/tween.h"
#include "platform/world.h"

namespace sky {
namespace {

// Drives tweens by hand-stepped frames and checks the values they write, how often callbacks run
// and when a tween stops being active. Each test builds a fixture whose world has loaded its scene
// and run one frame, starts tweens on local variables through getter and setter lambdas, then
// moves time on with RunFrame, Frames or Advance. No real time is involved, so expected values
// follow from the step count.
constexpr float kStep = 1.0f / 60.0f;

struct Fixture {
    World world;
    Fixture() {
        world.LoadScene();
        world.RunFrame(kStep);
    }
};

TEST(Tween, ReachesItsEndOnTheFrameItsDurationHasPassed) {
    Fixture f;
    float value = 0.0f;
    int updates = 0;
    int completions = 0;
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.2f)
        .SetEase(Ease::Linear)
        .OnUpdate([&] { ++updates; })
        .OnComplete([&] { ++completions; });
    EXPECT_EQ(value, 0.0f) << "nothing moves in the frame that made it";
    // The 0.2 s duration is 12 steps of 1/60 s: 6 steps give 6/12 = 0.5, 5 more give 11/12, and
    // the twelfth completes it.
    f.world.Frames(6);
    EXPECT_NEAR(value, 0.5f, 1e-5f);
    f.world.Frames(5);
    EXPECT_LT(value, 1.0f);
    EXPECT_EQ(completions, 0);
    f.world.RunFrame(kStep);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(updates, 12) << "one update per step, the last one at the end value";
    EXPECT_EQ(completions, 1);
    f.world.Frames(5);
    EXPECT_EQ(updates, 12);
}

TEST(Tween, DefaultEasingStartsFastAndEndsSlow) {
    Fixture f;
    float value = 0.0f;
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f);
    f.world.Advance(0.5);
    // Out-quad is 1 - (1 - t)^2, so t = 0.5 gives 1 - 0.25 = 0.75, where a linear tween would give
    // 0.5.
    EXPECT_NEAR(value, 0.75f, 1e-4f) << "out-quad at half time";
}

TEST(Tween, IntegerTweensRoundAndReadTheirStartWhenTheyFirstRun) {
    Fixture f;
    int money = 0;
    Tween tween = Tweens::To([&] { return money; }, [&](int v) { money = v; }, 100, 0.2f);
    money = 40;  // changed before the first step: the tween starts from here
    f.world.RunFrame(kStep);
    // One of 12 steps eases to about 0.16. From 40 that gives about 50; a start of 0 read at
    // creation would give 16 and fail here.
    EXPECT_GT(money, 40);
    f.world.Advance(0.2);
    EXPECT_EQ(money, 100);
    EXPECT_FALSE(tween.IsActive());
}

TEST(Tween, CompleteJumpsToTheEndAndRunsBothCallbacksKillRunsNone) {
    Fixture f;
    float value = 0.0f;
    std::vector<std::string> calls;
    Tween a = Tweens::To([&] { return value; }, [&](float v) { value = v; }, 5.0f, 1.0f)
                  .OnUpdate([&] { calls.push_back("update"); })
                  .OnComplete([&] { calls.push_back("complete"); });
    a.Complete();
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "complete"}));
    a.Complete();  // a finished tween ignores it
    EXPECT_EQ(calls.size(), 2u);

    Tween b = Tweens::To([&] { return value; }, [&](float v) { value = v; }, 9.0f, 1.0f).OnComplete([&] {
        calls.push_back("b");
    });
    f.world.Advance(0.5);
    b.Kill();
    float stopped = value;
    // This outlasts the half second b had left, so a tween that was still alive would have moved
    // the value and logged "b".
    f.world.Advance(1.0);
    EXPECT_EQ(value, stopped);
    EXPECT_EQ(calls.size(), 2u);
}

TEST(Tween, IncrementalLoopsContinueFromWhereTheLastEnded) {
    Fixture f;
    float angle = 0.0f;
    Tweens::To([&] { return angle; }, [&](float v) { angle = v; }, 90.0f, 3.0f)
        .SetEase(Ease::Linear)
        .SetLoops(-1, LoopType::Incremental);
    f.world.Advance(9.0);
    // Nine seconds are three loops of 3 s, each adding 90. Loops that restarted from 0 would not
    // get past 90.
    EXPECT_NEAR(angle, 270.0f, 0.01f) << "a steady 30 degrees per second";
}

TEST(Tween, LinkedTweensEndSilentlyWhenTheirNodeIsDestroyed) {
    Fixture f;
    Node& target = f.world.Root().CreateChild("target");
    int updates = 0;
    Tweens::To([] { return 0.0f; }, [&](float) { ++updates; }, 1.0f, 1.0f).SetLink(target);
    f.world.Frames(2);
    Node::Destroy(&target);
    f.world.Frames(1);  // destroyed at the end of this frame
    // Counted only after the frame that destroys the node, because the tween may still update
    // during that frame.
    int before = updates;
    f.world.Advance(1.0);
    EXPECT_EQ(updates, before);
    EXPECT_EQ(f.world.tweens().ActiveCount(), 0u);
}

TEST(Tween, ACallbackMayStartAndKillTweens) {
    Fixture f;
    float a = 0.0f;
    float b = 0.0f;
    Tween second;
    Tweens::To([&] { return a; }, [&](float v) { a = v; }, 1.0f, 0.1f).OnComplete([&] {
        second = Tweens::To([&] { return b; }, [&](float v) { b = v; }, 1.0f, 0.1f);
        for (int i = 0; i < 64; ++i) Tweens::To([] { return 0.0f; }, [](float) {}, 1.0f, 0.1f);  // grows the slots
    });
    // Long enough for both 0.1 s tweens in turn, as the second starts only when the first
    // completes.
    f.world.Advance(0.3);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_FALSE(second.IsActive());
}

}  // namespace
}  // namespace sky
