// Physics: membership, following nodes, contacts, continuous sweeps, layers,
// bodies, scaled time, allocation in a battle-like frame, destruction order.
#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/world.h"
#include "tests/common/allocation_counter.h"

// ---------------------------------------------------------------- allocation counter
//
// Every heap allocation of this test program goes through these replacements;
// counting is switched on only around the frames a test measures. Bullet
// allocates through its own hook, which is routed here too.

namespace sky {
namespace {

constexpr float kShellSpeed = 300.0f;
constexpr float kShellRadius = 0.05f;

// Records every contact its node hears of, with the frame and where its own
// node stood at that moment.
struct ContactLog : Component, CollisionListener {
    // The three vectors grow together, so index i in each of them describes the same contact. The
    // log sits on bodies and on plain colliders alike.
    std::vector<Collision> hits;
    std::vector<long long> frames;
    std::vector<glm::vec3> ownPositions;
    // Optional reaction of a test. It runs after the contact has been recorded, so it may switch
    // off, pool or destroy the node without losing the entry.
    std::function<void(ContactLog&, const Collision&)> onHit;

    void OnCollisionEnter(const Collision& collision) override {
        hits.push_back(collision);
        frames.push_back(Time::FrameCount());
        // Read during the callback, so it is the pose the simulation has given the node at that
        // moment and not the one at the end of the frame. The sweep test relies on this to see
        // where the shell stopped.
        ownPositions.push_back(node().Position());
        // An empty std::function throws when called, and most logs have none set.
        if (onHit) onHit(*this, collision);
    }
};

// Moves its node at a constant velocity in its update, as flight code does.
struct Mover : Component {
    glm::vec3 velocity{0.0f};
    // The velocity is in units per second of scaled game time and in the parent's space. The
    // node's own rotation does not turn it.
    void Update() override { node().localPosition += velocity * Time::DeltaTime(); }
};

// Makes a box without a body, so only code or its parent moves it. The size is given in full edge
// lengths: 0.2 thick at z = 5 puts the near face at 4.9. The parent owns the node; the reference
// is valid until that node is destroyed.
Node& MakeBox(Node& parent, const std::string& name, const glm::vec3& position, const glm::vec3& size, int layer = 0) {
    Node& node = parent.CreateChild(name);
    node.localPosition = position;
    node.layer = layer;
    node.AddComponent<BoxCollider>().size = size;
    return node;
}

// Makes a dynamic ball with gravity on and the default mass of 1. The body is added before its
// collider; the destruction cases further down cover both orders.
Node& MakeBall(Node& parent, const std::string& name, const glm::vec3& position, float radius, int layer = 0) {
    Node& node = parent.CreateChild(name);
    node.localPosition = position;
    node.layer = layer;
    node.AddComponent<Rigidbody>();
    node.AddComponent<SphereCollider>().radius = radius;
    return node;
}

// A shell: a small continuous sphere without gravity.
Node& MakeShell(Node& parent, const std::string& name, const glm::vec3& position, int layer = 0) {
    // The settings are written straight into the body's fields. Callers do this before the scene
    // is loaded, so the body enters the simulation with them.
    Node& node = MakeBall(parent, name, position, kShellRadius, layer);
    auto* body = node.GetComponent<Rigidbody>();
    body->useGravity = false;
    body->mass = 0.1f;
    body->collisionDetection = CollisionDetection::Continuous;
    return node;
}

// The order of the members matters. The simulation is built from the world, so the world must come
// first, and since members are destroyed in reverse order the simulation is gone before its world.
struct Scene {
    World world;
    PhysicsWorld physics{world};
    Node& root() { return world.Root(); }
};

// Compares the length of the difference, so the tolerance bounds the error of all three axes
// together and not of each one. The text names the value, because a failure inside this helper is
// reported at this line and not at the caller's.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what) {
    EXPECT_LT(glm::length(actual - expected), tolerance)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") against (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}

// ---------------------------------------------------------------- the simulation and its world

TEST(PhysicsWorld, RegistersForThePhysicsPhaseAndLeavesItWhenDestroyed) {
    World world;
    EXPECT_EQ(PhysicsWorld::Of(world), nullptr);
    // The ball exists before there is a simulation and wakes only with LoadScene further down,
    // when there is one to join.
    Node& ball = MakeBall(world.Root(), "ball", glm::vec3(0.0f), 0.5f);
    {
        PhysicsWorld physics(world);
        EXPECT_EQ(PhysicsWorld::Of(world), &physics);
        EXPECT_EQ(PhysicsWorld::Current(), &physics);
        {
            // The second simulation lives only inside this block. It has to log something and must
            // not replace the first, and its destruction must not unregister the first either: the
            // ball still has to fall after the block.
            LogCapture log;
            PhysicsWorld second(world);
            EXPECT_EQ(PhysicsWorld::Of(world), &physics) << "the first simulation stays the world's";
            EXPECT_FALSE(log.Lines().empty());
        }
        world.LoadScene();
        // Thirty frames of 1/60 s are half a second, a fall of about 0.5 * 9.81 * 0.25 = 1.2
        // units, so the limit of -0.5 leaves ample room.
        world.Frames(30);
        EXPECT_LT(ball.Position().y, -0.5f) << "stepped in the Physics phase";
    }
    EXPECT_EQ(PhysicsWorld::Of(world), nullptr);
    EXPECT_EQ(PhysicsWorld::Current(), nullptr);
    // Taken after the simulation is gone. The comparison below can be exact, because nothing is
    // left that writes the ball's pose.
    float y = ball.Position().y;
    world.Frames(10);  // a destroyed simulation is no longer called
    EXPECT_EQ(ball.Position().y, y);
}

// ---------------------------------------------------------------- membership and poses

TEST(Colliders, JoinWhenEnabledOnAnActiveNodeAndLeaveWhenDisabledOrDeactivated) {
    Scene s;
    Node& holder = s.root().CreateChild("holder");
    Node& wall = MakeBox(holder, "wall", glm::vec3(0, 0, 5), glm::vec3(4, 4, 0.2f));
    auto* box = wall.GetComponent<BoxCollider>();
    s.world.LoadScene();
    RaycastHit hit;
    // Gives the distance of the first hit along +Z or -1 for a miss, so one number tells both
    // whether the wall is in the simulation and where it stands.
    auto rayDistance = [&]() -> float {
        return s.physics.Raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), 100.0f, hit) ? hit.distance : -1.0f;
    };
    EXPECT_EQ(s.physics.ColliderCount(), 1);
    EXPECT_NEAR(rayDistance(), 4.9f, 1e-3f);

    // No frame runs between the switch and the checks below. Joining and leaving must take effect
    // in the call itself, for the count as well as for rays.
    box->SetEnabled(false);
    EXPECT_EQ(s.physics.ColliderCount(), 0);
    EXPECT_EQ(rayDistance(), -1.0f);
    box->SetEnabled(true);
    EXPECT_NEAR(rayDistance(), 4.9f, 1e-3f);

    holder.SetActive(false);
    EXPECT_EQ(s.physics.ColliderCount(), 0) << "a parent's deactivation takes it out";
    EXPECT_EQ(rayDistance(), -1.0f);
    // Moved while the wall is out of the simulation, and frames pass without its pose being
    // followed. On activation the collider must take the node's pose of that moment: 8 - 0.1 =
    // 7.9, with no frame in between.
    wall.localPosition = glm::vec3(0, 0, 8);
    s.world.Frames(3);
    holder.SetActive(true);
    EXPECT_EQ(s.physics.ColliderCount(), 1);
    EXPECT_NEAR(rayDistance(), 7.9f, 1e-3f) << "back at its node's current pose at once";
}

