// Virtual cameras and the camera brain that moves the rendering camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/path_animation.h"
#include "platform/tween.h"
#include "platform/virtual_camera.h"
#include "platform/world.h"

namespace sky {
namespace {

// Builds a small world with one rendering camera and two shots, runs frames, and compares the
// camera's pose and lens with the shot that should be live. Tests steer the brain only by
// enabling, disabling, prioritizing or moving shots; nothing shows on the camera until the world
// runs a frame, so each change is followed by RunFrame or Advance before the checks.
constexpr float kStep = 1.0f / 60.0f;

// The angle of the shortest turn between two rotations. The absolute dot product makes q and -q
// count as the same rotation, and the cap at 1 keeps rounding from handing acos a value outside
// its range. A 90 degree yaw gives a dot of 0.7071, acos 45 degrees, doubled to 90.
float AngleDeg(const glm::quat& a, const glm::quat& b) {
    const float dot = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(dot));
}

// The menu shot and the battle shot, and the rendering camera with a brain.
struct Fixture {
    // The references below point into this world, and members are initialized in declaration
    // order, so it has to stay first.
    World world;
    Node& eye;
    Camera& camera;
    CameraBrain& brain;
    Node& menuNode;
    VirtualCamera& menu;
    Node& battleNode;
    VirtualCamera& battle;

    Fixture()
        : eye(world.Root().CreateChild("Main Camera")),
          camera(eye.AddComponent<Camera>()),
          brain(eye.AddComponent<CameraBrain>()),
          menuNode(world.Root().CreateChild("menuShot")),
          menu(menuNode.AddComponent<VirtualCamera>()),
          battleNode(world.Root().CreateChild("battleShot")),
          battle(battleNode.AddComponent<VirtualCamera>()) {
        menuNode.localPosition = glm::vec3(0, 2, -10);
        menu.fieldOfViewDeg = 60.0f;
        // The two shots differ by 40 in x, 90 degrees of yaw and 20 degrees of lens, which makes
        // half a blend easy to read: x 20, 45 degrees, lens 50.
        battleNode.localPosition = glm::vec3(40, 2, -10);
        battleNode.SetLocalEulerAngles(glm::vec3(0, 90, 0));
        battle.fieldOfViewDeg = 40.0f;
        // Disabled before the first frame, so the menu is the only candidate when the brain first
        // chooses.
        battle.SetEnabled(false);
        brain.blendSec = 1.0f;
        world.LoadScene();
        world.RunFrame(kStep);
    }

