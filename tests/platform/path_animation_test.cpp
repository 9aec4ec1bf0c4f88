// Catmull-Rom paths, the PathAnimation that carries a spawn point along one,
// and the one-off path tween.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/path_animation.h"
#include "platform/world.h"

namespace sky {
namespace {

// Samples Catmull-Rom curves directly, then drives a node along them frame by frame and compares
// its position with distances worked out by hand. The curve tests need no world: they check the
// points, the spacing and the direction that the later parts rely on. The PathAnimation tests
// mostly share a Fixture whose straight path turns time into distance at a constant speed, so a
// wrong clock shows up as a wrong x. The tween tests drive a node that has no such component and
// also watch the handle the call returns.
constexpr float kStep = 1.0f / 60.0f;

// Spans of very different lengths, climbing and turning: a designer's path.
const std::vector<glm::vec3> kWaypoints = {glm::vec3(0, 0, 0), glm::vec3(2, 0, 1), glm::vec3(20, 5, 4),
                                           glm::vec3(25, 0, 30), glm::vec3(5, -3, 25)};

float DistanceToCurve(const CatmullRomPath& path, glm::vec3 point) {
    float nearest = 1e9f;
    for (int i = 0; i <= 20000; ++i) nearest = std::min(nearest, glm::length(path.PointAt(i / 20000.0f) - point));
    return nearest;
}

TEST(CatmullRomPath, PassesThroughEveryWaypointOpenOrClosed) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        CatmullRomPath path(kWaypoints, closed);
        for (const glm::vec3& waypoint : kWaypoints) EXPECT_LT(DistanceToCurve(path, waypoint), 0.01f);
        EXPECT_LT(glm::length(path.PointAt(0.0f) - kWaypoints.front()), 1e-5f);
        // A closed path returns to its first waypoint at t = 1, while an open one stops at its
        // last.
        const glm::vec3 end = closed ? kWaypoints.front() : kWaypoints.back();
        EXPECT_LT(glm::length(path.PointAt(1.0f) - end), 1e-4f);
    }
}

TEST(CatmullRomPath, EqualTimeStepsCoverEqualDistances) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        // The low resolution, 10, makes the even spacing harder to reach than a finely sampled
        // curve would.
        CatmullRomPath path(kWaypoints, closed, 10);
        constexpr int kSteps = 200;
        std::vector<float> steps;
        float sum = 0.0f;
        for (int i = 0; i < kSteps; ++i) {
            // The distance along the curve, so that a tight turn is no shorter
            // than a straight.
            float covered = 0.0f;
            // Each of the 200 steps is measured as 20 short chords. For i = 3 and k = 5 the chord
            // starts at t = 3.25 / 200 = 0.01625.
            for (int k = 0; k < 20; ++k)
                covered +=
                    glm::length(path.PointAt((i + (k + 1) / 20.0f) / kSteps) - path.PointAt((i + k / 20.0f) / kSteps));
            steps.push_back(covered);
            sum += covered;
        }
        const float mean = sum / kSteps;
        // The waypoints are between about 2 and 27 units apart, so giving each span the same share
        // of t would miss this 1% limit by far.
        for (int i = 0; i < kSteps; ++i) EXPECT_NEAR(steps[i], mean, 0.01f * mean) << "step " << i;
        EXPECT_NEAR(path.Length(), sum, 0.01f * sum);
        EXPECT_NEAR(mean, path.Length() / kSteps, 0.02f * mean) << "a step is its share of the length";
    }
}

TEST(CatmullRomPath, DirectionPointsAlongTheTravel) {
    CatmullRomPath path(kWaypoints, /*closed=*/true);
    for (float t : {0.0f, 0.13f, 0.5f, 0.77f, 0.99f}) {
        // The reference direction is a finite difference over 1e-4 of the path. The largest t,
        // 0.99, keeps the second sample below 1, so the difference never reaches past the end.
        const glm::vec3 travel = glm::normalize(path.PointAt(t + 1e-4f) - path.PointAt(t));
        EXPECT_GT(glm::dot(path.DirectionAt(t), travel), 0.99f) << "at " << t;
        EXPECT_NEAR(glm::length(path.DirectionAt(t)), 1.0f, 1e-4f);
    }
}