TEST(Colliders, LeaveTheSimulationWhileTheirPooledObjectIsInThePool) {
    Scene s;
    Node& container = s.root().CreateChild("targets");
    s.world.LoadScene();
    // Registering under key 3 fills the pool with two targets at once, as inactive children of the
    // container. Their colliders exist but must not count until a target is taken.
    s.world.pools().Register(
        3, container,
        [] {
            auto node = std::make_unique<Node>("target");
            node->AddComponent<BoxCollider>().size = glm::vec3(1.0f);
            return node;
        },
        2);
    EXPECT_EQ(s.physics.ColliderCount(), 0);
    RaycastHit hit;
    // Both children are placed, so it does not matter which of them the pool hands out first. The
    // collider then joins at z = 10 and its near face is at 9.5.
    container.GetChild(0)->localPosition = glm::vec3(0, 0, 10);
    container.GetChild(1)->localPosition = glm::vec3(0, 0, 10);
    Node* target = s.world.pools().Take(3);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(s.physics.ColliderCount(), 1);
    ASSERT_TRUE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), 100.0f, hit));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    EXPECT_EQ(&hit.collider->node(), target);

    target->localPosition = glm::vec3(0, 0, 20);  // moved by code after the take
    // A pose changed by code after joining reaches the simulation with the next step, so a frame
    // has to run before the ray can find the near face at 20 - 0.5 = 19.5.
    s.world.Frames(1);
    ASSERT_TRUE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), 100.0f, hit));
    EXPECT_NEAR(hit.distance, 19.5f, 1e-3f);

    s.world.pools().Return(3, *target);
    EXPECT_EQ(s.physics.ColliderCount(), 0);
    EXPECT_FALSE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), 100.0f, hit));
}

// One shape with one ray and the hit expected from it. All values are in world units, after the
// parent's turn and scale.
struct ShapeCase {
    const char* name;
    std::function<void(Node& parent)> build;  // builds the shape under a moving, turned and scaled parent
    glm::vec3 origin;
    glm::vec3 direction;
    float distance;
    glm::vec3 normal;
};

TEST(Colliders, FollowTheirNodesWorldPoseAndScaleAtEveryStep) {
    // The parent ends at (0, 3, 0), turned 90 degrees about Y (its X is world
    // -Z, its Z world +X) and scaled by 2.
    const std::vector<ShapeCase> cases = {
        {"box with an offset centre, seen along -X",
         [](Node& parent) {
             Node& part = parent.CreateChild("part");
             part.localPosition = glm::vec3(0, 0, 1);  // world (2, 3, 0)
             auto& box = part.AddComponent<BoxCollider>();
             box.size = glm::vec3(1.0f, 0.5f, 0.2f);  // world 2 along Z, 1 along Y, 0.4 along X
             box.center = glm::vec3(0.5f, 0, 0);      // world centre (2, 3, -1)
         },
         glm::vec3(10, 3, -1), glm::vec3(-1, 0, 0), 7.8f, glm::vec3(1, 0, 0)},
        {"the same box seen from above",
         [](Node& parent) {
             // The box is 2 long in world Z around z = -1, so it spans -2 to 0. The ray at z =
             // -1.8 strikes only its far end and misses if the centre's offset or the size is not
             // turned and scaled with the node. The top is at 3 + 0.5, hence 10 - 3.5 = 6.5.
             Node& part = parent.CreateChild("part");
             part.localPosition = glm::vec3(0, 0, 1);
             auto& box = part.AddComponent<BoxCollider>();
             box.size = glm::vec3(1.0f, 0.5f, 0.2f);
             box.center = glm::vec3(0.5f, 0, 0);
         },
         glm::vec3(2, 10, -1.8f), glm::vec3(0, -1, 0), 6.5f, glm::vec3(0, 1, 0)},
        {"sphere scaled by its largest axis",
         [](Node& parent) {
             // A sphere cannot be stretched, so the largest of the three world scales counts for
             // its radius: 0.5 * 3 = 1.5, although the ray comes along an axis scaled by 2. The
             // hit is at 10 - 1.5 = 8.5.
             Node& part = parent.CreateChild("ball");
             part.localScale = glm::vec3(1, 1.5f, 1);            // world scale (2, 3, 2)
             part.AddComponent<SphereCollider>().radius = 0.5f;  // world radius 1.5 at (0, 3, 0)
         },
         glm::vec3(10, 3, 0), glm::vec3(-1, 0, 0), 8.5f, glm::vec3(1, 0, 0)},
        {"capsule along its node's X",
         [](Node& parent) {
             Node& part = parent.CreateChild("capsule");
             auto& capsule = part.AddComponent<CapsuleCollider>();
             // Direction 0 picks the node's X axis. The height includes the round ends, so the tip
             // lies half the height from the centre: from z = 10 to the tip at 2 is 8.
             capsule.direction = 0;   // world Z
             capsule.radius = 0.25f;  // world 0.5
             capsule.height = 2.0f;   // world 4: tips at z = -2 and 2
         },
         glm::vec3(0, 3, 10), glm::vec3(0, 0, -1), 8.0f, glm::vec3(0, 0, 1)},
        {"capsule seen from the side",
         [](Node& parent) {
             // The straight part reaches from z = -1.5 to 1.5, the half height of 2 less the
             // radius of 0.5. The ray at z = 1 therefore meets the cylinder at its full radius: 10
             // - 0.5 = 9.5.
             Node& part = parent.CreateChild("capsule");
             auto& capsule = part.AddComponent<CapsuleCollider>();
             capsule.direction = 0;
             capsule.radius = 0.25f;
             capsule.height = 2.0f;
         },
         glm::vec3(10, 3, 1), glm::vec3(-1, 0, 0), 9.5f, glm::vec3(1, 0, 0)},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        Node& aircraft = s.root().CreateChild("aircraft");
        // The shapes first join far from the rays, unturned and unscaled, and one frame runs that
        // way. The ray can give the expected hit only if position, rotation and scale all followed
        // the later change.
        aircraft.localPosition = glm::vec3(0, -20, 0);
        c.build(aircraft);
        s.world.LoadScene();
        s.world.Frames(1);
        // Flown and turned by code; the colliders follow at the next step.
        aircraft.localPosition = glm::vec3(0, 3, 0);
        aircraft.SetLocalEulerAngles(glm::vec3(0, 90, 0));
        aircraft.localScale = glm::vec3(2.0f);
        s.world.Frames(1);
        RaycastHit hit;
        ASSERT_TRUE(s.physics.Raycast(c.origin, c.direction, 100.0f, hit));
        EXPECT_NEAR(hit.distance, c.distance, 0.02f);
        ExpectNear(hit.normal, c.normal, 0.02f, "normal");
    }
}

TEST(Rigidbody, ADynamicBodyMovesItsNodeAndAKinematicOneFollowsIt) {
    Scene s;
    Node& ball = MakeBall(s.root(), "ball", glm::vec3(0, 10, 0), 0.5f);
    Node& lift = MakeBox(s.root(), "lift", glm::vec3(5, 0, 0), glm::vec3(1.0f));
    auto& liftBody = lift.AddComponent<Rigidbody>();
    // Set before the scene is loaded, so the lift is kinematic from its first step and never gets
    // to fall.
    liftBody.isKinematic = true;
    s.world.LoadScene();
    s.world.Frames(30);
    EXPECT_LT(ball.Position().y, 9.0f) << "the body wrote its pose to its node";
    EXPECT_FLOAT_EQ(lift.Position().y, 0.0f) << "a kinematic body does not fall";

    // Code puts the ball elsewhere: the body jumps there and keeps its velocity.
    float fallSpeed = ball.GetComponent<Rigidbody>()->Velocity().y;
    ball.localPosition = glm::vec3(-5, 20, 0);
    s.world.Frames(1);
    EXPECT_NEAR(ball.Position().x, -5.0f, 1e-4f);
    // After half a second the ball falls at about 4.9 units per second, so one more frame takes it
    // at least 4.9 / 60 = 0.08 down, to about 19.92. Had the jump cleared its velocity, it would
    // have sunk by only about 0.003 and would fail here.
    EXPECT_LT(ball.Position().y, 20.0f + fallSpeed / 60.0f + 1e-3f);
    EXPECT_GT(ball.Position().y, 19.0f);

    lift.localPosition = glm::vec3(5, 4, 0);
    s.world.Frames(1);
    RaycastHit hit;
    ASSERT_TRUE(s.physics.Raycast(glm::vec3(5, 10, 0), glm::vec3(0, -1, 0), 100.0f, hit));
    // The lift's centre is at 4 and its half height is 0.5, so the ray from above meets its top at
    // 4.5.
    EXPECT_NEAR(hit.point.y, 4.5f, 1e-3f) << "the kinematic body follows its node";
    EXPECT_EQ(hit.collider, lift.GetComponent<BoxCollider>());
}

