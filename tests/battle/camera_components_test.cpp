// The small camera components and the texture scroll.
#include <gtest/gtest.h>

#include "battle/fly_camera_follow.h"
#include "battle/gyro_mover.h"
#include "battle/wint_back_move.h"
#include "platform/device.h"
#include "platform/render_data.h"
#include "platform/world.h"

namespace sky {
namespace {

constexpr float kStep = 1.0f / 60.0f;

TEST(CameraComponents, AFollowerMovesAtMostItsSpeedAndReachesACloseTargetExactly) {
    World world;
    Node& target = world.Root().CreateChild("target");
    Node& camera = world.Root().CreateChild("camera");
    auto& follow = camera.AddComponent<FlyCamera_Follow>();
    // At 10 units a second one frame covers 10/60, a sixth of a unit. The starting frame moves the
    // camera too, so two frames give 2/6, about 0.333.
    follow.targetPos = &target;
    follow.movSpeed = 10.0f;
    follow.rotSpeed = 1.0f;
    target.localPosition = {5.0f, 0.0f, 0.0f};
    world.LoadScene();
    world.RunFrame(kStep);  // first frame: starts
    world.RunFrame(kStep);
    EXPECT_NEAR(camera.Position().x, 2.0f / 6.0f, 1e-5f) << "two frames of at most a sixth of a unit";
    // A gap of 0.1 is less than one frame's sixth of a unit, so the step has to be cut to the gap.
    // That is why the positions can be compared for exact equality.
    target.localPosition = {camera.Position().x + 0.1f, 0.0f, 0.0f};
    world.RunFrame(kStep);
    EXPECT_EQ(camera.Position(), target.Position()) << "no overshoot";
}

TEST(CameraComponents, AFollowersRotationFactorIsNotClampedAndOvershoots) {
    World world;
    Node& target = world.Root().CreateChild("target");
    Node& camera = world.Root().CreateChild("camera");
    auto& follow = camera.AddComponent<FlyCamera_Follow>();
    follow.targetPos = &target;
    // With a factor of 2, a normalised linear blend from rest towards 20 degrees ends near 39.4
    // degrees. A factor clamped to 1 would stop at 20, so the bounds of 30 and 45 tell the two
    // apart.
    follow.rotSpeed = 120.0f;  // factor 2 at 60 frames per second
    target.SetLocalEulerAngles({0.0f, 20.0f, 0.0f});
    world.LoadScene();
    world.RunFrame(kStep);  // one step from rest: 2 x 20 degrees, renormalised
    const float yaw = EulerFromQuat(camera.Rotation()).y;
    EXPECT_GT(yaw, 30.0f) << "past the target's 20 degrees";
    EXPECT_LT(yaw, 45.0f);
}

TEST(CameraComponents, TheGyroOrbitWaitsThreeSecondsAndNeedsAGyroscope) {
    for (bool hasGyro : {true, false}) {
        SCOPED_TRACE(hasGyro);
        // The device's values are global: they are reset before each round so the rounds do not
        // mix, and once more at the end so that no later test inherits them.
        Device::ResetToSystem();
        Device::SetHasGyroscope(hasGyro);
        Device::SetGyroRotationRate(glm::vec3(0.0f, 1.0f, 0.0f));  // 1 rad/s about the device's y
        World world;
        Node& pivot = world.Root().CreateChild("pivot");
        Node& camera = world.Root().CreateChild("camera");
        camera.localPosition = {10.0f, 0.0f, 0.0f};
        auto& mover = world.Root().CreateChild("mover").AddComponent<GyroMover>();
        mover.cam = &camera;
        mover.pl = &pivot;
        world.LoadScene();
        // One frame short of the wait. The next second crosses it, leaving close to a full second
        // of orbiting.
        world.Advance(3.0 - kStep);
        EXPECT_EQ(camera.Position(), glm::vec3(10.0f, 0.0f, 0.0f));
        world.Advance(1.0);
        if (hasGyro) {
            EXPECT_NEAR(glm::length(camera.Position()), 10.0f, 1e-3f) << "around the pivot";
            // About one second at 30 degrees per second.
            const float turned =
                glm::degrees(std::acos(glm::dot(glm::normalize(camera.Position()), glm::vec3(1, 0, 0))));
            // At 30 degrees a second a frame turns half a degree, so the tolerance allows about
            // three frames around the end of the wait. The angle has no sign, so the direction of
            // the orbit is not checked.
            EXPECT_NEAR(turned, 30.0f, 1.5f);
        } else {
            EXPECT_EQ(camera.Position(), glm::vec3(10.0f, 0.0f, 0.0f));
        }
    }
    Device::ResetToSystem();
}

TEST(CameraComponents, TheTextureScrollsOneWidthASecond) {
    World world;
    Node& mesh = world.Root().CreateChild("mesh");
    auto& renderer = mesh.AddComponent<MeshRenderer>();
    mesh.AddComponent<WintBackMove>();
    world.LoadScene();
    // 150 frames are 2.5 s at 60 frames a second. The offset reads 2.5 and not 0.5, so it grows on
    // and is not wrapped at 1.
    world.Frames(150);
    EXPECT_NEAR(renderer.material.mainTextureOffset.x, 2.5f, 1e-3f);
    EXPECT_EQ(renderer.material.mainTextureOffset.y, 0.0f);
}

}  // namespace
}  // namespace sky