TEST(CatmullRomPath, TooFewOrRepeatedWaypointsNeverFail) {
    EXPECT_TRUE(CatmullRomPath({}, false).Empty());
    // With no waypoints there is nothing to interpolate, and the origin is the answer even for a
    // closed path.
    EXPECT_EQ(CatmullRomPath({}, true).PointAt(0.5f), glm::vec3(0.0f));
    CatmullRomPath one({glm::vec3(3, 4, 5)}, true);
    EXPECT_EQ(one.PointAt(0.7f), glm::vec3(3, 4, 5));
    // A single point has no travel to take a direction from, so +Z stands in and the result is
    // still a unit vector.
    EXPECT_EQ(one.DirectionAt(0.7f), glm::vec3(0, 0, 1));
    // Three equal points give a length of zero, which must not turn into a division by zero when t
    // is mapped to a distance.
    CatmullRomPath same({glm::vec3(1), glm::vec3(1), glm::vec3(1)}, false);
    EXPECT_EQ(same.Length(), 0.0f);
    EXPECT_EQ(same.PointAt(0.5f), glm::vec3(1));
    CatmullRomPath doubled({glm::vec3(0), glm::vec3(0), glm::vec3(10, 0, 0), glm::vec3(0)}, true,
                           0);  // resolution 0 counts as 1
    EXPECT_EQ(doubled.Waypoints().size(), 2u) << "a repeat and the closing copy of the first point count once";
    // What remains is a round trip from 0 to 10 and back, so half the length lies at the far
    // point.
    EXPECT_NEAR(doubled.PointAt(0.5f).x, 10.0f, 1e-3f);
    EXPECT_GT(doubled.DirectionAt(0.01f).x, 0.9f);
}

// A spawn point carried along a straight 10-unit path along +X.
struct Fixture {
    // The order of these members matters: the constructor creates spawnPoint from world and path
    // from spawnPoint, and members are initialised in the order they are declared.
    World world;
    Node& spawnPoint;
    PathAnimation& path;

    explicit Fixture(bool start = true)
        : spawnPoint(world.Root().CreateChild("spawnPoint")), path(spawnPoint.AddComponent<PathAnimation>()) {
        // Ten units in 2 s make 5 units a second, the speed behind the expected x values below.
        path.waypoints = {glm::vec3(0, 0, 0), glm::vec3(5, 0, 0), glm::vec3(10, 0, 0)};
        path.closed = false;
        path.durationSec = 2.0f;
        path.loops = 1;
        world.LoadScene();
        // This frame runs before Restart, so it does not count towards the time a test then
        // advances.
        world.RunFrame(kStep);
        if (start) path.Restart();
    }
    float X() const { return spawnPoint.Position().x; }
};

TEST(PathAnimation, TimeScaleTwoFinishesAPassInHalfTheTime) {
    struct Case {
        float timeScale;
        float xAfterOneSec;
        bool finished;
    };
    // After 1 s the 2 s pass is half done at scale 1 (x = 5) and complete at scale 2 (x = 10). At
    // scale 0 it never leaves the start and so never finishes.
    for (const Case& c : {Case{1.0f, 5.0f, false}, Case{2.0f, 10.0f, true}, Case{0.0f, 0.0f, false}}) {
        Fixture f;
        f.path.timeScale = c.timeScale;
        f.world.Advance(1.0);
        EXPECT_NEAR(f.X(), c.xAfterOneSec, 0.02f) << "timeScale " << c.timeScale;
        EXPECT_EQ(f.path.IsFinished(), c.finished) << "timeScale " << c.timeScale;
    }
}

TEST(PathAnimation, ChangingTheTimeScaleMidRunChangesTheSpeedFromThen) {
    Fixture f;
    // Set after Restart and still honoured: the speed is now 10 / 4 = 2.5 units a second.
    f.path.durationSec = 4.0f;
    f.world.Advance(1.0);
    EXPECT_NEAR(f.X(), 2.5f, 0.02f);
    f.path.timeScale = 0.5f;
    // Half speed is 1.25 units a second, so 2 s add 2.5. At scale 3 the next 0.5 s add 7.5 * 0.5 =
    // 3.75, which gives 8.75.
    f.world.Advance(2.0);
    EXPECT_NEAR(f.X(), 5.0f, 0.02f) << "no jump: the distance covered so far stays";
    f.path.timeScale = 3.0f;
    f.world.Advance(0.5);
    EXPECT_NEAR(f.X(), 8.75f, 0.02f);
}