TEST(Rigidbody, AWingPieceCarriesADisabledBodyUntilItBreaksOffAndComesBackAtRest) {
    Scene s;
    Node& aircraft = s.root().CreateChild("aircraft");
    aircraft.localPosition = glm::vec3(0, 50, 0);
    aircraft.AddComponent<Mover>().velocity = glm::vec3(10, 0, 0);
    Node& wing = MakeBox(aircraft, "wing", glm::vec3(3, 0, 0), glm::vec3(2, 0.2f, 1));
    auto& body = wing.AddComponent<Rigidbody>();
    // Disabled before the scene wakes, so the wing starts as a plain collider that follows its
    // parent. While the body is enabled, the simulation moves the wing instead.
    body.SetEnabled(false);
    s.world.LoadScene();
    RaycastHit hit;
    // Looks straight down at the place where the wing belongs on the aircraft, wherever the
    // aircraft is by now. It is true only if the wing's own collider is the first thing there.
    auto wingUnderRay = [&] {
        glm::vec3 above = aircraft.Position() + glm::vec3(3, 10, 0);
        return s.physics.Raycast(above, glm::vec3(0, -1, 0), 20.0f, hit) &&
               hit.collider == wing.GetComponent<BoxCollider>();
    };
    // The aircraft flies 5 units in this half second while the wing reaches only 1 unit to either
    // side of its centre. A collider left at its starting place would be missed.
    s.world.Frames(30);
    EXPECT_TRUE(wingUnderRay()) << "a collider without an enabled body follows the flying aircraft";

    body.SetEnabled(true);
    s.world.Frames(30);
    EXPECT_LT(wing.Position().y, 50.0f - 1.0f) << "broken off, it falls";
    EXPECT_FALSE(wingUnderRay()) << "and stays behind the aircraft";

    body.SetEnabled(false);
    // The fall has written the body's pose into the node, so disabling the body is not enough to
    // put the wing back. Its local position and rotation must be restored too; glm takes w first,
    // so (1, 0, 0, 0) is no rotation.
    wing.localPosition = glm::vec3(3, 0, 0);
    wing.localRotation = glm::quat(1, 0, 0, 0);
    s.world.Frames(1);
    EXPECT_TRUE(wingUnderRay()) << "reset, it rides with the aircraft again";
    EXPECT_EQ(body.Velocity(), glm::vec3(0.0f));

    body.SetEnabled(true);
    glm::vec3 start = wing.Position();
    s.world.Frames(1);
    // From rest, one frame of gravity moves the wing about 0.003 units. The speed of its first
    // fall would carry it about 0.08 and the aircraft's own speed 0.17, so either of them left in
    // the body would break the limit of 0.01.
    EXPECT_LT(glm::length(wing.Position() - start), 0.01f) << "broken off again, it starts from rest where it is";
}

TEST(Rigidbody, ABodyOfSeveralCollidersTellsWhichOfThemTouchedOrWasHit) {
    Scene s;
    Node& floor = MakeBox(s.root(), "floor", glm::vec3(0.0f), glm::vec3(10, 1, 10));
    auto& floorLog = floor.AddComponent<ContactLog>();
    Node& dumbbell = s.root().CreateChild("dumbbell");
    dumbbell.localPosition = glm::vec3(0, 2, 0);
    dumbbell.AddComponent<Rigidbody>();
    // Two spheres on one node, set 1 unit to either side of it, form one body. Contacts and rays
    // still have to name the single sphere and not just the node.
    auto& left = dumbbell.AddComponent<SphereCollider>();
    left.radius = 0.3f;
    left.center = glm::vec3(-1, 0, 0);
    auto& right = dumbbell.AddComponent<SphereCollider>();
    right.radius = 0.3f;
    right.center = glm::vec3(1, 0, 0);
    auto& dumbbellLog = dumbbell.AddComponent<ContactLog>();
    // One collider off its node's origin: the node rests where the box's
    // bottom touches the floor.
    Node& crate = s.root().CreateChild("crate");
    crate.localPosition = glm::vec3(3, 2, 0);
    crate.AddComponent<Rigidbody>();
    crate.AddComponent<BoxCollider>().center = glm::vec3(0, 0.5f, 0);
    s.world.LoadScene();
    s.world.Frames(120);

    std::vector<Collider*> touched;
    // The crate lands on the same floor and is logged there as well, so the dumbbell's contacts
    // are picked out by node.
    for (const Collision& c : floorLog.hits)
        if (c.node == &dumbbell) touched.push_back(c.collider);
    ASSERT_EQ(touched.size(), 2u) << "each sphere is its own pair";
    EXPECT_NE(touched[0], touched[1]);
    for (const Collision& c : dumbbellLog.hits) EXPECT_EQ(c.node, &floor);
    // The floor's top is at 0.5 and the spheres have a radius of 0.3, so the node between them
    // comes to rest at 0.8.
    EXPECT_NEAR(dumbbell.Position().y, 0.8f, 0.02f);

    RaycastHit hit;
    ASSERT_TRUE(s.physics.Raycast(dumbbell.Position() + glm::vec3(1, 5, 0), glm::vec3(0, -1, 0), 10.0f, hit));
    EXPECT_EQ(hit.collider, &right);
    ASSERT_TRUE(s.physics.Raycast(dumbbell.Position() + glm::vec3(-1, 5, 0), glm::vec3(0, -1, 0), 10.0f, hit));
    EXPECT_EQ(hit.collider, &left);

    // The box is moved up by half its default size of 1, which puts its bottom at the node's
    // origin. The node must rest at the floor's top, 0.5; a simulation that mistook the box's
    // centre for the node would give 1.0.
    EXPECT_NEAR(crate.Position().y, 0.5f, 0.02f);
    EXPECT_NEAR(crate.Position().x, 3.0f, 0.02f);
}

// ---------------------------------------------------------------- contacts

