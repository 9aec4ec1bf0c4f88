// Physics with nothing switched on (the menus, pools at rest): no step runs,
// and waking a pool leaves every object out of the simulation, ready to take.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/world.h"

namespace sky {
namespace {

// Counts simulation steps, contacts and ray hits to show when the physics runs and which colliders
// it holds. Each test builds nodes and pools in a Scene, runs whole frames, then compares StepsRun
// with the number of frames or of changes made. Rays along +Z tell whether a collider is in the
// simulation and where, without needing a step. The pool tests register first, then wake, then
// take, since only a taken object should take part.
struct Scene {
    World world;
    // Built from world, so it has to stay declared after it. It is then also destroyed first,
    // while the world still exists.
    PhysicsWorld physics{world};
    Node& root() { return world.Root(); }
};

// Counts touches as they begin. A ball that stays on the floor adds one hit, not one for each
// step.
struct ContactCount : Component, CollisionListener {
    int hits = 0;
    void OnCollisionEnter(const Collision&) override { ++hits; }
};

std::unique_ptr<Node> MakeTarget() {
    auto node = std::make_unique<Node>("target");
    node->AddComponent<BoxCollider>().size = glm::vec3(1.0f);
    return node;
}

// Builds one pool object, which the caller owns. With its radius of 0.5 the ball rests with its
// centre half a unit above a surface.
std::unique_ptr<Node> MakeFallingBall() {
    auto node = std::make_unique<Node>("ball");
    node->AddComponent<Rigidbody>();
    node->AddComponent<SphereCollider>().radius = 0.5f;
    node->AddComponent<ContactCount>();
    return node;
}

// Returns -1 for a miss, a value no real hit can have, so tests can compare it exactly.
float RayDistance(const PhysicsWorld& physics, const glm::vec3& origin) {
    RaycastHit hit;
    return physics.Raycast(origin, glm::vec3(0, 0, 1), 100.0f, hit) ? hit.distance : -1.0f;
}

TEST(PhysicsAtRest, NoStepRunsWhileNothingIsSwitchedOnAndContactsStartAgainWhenSomethingIs) {
    Scene s;
    Node& floor = s.root().CreateChild("floor");
    floor.AddComponent<BoxCollider>().size = glm::vec3(10, 1, 10);
    auto& floorHits = floor.AddComponent<ContactCount>();
    Node& pool = s.root().CreateChild("balls");
    // Switched off before the scene loads, so the floor never enters the simulation in the first
    // 30 frames.
    floor.SetActive(false);
    s.world.LoadScene();
    s.world.pools().Register(1, pool, MakeFallingBall, 4);
    s.world.pools().WakeAll();
    s.world.Frames(30);
    EXPECT_EQ(s.physics.StepsRun(), 0u) << "a floor switched off and a pool at rest move nothing";

    floor.SetActive(true);
    Node* ball = s.world.pools().Take(1);
    ASSERT_NE(ball, nullptr);
    ball->localPosition = glm::vec3(0, 3, 0);
    s.world.Frames(120);
    // One step for each frame, including those after the ball has landed: a body that is switched
    // on keeps the steps running.
    EXPECT_EQ(s.physics.StepsRun(), 120u);
    EXPECT_EQ(ball->GetComponent<ContactCount>()->hits, 1) << "it fell onto the floor";
    EXPECT_EQ(floorHits.hits, 1);

    // Everything off for a while, then the same pair again: a new touch.
    s.world.pools().Return(1, *ball);
    floor.SetActive(false);
    // With the ball returned and the floor off, 30 frames leave the count at 120.
    s.world.Frames(30);
    EXPECT_EQ(s.physics.StepsRun(), 120u);
    floor.SetActive(true);
    ball = s.world.pools().Take(1);
    ASSERT_NE(ball, nullptr);
    ball->localPosition = glm::vec3(0, 3, 0);
    // The second fall has to start from rest like the first, whatever speed the ball had when it
    // was returned.
    ball->GetComponent<Rigidbody>()->SetVelocity(glm::vec3(0.0f));
    s.world.Frames(120);
    // The total covers both falls. If the old contact were still remembered, the second landing
    // would not count as a new one and this would stay at 1.
    EXPECT_EQ(floorHits.hits, 2) << "the touch before the rest is not remembered";
}

TEST(PhysicsAtRest, AWokenPoolIsOutOfTheSimulationAndItsObjectsCollideWhenTaken) {
    Scene s;
    Node& targets = s.root().CreateChild("targets");
    Node& balls = s.root().CreateChild("balls");
    Node& floor = s.root().CreateChild("floor");
    floor.localPosition = glm::vec3(20, 0, 0);
    floor.AddComponent<BoxCollider>().size = glm::vec3(4, 1, 4);
    s.world.LoadScene();
    s.world.pools().Register(2, targets, MakeTarget, 3);
    s.world.pools().Register(3, balls, MakeFallingBall, 3);
    // All three targets stand on the ray before the pool wakes, so any of them left in the
    // simulation would be hit.
    for (int i = 0; i < 3; ++i) targets.GetChild(i)->localPosition = glm::vec3(0, 0, 10);
    s.world.pools().WakeAll();
    EXPECT_EQ(s.physics.ColliderCount(), 1) << "only the floor";
    EXPECT_EQ(RayDistance(s.physics, glm::vec3(0.0f)), -1.0f) << "no woken target stands in the ray";

    Node* target = s.world.pools().Take(2);
    ASSERT_NE(target, nullptr);
    // No frame runs after Take, so taking the object has to place its collider by itself. The near
    // face of the box is at 10 - 0.5 = 9.5.
    EXPECT_NEAR(RayDistance(s.physics, glm::vec3(0.0f)), 9.5f, 1e-3f) << "in place at once when taken";
    Node* ball = s.world.pools().Take(3);
    ASSERT_NE(ball, nullptr);
    ball->localPosition = glm::vec3(20, 3, 0);
    s.world.Frames(120);
    EXPECT_EQ(ball->GetComponent<ContactCount>()->hits, 1);
    // The top of the floor is at 0.5 and the radius adds another 0.5.
    EXPECT_NEAR(ball->Position().y, 1.0f, 0.1f) << "resting on the floor";
}

TEST(PhysicsAtRest, CollidersThatStayPutRunNoStepAndAMoveOrASwitchStepsAgain) {
    // Colliders without a body (the menu's aircraft) touch nothing of each
    // other; while they stay put a step has nothing to do.
    Scene s;
    Node& wall = s.root().CreateChild("wall");
    wall.localPosition = glm::vec3(0, 0, 5);
    wall.AddComponent<BoxCollider>().size = glm::vec3(4, 4, 0.2f);
    Node& other = s.root().CreateChild("other");
    other.localPosition = glm::vec3(10, 0, 5);
    other.AddComponent<BoxCollider>().size = glm::vec3(1.0f);
    s.world.LoadScene();
    s.world.Frames(10);
    EXPECT_EQ(s.physics.StepsRun(), 1u) << "the first frame places them; the rest has nothing new";

    wall.localPosition = glm::vec3(0, 0, 8);
    // Five frames but a single step: the first one picks up the move and the other four find
    // nothing new. The near face of the wall is now at 8 - 0.1 = 7.9.
    s.world.Frames(5);
    EXPECT_EQ(s.physics.StepsRun(), 2u);
    EXPECT_NEAR(RayDistance(s.physics, glm::vec3(0.0f)), 7.9f, 1e-3f) << "the move reached the simulation";

    wall.localRotation = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    // The turn and the new size get a frame each, so each must cause its own step, from 2 to 4.
    s.world.Frames(1);
    wall.localScale = glm::vec3(2.0f);
    s.world.Frames(1);
    EXPECT_EQ(s.physics.StepsRun(), 4u) << "a turn and a new size are moves too";

    other.SetActive(false);
    s.world.Frames(1);
    other.SetActive(true);
    s.world.Frames(1);
    // No node changes here, yet the new layer rule can alter which pairs touch, so it needs a step
    // as well. Off, on and this change bring 4 to 7.
    s.physics.SetLayerCollision(0, 0, false);
    s.world.Frames(1);
    EXPECT_EQ(s.physics.StepsRun(), 7u) << "switching and a change of the layers step again";
    s.world.Frames(5);
    EXPECT_EQ(s.physics.StepsRun(), 7u);
}

TEST(PhysicsAtRest, HeldRefreshesApplyTheStateEachColliderEndsInWhenTheLastHoldIsReleased) {
    Scene s;
    Node& wall = s.root().CreateChild("wall");
    wall.localPosition = glm::vec3(0, 0, 5);
    wall.AddComponent<BoxCollider>().size = glm::vec3(4, 4, 0.2f);
    Node& blink = s.root().CreateChild("blink");
    blink.localPosition = glm::vec3(10, 0, 5);
    blink.AddComponent<BoxCollider>().size = glm::vec3(4, 4, 0.2f);
    Node& doomed = s.root().CreateChild("doomed");
    doomed.localPosition = glm::vec3(20, 0, 5);
    doomed.AddComponent<BoxCollider>().size = glm::vec3(4, 4, 0.2f);
    wall.SetActive(false);
    blink.SetActive(false);
    s.world.LoadScene();

    s.physics.HoldRefreshes();
    // Holds nest: two calls need two releases before any collider is refreshed.
    s.physics.HoldRefreshes();
    wall.SetActive(true);  // switched on and left on
    blink.SetActive(true);
    blink.SetActive(false);  // on and off again
    Node::Destroy(&doomed);  // switched off and gone before the release
    // The node is really gone after this frame, so the release must not touch a collider that was
    // waiting when its node was destroyed.
    s.world.Frames(1);       // which happens at the frame's end
    s.physics.ReleaseRefreshes();
    EXPECT_EQ(RayDistance(s.physics, glm::vec3(0.0f)), -1.0f) << "still held by the outer hold";

    s.physics.ReleaseRefreshes();
    s.physics.ReleaseRefreshes();  // one release too many changes nothing
    // The last release applies the final states without a frame: the wall is in, with its near
    // face at 5 - 0.1 = 4.9.
    EXPECT_NEAR(RayDistance(s.physics, glm::vec3(0.0f)), 4.9f, 1e-3f);
    // Each ray starts at the x of its own box, so blink and doomed are checked apart from the
    // wall.
    EXPECT_EQ(RayDistance(s.physics, glm::vec3(10, 0, 0)), -1.0f);
    EXPECT_EQ(RayDistance(s.physics, glm::vec3(20, 0, 0)), -1.0f);
    EXPECT_EQ(s.physics.ColliderCount(), 1);
    wall.localPosition = glm::vec3(0, 0, 8);
    s.world.Frames(1);
    EXPECT_NEAR(RayDistance(s.physics, glm::vec3(0.0f)), 7.9f, 1e-3f) << "it follows its node";
}

}  // namespace
}  // namespace sky