TEST(PathAnimation, RestartGoesBackToTheBeginningAtOnce) {
    Fixture f;
    f.world.Advance(3.0);
    ASSERT_TRUE(f.path.IsFinished());
    EXPECT_NEAR(f.X(), 10.0f, 1e-4f) << "a finished path holds its end";
    f.path.Restart();  // the next enemy spawns here
    // No frame runs between Restart and this check, so Restart itself has to move the node.
    // Otherwise something spawned right away would appear at the old end.
    EXPECT_EQ(f.X(), 0.0f);
    EXPECT_TRUE(f.path.IsPlaying());
    f.world.Advance(0.5);
    EXPECT_NEAR(f.X(), 2.5f, 0.02f);

    f.path.Pause();
    f.world.Advance(0.5);
    EXPECT_NEAR(f.X(), 2.5f, 0.02f);
    f.path.Play();
    f.world.Advance(0.5);
    EXPECT_NEAR(f.X(), 5.0f, 0.02f) << "Play carries on from the pause";
}

TEST(PathAnimation, LoopsCountPassesAndMinusOneGoesOnForever) {
    Fixture f;
    f.path.loops = -1;
    f.path.closed = true;
    // The scene was loaded with an open path, so the curve is rebuilt after closed changes and
    // before the run starts again.
    f.path.Rebuild();
    f.path.Restart();
    // 100.5 s hold 50 whole passes of 2 s and 0.5 s of the next. ElapsedSec counts within the
    // current pass, not from the start of the run.
    f.world.Advance(2.0 * 50 + 0.5);
    EXPECT_TRUE(f.path.IsPlaying());
    EXPECT_EQ(f.path.CompletedLoops(), 50);
    EXPECT_NEAR(f.path.ElapsedSec(), 0.5f, 0.02f);

    f.path.loops = 3;
    // Restart also clears the count of passes, or the 50 from before would show in the check
    // below. Three passes last 6 s: still playing at 5.5 s, over at 6.1 s.
    f.path.Restart();
    f.world.Advance(5.5);
    EXPECT_TRUE(f.path.IsPlaying());
    f.world.Advance(0.6);
    EXPECT_FALSE(f.path.IsPlaying());
    EXPECT_EQ(f.path.CompletedLoops(), 3);
}

TEST(PathAnimation, OrientToPathFacesTheTravelDirectionWithWorldUpAsUp) {
    Fixture f;
    f.path.waypoints = {glm::vec3(0, 0, 0), glm::vec3(10, 0, 10), glm::vec3(20, 0, 0), glm::vec3(10, 0, -10)};
    f.path.closed = true;
    f.path.Rebuild();
    f.path.Restart();
    // Read after Restart has put the node at the start, so the first frame already has a real move
    // to normalise. The 100 frames stay inside one pass of 120.
    glm::vec3 last = f.spawnPoint.Position();
    for (int i = 0; i < 100; ++i) {
        f.world.RunFrame(kStep);
        const glm::vec3 now = f.spawnPoint.Position();
        const glm::vec3 travel = glm::normalize(now - last);
        last = now;
        EXPECT_GT(glm::dot(f.spawnPoint.Forward(), travel), 0.99f) << "frame " << i;
        EXPECT_GT(f.spawnPoint.Up().y, 0.999f) << "a level path keeps the node level";
    }
    f.path.orientToPath = false;
    // The exact comparison works because nothing writes the rotation once orientToPath is off,
    // although the node moves on.
    const glm::quat held = f.spawnPoint.Rotation();
    f.world.Advance(0.5);
    EXPECT_EQ(f.spawnPoint.Rotation(), held);
}

TEST(PathAnimation, WaypointsFollowTheParentInParentSpaceAndIgnoreItInWorldSpace) {
    for (PathAnimation::Space space : {PathAnimation::Space::Parent, PathAnimation::Space::World}) {
        World world;
        Node& carrier = world.Root().CreateChild("carrier");
        carrier.localPosition = glm::vec3(100, 0, 0);
        carrier.SetLocalEulerAngles(glm::vec3(0, 90, 0));  // its +X is the world's -Z
        Node& spawnPoint = carrier.CreateChild("spawnPoint");
        PathAnimation& path = spawnPoint.AddComponent<PathAnimation>();
        path.waypoints = {glm::vec3(0), glm::vec3(10, 0, 0)};
        path.closed = false;
        path.loops = 1;
        path.durationSec = 1.0f;
        path.space = space;
        path.autoPlay = true;
        world.LoadScene();
        world.Advance(0.5);
        const bool parent = space == PathAnimation::Space::Parent;
        SCOPED_TRACE(parent ? "parent" : "world");
        // Half the pass covers 5 units. In parent space the carrier's turn maps (5, 0, 0) to (0,
        // 0, -5), and its position adds 100 in x. In world space neither has any effect.
        const glm::vec3 expected = parent ? glm::vec3(100, 0, -5) : glm::vec3(5, 0, 0);
        EXPECT_LT(glm::length(spawnPoint.Position() - expected), 0.05f);
        const glm::vec3 heading = parent ? glm::vec3(0, 0, -1) : glm::vec3(1, 0, 0);
        EXPECT_GT(glm::dot(spawnPoint.Forward(), heading), 0.999f);
    }
}