TEST(Contacts, ReportOncePerTouchToBothSidesAndAgainAfterSeparating) {
    Scene s;
    Node& floor = MakeBox(s.root(), "floor", glm::vec3(0.0f), glm::vec3(10, 1, 10));
    auto& floorLog = floor.AddComponent<ContactLog>();
    Node& ball = MakeBall(s.root(), "ball", glm::vec3(0, 3, 0), 0.5f);
    auto& ballLog = ball.AddComponent<ContactLog>();
    s.world.LoadScene();
    // The ball falls 2 units until it touches, which takes about 0.64 s or 38 frames. The rest of
    // the two seconds it lies on the floor, and that must not add a second hit.
    s.world.Frames(120);
    ASSERT_EQ(ballLog.hits.size(), 1u);
    ASSERT_EQ(floorLog.hits.size(), 1u);
    EXPECT_EQ(ballLog.frames[0], floorLog.frames[0]);

    const Collision& seenByBall = ballLog.hits[0];
    EXPECT_EQ(seenByBall.collider, floor.GetComponent<BoxCollider>());
    EXPECT_EQ(seenByBall.node, &floor);
    // Each side is told about the other one. The floor has no body, so the ball gets null here and
    // a listener must check before it uses the body; the floor in turn gets the ball's body.
    EXPECT_EQ(seenByBall.rigidbody, nullptr);
    ASSERT_GE(seenByBall.contactCount, 1);
    ExpectNear(seenByBall.contacts[0].normal, glm::vec3(0, 1, 0), 0.01f, "normal towards the ball");
    EXPECT_NEAR(seenByBall.contacts[0].point.y, 0.5f, 0.05f);

    const Collision& seenByFloor = floorLog.hits[0];
    EXPECT_EQ(seenByFloor.collider, ball.GetComponent<SphereCollider>());
    EXPECT_EQ(seenByFloor.rigidbody, ball.GetComponent<Rigidbody>());
    // The same contact with the normal reversed: each listener gets a normal that points towards
    // itself.
    ExpectNear(seenByFloor.contacts[0].normal, glm::vec3(0, -1, 0), 0.01f, "normal towards the floor");

    s.world.Frames(60);
    EXPECT_EQ(ballLog.hits.size(), 1u) << "resting on the floor is one touch";

    ball.localPosition = glm::vec3(0, 3, 0);
    // Moving the node keeps the body's velocity, so it is cleared to make the second drop start
    // from rest like the first. The lift itself ends the touch.
    ball.GetComponent<Rigidbody>()->SetVelocity(glm::vec3(0.0f));
    s.world.Frames(120);
    EXPECT_EQ(ballLog.hits.size(), 2u) << "lifted and dropped, it touches again";
    EXPECT_EQ(floorLog.hits.size(), 2u);
}

TEST(Contacts, ListenersMayReturnShellsToThePoolAndSwitchOffOrDestroyWhatTheyHit) {
    Scene s;
    Node& shells = s.root().CreateChild("shells");
    int fragileHits = 0;
    int backstopHits = 0;
    // Two fragile parts that go dark when first hit, one that destroys
    // itself, and a wall behind them all.
    for (int i = 0; i < 2; ++i) {
        // The parts are 0.8 wide around x = -0.5 and 0.5, which leaves a gap from -0.1 to 0.1. The
        // middle shell, 0.05 in radius, flies through it to the backstop while its neighbours hit
        // the parts. Later volleys at this height find both parts dark and reach the backstop as
        // well.
        Node& part = MakeBox(s.root(), "fragile", glm::vec3(i == 0 ? -0.5f : 0.5f, 0, 20), glm::vec3(0.8f, 2, 0.2f));
        part.AddComponent<ContactLog>().onHit = [&fragileHits](ContactLog& log, const Collision&) {
            ++fragileHits;
            log.node().SetActive(false);
        };
    }
    // Covers y from 2 to 4 and x from -1 to 1, so all three shells of a volley at y = 3 strike it
    // together. The node must survive those callbacks, although each of them asks for its
    // destruction.
    Node& doomed = MakeBox(s.root(), "doomed", glm::vec3(0, 3, 20), glm::vec3(2, 2, 0.2f));
    doomed.AddComponent<ContactLog>().onHit = [](ContactLog& log, const Collision&) { Node::Destroy(&log.node()); };
    // Once the node is gone the plain reference above must not be used. The NodeRef then reads as
    // false, which is what the check at the end asks.
    NodeRef doomedRef = doomed.Ref();
    Node& backstop = MakeBox(s.root(), "backstop", glm::vec3(0, 0, 40), glm::vec3(20, 20, 1));
    backstop.AddComponent<ContactLog>().onHit = [&backstopHits](ContactLog&, const Collision&) { ++backstopHits; };
    s.world.LoadScene();

    int shellHits = 0;
    s.world.pools().Register(
        1, shells,
        [&shellHits] {
            auto node = std::make_unique<Node>("shell");
            auto& body = node->AddComponent<Rigidbody>();
            body.useGravity = false;
            body.mass = 0.1f;
            body.collisionDetection = CollisionDetection::Continuous;
            node->AddComponent<SphereCollider>().radius = kShellRadius;
            node->AddComponent<ContactLog>().onHit = [&shellHits](ContactLog& log, const Collision&) {
                ++shellHits;
                // Returning the shell switches it off in the middle of the contact report. The
                // simulation has to cope with its colliders leaving while it is still going
                // through the contacts of that step.
                log.world().pools().Return(log.node());
            };
            return node;
        },
        16);

    // Volleys of three shells abreast, all hitting in the same substep.
    int fired = 0;
    for (int volley = 0; volley < 6; ++volley) {
        for (float x : {-0.5f, 0.5f, 0.0f}) {
            Node* shell = s.world.pools().Take(1);
            ASSERT_NE(shell, nullptr);
            // Even volleys fly at the height of the fragile parts and odd ones at that of the
            // doomed box. The volleys from the third on meet only the backstop, whose 20 by 20
            // face covers both heights.
            shell->localPosition = glm::vec3(x, volley % 2 == 0 ? 0.0f : 3.0f, 0);
            shell->GetComponent<Rigidbody>()->SetVelocity(glm::vec3(0, 0, kShellSpeed));
            ++fired;
        }
        // Twelve frames carry a shell 60 units, well past the backstop at 40. Each volley has
        // therefore hit and gone back before the next one is taken.
        s.world.Frames(12);
    }
    s.world.Frames(30);
    EXPECT_EQ(s.world.pools().InUse(1), 0) << "every shell hit something and went back";
    EXPECT_EQ(shellHits, fired);
    EXPECT_EQ(fragileHits, 2) << "a part switched off hears nothing more";
    EXPECT_FALSE(doomedRef) << "destroyed at the end of the frame of its hit";
    EXPECT_GT(backstopHits, 0);
}

// ---------------------------------------------------------------- continuous sweeps

struct SweepCase {
    const char* name;
    float framesPerSec;
    // In units per second.
    glm::vec3 plateVelocity;  // the plate is moved by code
};