    // Only flips the two shots; the brain picks up the change in the next frame the caller runs.
    void CutToBattle() {
        menu.SetEnabled(false);
        battle.SetEnabled(true);
    }
};

TEST(CameraBrain, TheFirstShotIsACut) {
    Fixture f;
    EXPECT_EQ(f.brain.Live(), &f.menu);
    EXPECT_FALSE(f.brain.Blending());
    EXPECT_EQ(f.eye.Position(), f.menuNode.Position());
    EXPECT_EQ(f.camera.fieldOfViewDeg, 60.0f);
}

TEST(CameraBrain, PicksTheHighestPriorityThenTheMostRecentlyEnabled) {
    Fixture f;
    VirtualCamera& scope = f.world.Root().CreateChild("scopeShot").AddComponent<VirtualCamera>();
    struct Step {
        const char* what;
        std::function<void()> change;
        VirtualCamera* live;
    };
    // The steps build on each other, each starting from the state the one before left, so their
    // order matters. The first changes nothing because the scope shot was created, and so enabled,
    // after the menu.
    const Step steps[] = {
        {"a camera enabled later wins among equals", [] {}, &scope},
        {"re-enabling makes the menu the most recent",
         [&] {
             f.menu.SetEnabled(false);
             f.menu.SetEnabled(true);
         },
         &f.menu},
        {"a higher priority wins whenever it was enabled",
         [&] {
             f.battle.priority = 20;
             f.battle.SetEnabled(true);
         },
         &f.battle},
        {"enabling a lower one later changes nothing",
         [&] {
             scope.SetEnabled(false);
             scope.SetEnabled(true);
         },
         &f.battle},
        {"a camera on an inactive node does not count", [&] { f.battleNode.SetActive(false); }, &scope},
        {"a priority raised at run time counts at once", [&] { f.menu.priority = 11; }, &f.menu},
    };
    for (const Step& step : steps) {
        step.change();
        f.world.RunFrame(kStep);
        EXPECT_EQ(f.brain.Live(), step.live) << step.what;
    }
}

TEST(CameraBrain, ACutBlendsPoseAndLensWithEaseInOutAndLandsExactlyOnTheShot) {
    Fixture f;
    const glm::vec3 from = f.menuNode.Position();
    const glm::vec3 to = f.battleNode.Position();
    const glm::quat fromRotation = f.menuNode.Rotation();
    const glm::quat toRotation = f.battleNode.Rotation();
    f.CutToBattle();

    f.world.Advance(0.25);
    EXPECT_TRUE(f.brain.Blending());
    EXPECT_EQ(f.brain.Live(), &f.battle);
    // Both shots share y and z, so x alone measures progress. The expected share is 3t² - 2t³: at
    // t = 0.25 that is 0.1875 - 0.03125 = 0.15625, and at t = 0.75 it is 0.84375.
    const float quarter = (f.eye.Position().x - from.x) / (to.x - from.x);
    EXPECT_NEAR(quarter, 0.15625f, 1e-3f) << "eases in: a quarter of the time covers less than a quarter of the way";

    f.world.Advance(0.25);
    EXPECT_NEAR(f.eye.Position().x, (from.x + to.x) / 2, 1e-3f) << "half the time, half the way";
    EXPECT_NEAR(f.camera.fieldOfViewDeg, 50.0f, 1e-3f);
    EXPECT_NEAR(AngleDeg(f.eye.Rotation(), fromRotation), 45.0f, 0.05f);

    f.world.Advance(0.25);
    EXPECT_NEAR((f.eye.Position().x - from.x) / (to.x - from.x), 0.84375f, 1e-3f) << "and eases out";

    f.world.Advance(0.25);
    EXPECT_FALSE(f.brain.Blending());
    EXPECT_LT(glm::length(f.eye.Position() - to), 1e-5f);
    EXPECT_LT(AngleDeg(f.eye.Rotation(), toRotation), 0.05f);
    EXPECT_EQ(f.camera.fieldOfViewDeg, 40.0f);

    f.battleNode.localPosition += glm::vec3(0, 5, 0);  // the aircraft carrying the shot moves
    f.world.RunFrame(kStep);
    EXPECT_LT(glm::length(f.eye.Position() - f.battleNode.Position()), 1e-5f) << "followed every frame";
}

TEST(CameraBrain, FollowsALensTweenedWhileLiveAtOnce) {
    Fixture f;
    f.brain.blendSec = 0.0f;
    f.CutToBattle();
    f.world.RunFrame(kStep);
    // The tween lasts 0.3 s, about 18 frames, so the 25 frames below also cover some after its
    // end, where the lens must rest at 20.
    Tweens::To([&] { return f.battle.fieldOfViewDeg; }, [&](float v) { f.battle.fieldOfViewDeg = v; }, 20.0f, 0.3f);
    for (int frame = 0; frame < 25; ++frame) {
        f.world.RunFrame(kStep);
        // Exact equality holds only if the tween writes the shot's lens before the brain copies it
        // in the same frame.
        EXPECT_EQ(f.camera.fieldOfViewDeg, f.battle.fieldOfViewDeg) << "frame " << frame;
    }
    EXPECT_EQ(f.camera.fieldOfViewDeg, 20.0f);
}

TEST(CameraBrain, WithNoLiveCameraTheCameraStaysAndTheNextShotBlendsFromThere) {
    Fixture f;
    f.menu.SetEnabled(false);
    f.eye.localPosition = glm::vec3(7, 7, 7);  // a hand-placed camera
    f.world.Advance(1.0);
    EXPECT_EQ(f.brain.Live(), nullptr);
    EXPECT_EQ(f.eye.localPosition, glm::vec3(7, 7, 7));
    EXPECT_EQ(f.camera.fieldOfViewDeg, 60.0f);

    f.battle.SetEnabled(true);
    f.world.RunFrame(kStep);
    EXPECT_TRUE(f.brain.Blending());
    // One frame into a one second blend the eased share is about 0.0008, and the battle shot is
    // about 37 away, so the camera should have moved roughly 0.03.
    EXPECT_LT(glm::length(f.eye.Position() - glm::vec3(7, 7, 7)), 0.1f) << "no jump";
}

TEST(CameraBrain, CuttingBackMidBlendStartsFromWhereTheCameraIs) {
    Fixture f;
    f.CutToBattle();
    f.world.Advance(0.5);
    // Half way, at x 20. A blend restarted from the battle shot itself would jump about 20 units,
    // far over the 0.1 allowed below.
    const glm::vec3 midway = f.eye.Position();
    f.battle.SetEnabled(false);
    f.menu.SetEnabled(true);
    f.world.RunFrame(kStep);
    EXPECT_LT(glm::length(f.eye.Position() - midway), 0.1f);
    f.world.Advance(1.0);
    EXPECT_LT(glm::length(f.eye.Position() - f.menuNode.Position()), 1e-5f);
}

TEST(CameraBrain, ShotsMovedByPathsAndClipsThisFrameAreFollowedThisFrame) {
    Fixture f;
    f.brain.blendSec = 0.0f;
    // The battle shot rides on an aircraft that a path carries and a clip rocks.
    Node& aircraft = f.world.Root().CreateChild("aircraft");
    PathAnimation& route = aircraft.AddComponent<PathAnimation>();
    route.waypoints = {glm::vec3(0), glm::vec3(100, 0, 0)};
    route.closed = false;
    route.durationSec = 10.0f;
    route.orientToPath = false;
    Node& turret = aircraft.CreateChild("turret");
    AnimationLibrary library;
    Animation& rock = aircraft.AddComponent<Animation>();
    AnimationClip clip;
    clip.name = "Player_Idle_1";
    clip.lengthSec = 1.0f;
    clip.wrap = WrapMode::Loop;
    AnimationTrack track;
    track.path = "turret";
    track.keys = {{0.0f, glm::vec4(0)}, {1.0f, glm::vec4(0, 3, 0, 0)}};
    clip.tracks.push_back(track);
    // The component keeps the address of the library's clip, so the library has to stay alive
    // while the frames run.
    rock.clips = {&library.Add(clip)};
    VirtualCamera& gunner = turret.CreateChild("gunnerShot").AddComponent<VirtualCamera>();
    // Outranks the menu, so the choice does not depend on which shot was enabled last.
    gunner.priority = 50;
    route.Restart();
    rock.Play();
    for (int frame = 0; frame < 30; ++frame) {
        f.world.RunFrame(kStep);
        // The path covers 100 units in 10 s, about 0.17 a frame, so a camera trailing by one frame
        // would miss this tolerance.
        EXPECT_LT(glm::length(f.eye.Position() - gunner.node().Position()), 1e-4f) << "frame " << frame;
    }
    EXPECT_GT(f.eye.Position().x, 1.0f);
    EXPECT_GT(f.eye.Position().y, 1.0f);
}

TEST(CameraBrain, ALiveShotDestroyedOrABrainDisabledIsHandledSafely) {
    Fixture f;
    f.CutToBattle();
    f.world.Advance(0.3);
    // Destroyed during the blend, with the menu still disabled since the cut, so no candidate is
    // left.
    Node::Destroy(&f.battleNode);
    f.world.RunFrame(kStep);
    EXPECT_EQ(f.brain.Live(), nullptr) << "nothing else counts: the camera stays";
    f.menu.SetEnabled(true);
    f.world.RunFrame(kStep);
    EXPECT_EQ(f.brain.Live(), &f.menu);

    f.brain.SetEnabled(false);
    // Taken one frame after the menu came back, with its blend barely begun, so the check below
    // also shows that disabling the brain halts a blend under way.
    const glm::vec3 held = f.eye.Position();
    f.menuNode.localPosition += glm::vec3(10, 0, 0);
    f.world.Advance(0.5);
    EXPECT_EQ(f.eye.Position(), held) << "a disabled brain moves nothing";
}

}  // namespace
}  // namespace sky