TEST(PathAnimation, AutoPlayStartsOnFirstActivationAndADisabledPathHolds) {
    Fixture f(/*start=*/false);
    EXPECT_FALSE(f.path.IsPlaying());
    Fixture g(false);
    g.spawnPoint.SetActive(false);
    // autoPlay is set while the node is inactive, so it is the activation that starts the run. The
    // second activation further down must carry on at x = 2.5 instead of starting over.
    g.path.autoPlay = true;
    g.spawnPoint.SetActive(true);
    EXPECT_TRUE(g.path.IsPlaying());
    g.world.Advance(0.5);
    g.spawnPoint.SetActive(false);
    g.world.Advance(0.5);
    g.spawnPoint.SetActive(true);
    EXPECT_NEAR(g.X(), 2.5f, 0.02f) << "held while inactive, not restarted";
    g.world.Advance(0.5);
    EXPECT_NEAR(g.X(), 5.0f, 0.02f);
}

TEST(PathAnimation, RunsOnScaledTime) {
    Fixture f;
    f.world.Advance(0.5);
    // This is the world's own time scale, separate from the path's timeScale. At zero, the 5 s
    // that follow add no distance.
    f.world.time().SetTimeScale(0.0f);
    f.world.Advance(5.0);
    EXPECT_NEAR(f.X(), 2.5f, 0.02f);
}

TEST(PathTween, MovesANodeFromWhereItStandsThroughThePointsOnce) {
    World world;
    Node& aircraft = world.Root().CreateChild("aircraft");
    world.LoadScene();
    world.RunFrame(kStep);
    PathOptions options;
    options.durationSec = 2.0f;
    options.ease = Ease::Linear;
    Tween tween = PathTween(aircraft, {glm::vec3(10, 0, 10), glm::vec3(20, 0, 0)}, options);
    aircraft.localPosition = glm::vec3(-5, 0, 0);  // moved before the tween first runs: it starts from here
    world.RunFrame(kStep);
    EXPECT_LT(glm::length(aircraft.Position() - glm::vec3(-5, 0, 0)), 0.5f);
    float nearestToMiddle = 1e9f;
    glm::vec3 last = aircraft.Position();
    // One frame has run already and this loop adds 118, which makes 119 of the 120 frames in 2 s.
    // The tween is therefore still active after it.
    for (int frame = 2; frame < 120; ++frame) {  // 2 s of frames, the last one still to come
        world.RunFrame(kStep);
        // A frame covers about 0.27 units, so the closest frame can miss the middle point by
        // around half of that, and the limit of 0.2 leaves room for it.
        nearestToMiddle = std::min(nearestToMiddle, glm::length(aircraft.Position() - glm::vec3(10, 0, 10)));
        EXPECT_GT(glm::dot(aircraft.Forward(), glm::normalize(aircraft.Position() - last)), 0.99f)
            << "facing along the path";
        last = aircraft.Position();
    }
    EXPECT_LT(nearestToMiddle, 0.2f) << "through the middle point";
    EXPECT_TRUE(tween.IsActive());
    world.RunFrame(kStep);
    EXPECT_LT(glm::length(aircraft.Position() - glm::vec3(20, 0, 0)), 1e-4f) << "at the last point in durationSec";
    EXPECT_FALSE(tween.IsActive());
    // A finished tween must let go of the position, or the node would be pulled back to its last
    // point.
    aircraft.localPosition = glm::vec3(0);
    world.Advance(1.0);
    EXPECT_EQ(aircraft.Position(), glm::vec3(0)) << "once";
}

TEST(PathTween, EndsSilentlyWhenItsNodeIsDestroyed) {
    World world;
    Node& aircraft = world.Root().CreateChild("aircraft");
    world.LoadScene();
    Tween tween = PathTween(aircraft, {glm::vec3(10, 0, 0)}, PathOptions{});
    world.RunFrame(kStep);
    Node::Destroy(&aircraft);
    // Destruction takes effect at the end of a frame, so frames have to pass before the handle is
    // checked. The handle outlives the node it moved.
    world.Frames(3);
    EXPECT_FALSE(tween.IsActive());
    tween.Complete();  // a stale handle is harmless
}

}  // namespace
}  // namespace sky