TEST(ContinuousBodies, HitAThinMovingPlateInTheFrameTheyCrossIt) {
    const std::vector<SweepCase> cases = {
        {"still plate at 60 fps", 60.0f, glm::vec3(0.0f)},
        {"still plate at 30 fps", 30.0f, glm::vec3(0.0f)},
        {"plate crossing sideways at 60 fps", 60.0f, glm::vec3(0, 20, 0)},
        {"plate crossing sideways at 30 fps", 30.0f, glm::vec3(0, 20, 0)},
        {"plate flying at the shell at 60 fps", 60.0f, glm::vec3(-30, 0, 0)},
        {"plate flying at the shell at 30 fps", 30.0f, glm::vec3(-30, 0, 0)},
        {"plate flying away at 30 fps", 30.0f, glm::vec3(40, 10, 0)},
    };
    const float faceStart = 12.3f;  // the plate's near face at time 0
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        Node& shell = MakeShell(s.root(), "shell", glm::vec3(0.0f));
        auto& shellLog = shell.AddComponent<ContactLog>();
        // The position is the centre, so half the thickness of 0.1 is added to the near face.
        // Starting at y = -0.4, the 2 units high plate still covers the shell's path at y = 0
        // while it climbs at 20 units per second.
        glm::vec3 plateStart(faceStart + 0.05f, -0.4f, 0.0f);
        Node& plate = MakeBox(s.root(), "plate", plateStart, glm::vec3(0.1f, 2.0f, 2.0f));
        plate.AddComponent<Mover>().velocity = c.plateVelocity;
        auto& plateLog = plate.AddComponent<ContactLog>();
        s.world.LoadScene();
        shell.GetComponent<Rigidbody>()->SetVelocity(glm::vec3(kShellSpeed, 0, 0));

        // The shell's front meets the face at t = (face - r) / (closing speed).
        float stepSec = 1.0f / c.framesPerSec;
        float hitSec = (faceStart - kShellRadius) / (kShellSpeed - c.plateVelocity.x);
        float framesToHit = hitSec / stepSec;
        // The first frame counts as 1. For the still plate, 12.25 / 300 = 0.0408 s is 2.45 frames
        // at 60 fps, so the hit belongs to frame 3; at 30 fps it is 1.225 frames and so frame 2.
        auto expectedFrame = static_cast<long long>(std::ceil(framesToHit));
        // Close to a frame boundary a small rounding error could move the hit into the
        // neighbouring frame. These checks guard the numbers of the table, so a case added later
        // cannot turn unstable unnoticed.
        ASSERT_GT(framesToHit - std::floor(framesToHit), 0.1f) << "the crossing is well inside a frame";
        ASSERT_LT(framesToHit - std::floor(framesToHit), 0.9f);
        float faceAtHit = faceStart + c.plateVelocity.x * hitSec;
        // At the end of the substep of the hit the shell rides on the face.
        float substepSec = stepSec / std::ceil(stepSec * 60.0f - 1e-3f);
        // With the plate coming at 30 units per second the hit is at 12.25 / 330 = 0.0371 s, or
        // 2.23 substeps, so its substep ends at 3 / 60 = 0.05 s. The face has moved to 12.3 - 1.5
        // = 10.8 by then, and the shell's centre should be 0.05 before it.
        float substepEndSec = (std::floor(hitSec / substepSec) + 1.0f) * substepSec;
        float faceAtSubstepEnd = faceStart + c.plateVelocity.x * substepEndSec;

        // The four further frames give the shell time to slip through or to report a second hit;
        // neither may happen.
        s.world.Frames(static_cast<int>(expectedFrame) + 4, stepSec);
        ASSERT_EQ(shellLog.hits.size(), 1u);
        EXPECT_EQ(shellLog.frames[0], expectedFrame);
        ASSERT_EQ(plateLog.hits.size(), 1u);
        EXPECT_EQ(plateLog.frames[0], expectedFrame);

        const Collision& hit = shellLog.hits[0];
        EXPECT_EQ(hit.node, &plate);
        ASSERT_EQ(hit.contactCount, 1);
        // The contact point belongs to the moment of the hit, while the shell's own position
        // checked below belongs to the end of the substep. With a moving plate the two differ, so
        // each has its own expected value.
        EXPECT_NEAR(hit.contacts[0].point.x, faceAtHit, 0.01f) << "a point on the plate's face";
        EXPECT_NEAR(hit.contacts[0].point.y, 0.0f, 0.01f);
        ExpectNear(hit.contacts[0].normal, glm::vec3(-1, 0, 0), 0.01f, "normal facing the shell");
        EXPECT_NEAR(shellLog.ownPositions[0].x, faceAtSubstepEnd - kShellRadius, 0.01f) << "stopped where it touches";
        ExpectNear(plateLog.hits[0].contacts[0].normal, glm::vec3(1, 0, 0), 0.01f, "normal facing the plate");
        EXPECT_LT(shell.Position().x, plate.Position().x) << "it never passes through";
    }
}

// ---------------------------------------------------------------- layers and rays

TEST(Layers, LayersThatDoNotCollideNeitherTouchNorSweepIntoEachOther) {
    constexpr int kPlayerShell = 8;
    constexpr int kPlayerAircraft = 9;
    constexpr int kEnemy = 10;
    Scene s;
    s.physics.SetLayerCollision(kPlayerShell, kPlayerAircraft, false);
    EXPECT_FALSE(s.physics.LayersCollide(kPlayerAircraft, kPlayerShell)) << "the matrix is symmetric";
    EXPECT_TRUE(s.physics.LayersCollide(kPlayerShell, kEnemy));

    // Stands right in the shell's way to the enemy. The sweep must pass through it without
    // stopping or reporting, and only then hit the box at x = 20.
    Node& own = MakeBox(s.root(), "own", glm::vec3(2, 0, 0), glm::vec3(0.2f, 3, 3), kPlayerAircraft);
    auto& ownLog = own.AddComponent<ContactLog>();
    Node& enemy = MakeBox(s.root(), "enemy", glm::vec3(20, 0, 0), glm::vec3(0.2f, 3, 3), kEnemy);
    auto& enemyLog = enemy.AddComponent<ContactLog>();
    Node& shell = MakeShell(s.root(), "shell", glm::vec3(0.0f), kPlayerShell);
    auto& shellLog = shell.AddComponent<ContactLog>();
    // A slow shell that falls onto the player's aircraft: no contact either.
    Node& dropped = MakeBall(s.root(), "dropped", glm::vec3(-10, 2, 0), 0.3f, kPlayerShell);
    Node& deck = MakeBox(s.root(), "deck", glm::vec3(-10, 0, 0), glm::vec3(4, 1, 4), kPlayerAircraft);
    auto& deckLog = deck.AddComponent<ContactLog>();
    s.world.LoadScene();
    shell.GetComponent<Rigidbody>()->SetVelocity(glm::vec3(kShellSpeed, 0, 0));
    s.world.Frames(60);

    EXPECT_TRUE(ownLog.hits.empty());
    EXPECT_TRUE(deckLog.hits.empty());
    // In one second the ball falls about 4.9 units, from 2 to about -2.9, and the deck's top at
    // 0.5 does not hold it.
    EXPECT_LT(dropped.Position().y, -2.0f) << "fell through the deck";
    ASSERT_EQ(shellLog.hits.size(), 1u);
    EXPECT_EQ(shellLog.hits[0].node, &enemy);
    EXPECT_EQ(enemyLog.hits.size(), 1u);

    // Switched back on, the deck catches a ball again.
    s.physics.SetLayerCollision(kPlayerAircraft, kPlayerShell, true);
    dropped.localPosition = glm::vec3(-10, 2, 0);
    // After a second of falling it moves at nearly 10 units per second, and placing the node does
    // not change that. Cleared, it drops from rest and settles at 0.5 + 0.3 = 0.8.
    dropped.GetComponent<Rigidbody>()->SetVelocity(glm::vec3(0.0f));
    s.world.Frames(60);
    EXPECT_EQ(deckLog.hits.size(), 1u);
    EXPECT_NEAR(dropped.Position().y, 0.8f, 0.05f);

    LogCapture log;
    // A layer outside the matrix must be refused with one message that names it, and asking about
    // it afterwards gives false.
    s.physics.SetLayerCollision(40, 1, false);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("40"), std::string::npos);
    EXPECT_FALSE(s.physics.LayersCollide(40, 1));
}

TEST(Raycast, ReturnsTheFirstHitAlongTheRayOnTheMaskedLayersSkippingTriggers) {
    Scene s;
    Node& near = MakeBox(s.root(), "near", glm::vec3(5, 0, 0), glm::vec3(1.0f), 3);
    Node& trigger = MakeBox(s.root(), "trigger", glm::vec3(10, 0, 0), glm::vec3(1.0f), 4);
    // The trigger shares layer 4 with the box behind it. The mask lets both through, so only this
    // flag can make the ray skip it.
    trigger.GetComponent<BoxCollider>()->isTrigger = true;
    Node& far = MakeBox(s.root(), "far", glm::vec3(15, 0, 0), glm::vec3(1.0f), 4);
    Node& ball = MakeBall(s.root(), "ball", glm::vec3(25, 0, 0), 1.0f, 5);
    ball.GetComponent<Rigidbody>()->useGravity = false;
    s.world.LoadScene();
    s.world.Frames(1);

    RaycastHit hit;
    // The direction has length 2, yet the distance comes back as 4.5 in world units and not as
    // 2.25 multiples of the direction.
    ASSERT_TRUE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(2, 0, 0), 100.0f, hit)) << "any length of direction";
    EXPECT_EQ(hit.collider, near.GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    ExpectNear(hit.point, glm::vec3(4.5f, 0, 0), 1e-3f, "point");
    ExpectNear(hit.normal, glm::vec3(-1, 0, 0), 1e-3f, "normal");

    // The static form names no simulation, as game code uses it. Masking out layer 3 removes the
    // nearest box, and past the trigger the next face is at 15 - 0.5 = 14.5.
    ASSERT_TRUE(Physics::Raycast(glm::vec3(0.0f), glm::vec3(1, 0, 0), 100.0f, hit, kAllLayers & ~LayerBit(3)));
    EXPECT_EQ(hit.collider, far.GetComponent<BoxCollider>()) << "past the masked layer and the trigger";
    EXPECT_NEAR(hit.distance, 14.5f, 1e-3f);

    ASSERT_TRUE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(1, 0, 0), 100.0f, hit, LayerBit(5)));
    EXPECT_EQ(hit.collider, ball.GetComponent<SphereCollider>()) << "a body's collider";
    EXPECT_NEAR(hit.distance, 24.0f, 1e-3f);

    EXPECT_FALSE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(1, 0, 0), 3.0f, hit)) << "too short";
    // A zero direction cannot be normalised; it has to count as a miss and not produce invalid
    // numbers.
    EXPECT_FALSE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(0.0f), 100.0f, hit)) << "no direction";
    EXPECT_FALSE(s.physics.Raycast(glm::vec3(0.0f), glm::vec3(1, 0, 0), 100.0f, hit, 0u));
    EXPECT_FALSE(s.physics.Raycast(glm::vec3(0, 5, 0), glm::vec3(1, 0, 0), 100.0f, hit)) << "beside everything";
}

// ---------------------------------------------------------------- bodies

TEST(Rigidbody, FallsUnderGravityFromRestAndFloatsWithoutIt) {
    Scene s;
    Node& falling = MakeBall(s.root(), "falling", glm::vec3(0.0f), 0.5f);
    Node& floating = MakeBall(s.root(), "floating", glm::vec3(10, 0, 0), 0.5f);
    floating.GetComponent<Rigidbody>()->useGravity = false;
    s.world.LoadScene();
    s.world.Advance(1.0);
    // The exact fall is 0.5 * 9.81 * 1 = 4.905. Stepping in finite pieces deviates from it a
    // little, which the 5 percent allow for.
    EXPECT_NEAR(falling.Position().y, -4.905f, 4.905f * 0.05f);
    EXPECT_NEAR(falling.GetComponent<Rigidbody>()->Velocity().y, -9.81f, 9.81f * 0.05f);
    EXPECT_FLOAT_EQ(floating.Position().y, 0.0f);
}

TEST(Rigidbody, ARelativeTorqueImpulseSpinsItAboutItsOwnAxis) {
    Scene s;
    Node& piece = MakeBall(s.root(), "piece", glm::vec3(0.0f), 0.5f);  // inertia 0.4 m r^2 = 0.1
    piece.SetLocalEulerAngles(glm::vec3(0, 90, 0));                    // its X is world -Z
    auto* body = piece.GetComponent<Rigidbody>();
    body->useGravity = false;
    // With no angular drag the spin stays at 10 rad/s, so the angle after six frames can be worked
    // out exactly.
    body->angularDrag = 0.0f;
    s.world.LoadScene();
    body->AddRelativeTorque(glm::vec3(1, 0, 0), ForceMode::Impulse);
    // The impulse of 1 over the inertia of 0.1 gives 10 rad/s. It is read before any frame runs,
    // so an impulse must show in the velocity at once, already turned into world space.
    ExpectNear(body->AngularVelocity(), glm::vec3(0, 0, -10), 1e-3f, "spin about the body's X");
    s.world.Frames(6);  // 0.1 s at 10 rad/s: one radian about world -Z
    ExpectNear(piece.Right(), glm::vec3(0, 0, -1), 1e-3f, "the spin axis stays put");
    ExpectNear(piece.Up(), glm::vec3(std::sin(1.0f), std::cos(1.0f), 0), 0.01f, "up turns about it");
}

TEST(Rigidbody, VelocityRoundTripsForcesActOverTheNextFrameAndDragDecays) {
    Scene s;
    Node& plain = MakeBall(s.root(), "plain", glm::vec3(0.0f), 0.5f);
    Node& dragged = MakeBall(s.root(), "dragged", glm::vec3(0, 10, 0), 0.5f);
    auto* plainBody = plain.GetComponent<Rigidbody>();
    auto* draggedBody = dragged.GetComponent<Rigidbody>();
    plainBody->useGravity = false;
    plainBody->mass = 2.0f;
    draggedBody->useGravity = false;
    draggedBody->drag = 1.0f;
    s.world.LoadScene();

    plainBody->SetVelocity(glm::vec3(3, 4, 5));
    EXPECT_EQ(plainBody->Velocity(), glm::vec3(3, 4, 5));
    plainBody->SetAngularVelocity(glm::vec3(0, 1, 0));
    EXPECT_EQ(plainBody->AngularVelocity(), glm::vec3(0, 1, 0));
    plainBody->SetAngularVelocity(glm::vec3(0.0f));

    plainBody->SetVelocity(glm::vec3(0.0f));
    // The acceleration of 60 over 1/60 s adds 1 unit per second along X. The impulse below adds 2
    // / 2 = 1 along Y without a frame, so the two axes tell the two modes apart.
    plainBody->AddForce(glm::vec3(120, 0, 0));  // 60 units/s^2 on 2 kg, for one frame of 1/60 s
    plainBody->AddForce(glm::vec3(0, 2, 0), ForceMode::Impulse);
    EXPECT_NEAR(plainBody->Velocity().y, 1.0f, 1e-5f) << "an impulse acts at once";
    s.world.Frames(1);
    EXPECT_NEAR(plainBody->Velocity().x, 1.0f, 1e-3f);
    // Another frame without a new call. If the force were kept, the speed would rise to 2.
    s.world.Frames(1);
    EXPECT_NEAR(plainBody->Velocity().x, 1.0f, 1e-3f) << "a force lasts one frame";

    draggedBody->SetVelocity(glm::vec3(10, 0, 0));
    s.world.Advance(1.0);
    // A drag of 1 per second leaves e^-1 of the speed after one second, so about 3.68 of 10.
    EXPECT_NEAR(draggedBody->Velocity().x, 10.0f * std::exp(-1.0f), 10.0f * std::exp(-1.0f) * 0.05f);
}

// ---------------------------------------------------------------- scaled time

TEST(PhysicsWorld, StepsWithTheScaledFrameStepAndAPausedGameMovesNothing) {
    Scene s;
    Node& ball = MakeBall(s.root(), "ball", glm::vec3(0.0f), 0.5f);
    Node& shell = MakeShell(s.root(), "shell", glm::vec3(0, 20, 0));
    Node& plate = MakeBox(s.root(), "plate", glm::vec3(2, 20, 0), glm::vec3(0.1f, 2, 2));
    auto& plateLog = plate.AddComponent<ContactLog>();
    s.world.LoadScene();
    shell.GetComponent<Rigidbody>()->SetVelocity(glm::vec3(kShellSpeed, 0, 0));

    s.world.time().SetTimeScale(0.0f);
    // A full second of real time passes with a scale of zero. The comparisons are exact, since
    // even one tiny step would move the ball or send the shell into the plate 2 units away.
    s.world.Advance(1.0);
    EXPECT_EQ(ball.Position(), glm::vec3(0.0f));
    EXPECT_EQ(shell.Position(), glm::vec3(0, 20, 0));
    EXPECT_TRUE(plateLog.hits.empty());

    // The shell still has the velocity it was given before the pause, and now reaches the plate.
    // The ball falls for 0.5 s of game time: 0.5 * 9.81 * 0.25 = 1.23.
    s.world.time().SetTimeScale(0.5f);
    s.world.Advance(1.0);  // half a second of game time
    EXPECT_NEAR(ball.Position().y, -0.5f * 9.81f * 0.25f, 0.5f * 9.81f * 0.25f * 0.05f);
    EXPECT_EQ(plateLog.hits.size(), 1u);
}

// ---------------------------------------------------------------- allocation

// Flies in a circle by code.
struct Circler : Component {
    glm::vec3 centre{0.0f};
    float radius = 30.0f;
    float angularSpeed = 0.5f;
    float angle = 0.0f;
    void Update() override {
        angle += angularSpeed * Time::DeltaTime();
        node().localPosition = centre + glm::vec3(radius * std::cos(angle), 0.0f, radius * std::sin(angle));
        // Angles are kept in radians and handed over in degrees, 57.29578 to the radian. Yaw
        // changes with the angle and the roll stays at 20, so the parts get a new rotation every
        // frame as well as a new position.
        node().SetLocalEulerAngles(glm::vec3(0, -angle * 57.29578f, 20));
    }
};

// Only counts. A ContactLog would grow its vectors on each hit and spoil the measurement of
// allocations.
struct PartHits : Component, CollisionListener {
    int hits = 0;
    void OnCollisionEnter(const Collision&) override { ++hits; }
};

// A shell returns to its pool when it hits something or has flown 0.5 s.
struct Shell : Component, CollisionListener {
    float ageSec = 0.0f;
    // Points to a counter owned by the battle. It is used without a check, so it must be set
    // before the shell can hit anything.
    int* hits = nullptr;
    // Pooled shells are used again and again. Without this reset the flight times would add up,
    // and a shell would soon go back right after being fired.
    void OnEnable() override { ageSec = 0.0f; }
    void Update() override {
        ageSec += Time::DeltaTime();
        // This bounds the shells in flight: a missed one is back after about 30 frames, having
        // flown some 150 units.
        if (ageSec > 0.5f) world().pools().Return(node());
    }
    void OnCollisionEnter(const Collision&) override {
        ++*hits;
        world().pools().Return(node());
    }
};

// Enemies decide their shots with one ray cast a frame.
struct Gunner : Component {
    const Node* target = nullptr;
    int* rayHits = nullptr;
    void Update() override {
        RaycastHit hit;
        glm::vec3 from = node().Position();
        // The direction is not normalised, as Raycast accepts any length; the reach is the
        // separate 200. Layer 9 is the player's in Battle, so the gunner's own aircraft cannot
        // block the ray. The target must be set before the first update.
        if (Physics::Raycast(from, target->Position() - from, 200.0f, hit, LayerBit(9))) ++*rayHits;
    }
};

struct Battle {
    static constexpr int kShellPool = 7;
    static constexpr int kPlayerShell = 8;
    static constexpr int kPlayer = 9;
    static constexpr int kEnemy = 10;

    World world;
    PhysicsWorld physics{world};
    std::vector<Node*> aircraft;
    Node* player = nullptr;
    Node* wing = nullptr;
    Rigidbody* wingBody = nullptr;
    // The shells and gunners hold pointers to these counters and the pool's factory holds the
    // battle itself. A Battle must therefore stay where it was built and not be copied or moved.
    int shellHits = 0;
    int rayHits = 0;
    int fired = 0;
    int wingBreaks = 0;
    long long frame = 0;

    Battle() {
        physics.SetLayerCollision(kPlayerShell, kPlayer, false);
        // Both shells of a frame start at the same point, so with this pair switched on they would
        // hit each other at once.
        physics.SetLayerCollision(kPlayerShell, kPlayerShell, false);
        player = &MakeBox(world.Root(), "player", glm::vec3(0.0f), glm::vec3(4, 1, 6), kPlayer);
        for (int i = 0; i < 8; ++i) {
            Node& plane = world.Root().CreateChild("enemy");
            // The layer belongs to each node, so MakeBox is given it again for every part below.
            plane.layer = kEnemy;
            auto& circler = plane.AddComponent<Circler>();
            circler.centre = glm::vec3(0, 10.0f + 2.0f * static_cast<float>(i), 0);
            // Every aircraft gets its own height, radius and starting angle, so they spread out
            // and do not fly through one another in step.
            circler.radius = 25.0f + static_cast<float>(i);
            circler.angle = 0.8f * static_cast<float>(i);
            auto& gunner = plane.AddComponent<Gunner>();
            gunner.target = player;
            gunner.rayHits = &rayHits;
            MakeBox(plane, "fuselage", glm::vec3(0.0f), glm::vec3(1, 1, 6), kEnemy).AddComponent<PartHits>();
            MakeBox(plane, "leftWing", glm::vec3(-3, 0, 0), glm::vec3(5, 0.2f, 1.5f), kEnemy).AddComponent<PartHits>();
            MakeBox(plane, "rightWing", glm::vec3(3, 0, 0), glm::vec3(5, 0.2f, 1.5f), kEnemy).AddComponent<PartHits>();
            MakeBox(plane, "tail", glm::vec3(0, 0.5f, -3), glm::vec3(2, 1, 0.5f), kEnemy).AddComponent<PartHits>();
            MakeBox(plane, "cockpit", glm::vec3(0, 0.6f, 1.5f), glm::vec3(0.8f, 0.5f, 1), kEnemy)
                .AddComponent<PartHits>();
            aircraft.push_back(&plane);
        }
        wing = aircraft[0]->Find("leftWing");
        wingBody = &wing->AddComponent<Rigidbody>();
        // Switched off before the scene is loaded, so the wing rides with its aircraft until the
        // first break.
        wingBody->SetEnabled(false);
        Node& shells = world.Root().CreateChild("shells");
        world.LoadScene();
        world.pools().Register(
            kShellPool, shells,
            [this] {
                auto node = std::make_unique<Node>("shell");
                node->layer = kPlayerShell;
                auto& body = node->AddComponent<Rigidbody>();
                body.useGravity = false;
                body.mass = 0.1f;
                body.collisionDetection = CollisionDetection::Continuous;
                node->AddComponent<SphereCollider>().radius = kShellRadius;
                node->AddComponent<Shell>().hits = &shellHits;
                return node;
            },
            80);
        // Every pooled shell wakes once before the battle starts.
        std::vector<Node*> taken;
        // All shells are taken before any is returned. Returning each one straight away could hand
        // out the same shell again and leave others unwoken, and their first wake-up would then
        // fall into the measured frames.
        while (world.pools().InUse(kShellPool) < world.pools().Size(kShellPool))
            taken.push_back(world.pools().Take(kShellPool));
        for (Node* shell : taken) world.pools().Return(kShellPool, *shell);
    }

    // Fires two shells at enemies, breaks the wing off now and then and
    // resets it, and runs the frame.
    void Frame() {
        ++frame;
        for (int i = 0; i < 2; ++i) {
            // Consecutive frames step through the eight aircraft: frame 1 aims at numbers 1 and 2,
            // frame 7 at 7 and 0.
            Node* target = aircraft[static_cast<size_t>((frame + i) % static_cast<long long>(aircraft.size()))];
            // Used without a check for null. Two shells a frame, each back after about 30 frames
            // at the latest, keep some 62 in use, below the 80 in the pool. Firing faster or
            // flying longer needs a larger pool.
            Node* shell = world.pools().Take(kShellPool);
            shell->localPosition = glm::vec3(0, 1, 0);
            // Aims at the place where the aircraft is now, without leading it. The position set
            // just before is the start of the line, so it must come first.
            glm::vec3 aim = glm::normalize(target->Position() - shell->localPosition);
            // The speed has to be set for every shot, since a pooled shell comes back from an
            // earlier flight.
            shell->GetComponent<Rigidbody>()->SetVelocity(aim * kShellSpeed);
            ++fired;
        }
        // The wing is loose for 20 frames and attached for the next 20: broken off at frame 40,
        // put back at 60, broken off again at 80. Joining and leaving as a body thus happen inside
        // the measured frames too.
        if (frame % 40 == 0) {
            wingBody->SetEnabled(true);
            ++wingBreaks;
        } else if (frame % 40 == 20) {
            wingBody->SetEnabled(false);
            wing->localPosition = glm::vec3(-3, 0, 0);
            wing->localRotation = glm::quat(1, 0, 0, 0);
        }
        world.RunFrame(1.0f / 60.0f);
    }
};

TEST(PhysicsWorld, ABattleFrameAllocatesNothingAfterWarmUp) {
    {
        test::AllocationCounter counter;
        // Calls the allocation function directly, because a plain new expression with its delete
        // may be optimised away. With Bullet's allocation that makes exactly two; without this
        // check a counter that sees nothing would pass the test.
        void* probe = ::operator new(16);
        ::operator delete(probe);
        void* bulletProbe = btAlignedAlloc(64, 16);
        btAlignedFree(bulletProbe);
        ASSERT_EQ(counter.Stop(), 2) << "the counter sees allocations, Bullet's too";
    }
    Battle battle;
    // Lets containers and caches grow to the size they need. It covers five breaks of the wing and
    // many rounds of hits, so the measured frames should bring nothing new.
    for (int i = 0; i < 200; ++i) battle.Frame();
    int hitsBefore = battle.shellHits;
    int raysBefore = battle.rayHits;
    int breaksBefore = battle.wingBreaks;
    test::AllocationCounter counter;
    for (int i = 0; i < 200; ++i) battle.Frame();
    // Stopped before the checks, which may allocate themselves.
    long allocations = counter.Stop();
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(battle.shellHits - hitsBefore, 20) << "shells hit parts while counted";
    EXPECT_GT(battle.rayHits - raysBefore, 100);
    // Zero allocations would mean little if nothing happened, so these checks prove the load. The
    // measured frames are 201 to 400, with breaks at 240, 280, 320, 360 and 400.
    EXPECT_GE(battle.wingBreaks - breaksBefore, 4);
    // Eight aircraft with five parts each and the player make 41; shells in flight come on top.
    EXPECT_GE(battle.physics.ColliderCount(), 41);
}

// ---------------------------------------------------------------- destruction order

struct TeardownCase {
    const char* name;
    std::function<void()> run;
};

TEST(PhysicsWorld, SurvivesDestructionInAnyOrder) {
    // Each scene has bodies resting on and shells flying at kinematic parts.
    auto build = [](World& world) {
        MakeBox(world.Root(), "floor", glm::vec3(0.0f), glm::vec3(10, 1, 10)).AddComponent<ContactLog>();
        Node& bodyFirst = world.Root().CreateChild("bodyFirst");
        bodyFirst.localPosition = glm::vec3(0, 1, 0);
        // Body before collider here, colliders before the body in the next node. Both orders of
        // joining and of being torn down are covered in every case.
        bodyFirst.AddComponent<Rigidbody>();
        bodyFirst.AddComponent<BoxCollider>();
        Node& colliderFirst = world.Root().CreateChild("colliderFirst");
        colliderFirst.localPosition = glm::vec3(2, 1, 0);
        colliderFirst.AddComponent<SphereCollider>();
        // A second collider on the same node, so the teardown also meets a body made of several
        // shapes.
        colliderFirst.AddComponent<CapsuleCollider>();
        colliderFirst.AddComponent<Rigidbody>();
        MakeShell(world.Root(), "shell", glm::vec3(-20, 0, 0)).AddComponent<ContactLog>();
    };
    const std::vector<TeardownCase> cases = {
        {"the simulation first",
         [&] {
             World world;
             auto physics = std::make_unique<PhysicsWorld>(world);
             build(world);
             world.LoadScene();
             world.Frames(30);
             physics.reset();
             world.Frames(5);
             // With the simulation gone, the nodes and components live on. Switching them off must
             // not reach for the simulation they once belonged to.
             world.Root().Find("bodyFirst")->SetActive(false);
             world.Root().Find("colliderFirst")->GetComponent<Rigidbody>()->SetEnabled(false);
             world.Frames(5);
         }},
        {"the world first",
         [&] {
             // Declared outside the block, so it outlives the world it was built from. It must
             // hold nothing of that world afterwards and must be destroyed without touching it.
             std::unique_ptr<PhysicsWorld> physics;
             {
                 World world;
                 physics = std::make_unique<PhysicsWorld>(world);
                 build(world);
                 world.LoadScene();
                 world.Frames(30);
             }
             EXPECT_EQ(physics->ColliderCount(), 0);
             // The new world may be placed at the same address as the destroyed one. A simulation
             // still registered under that address would wrongly be found here.
             World next;
             EXPECT_EQ(PhysicsWorld::Of(next), nullptr) << "a new world is not the old one";
             physics.reset();
         }},
        {"nodes destroyed while touching",
         [&] {
             World world;
             PhysicsWorld physics(world);
             build(world);
             world.LoadScene();
             world.Frames(30);
             Node::Destroy(world.Root().Find("bodyFirst"));
             Node::Destroy(world.Root().Find("colliderFirst"));
             // The floor goes while the other bodies rest on it, so pairs that are touching lose
             // one or both sides. Of the five colliders only the shell's remains.
             Node::Destroy(world.Root().Find("floor"));
             world.Frames(30);
             EXPECT_EQ(physics.ColliderCount(), 1);
         }},
        {"a scene that never woke",
         [&] {
             World world;
             PhysicsWorld physics(world);
             // LoadScene is not called, so nothing has joined when simulation and world are
             // destroyed. The case passes by getting to its end.
             build(world);
         }},
        {"a simulation made after the scene woke",
         [&] {
             World world;
             build(world);
             world.LoadScene();
             PhysicsWorld physics(world);
             // The colliders woke with no simulation to join, so the constructor must gather them
             // itself. They are counted before any frame: floor, box, sphere, capsule and shell.
             EXPECT_EQ(physics.ColliderCount(), 5);
             world.Frames(30);
             RaycastHit hit;
             EXPECT_TRUE(physics.Raycast(glm::vec3(0, 10, 0), glm::vec3(0, -1, 0), 20.0f, hit));
         }},
        {"a body added and removed at run time",
         [&] {
             World world;
             PhysicsWorld physics(world);
             build(world);
             world.LoadScene();
             Node& late = world.Root().CreateChild("late");
             late.localPosition = glm::vec3(0, 5, 0);
             late.AddComponent<BoxCollider>();
             world.Frames(2);
             // For two frames the box is a collider without a body and hangs in the air. The new
             // body must take over the collider already in the simulation, and only then does the
             // box fall.
             late.AddComponent<Rigidbody>();
             world.Frames(30);
             EXPECT_LT(late.Position().y, 5.0f) << "the late body falls";
             Node::Destroy(&late);
             // Destruction takes effect with the frame, so these frames run the removal and one
             // step after it.
             world.Frames(2);
         }},
    };
    for (const TeardownCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

}  // namespace
}  // namespace sky
