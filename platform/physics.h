// Physics on Bullet: bodies, colliders, layers, contacts and ray casts.
//
// Provides:
//   Collider (BoxCollider, SphereCollider, CapsuleCollider): a shape on a
//     node. A collider without an enabled Rigidbody on its node is kinematic:
//     it follows its node's world pose and world scale at every physics step
//     (the parts of an aircraft that flies by code or animation), moving
//     evenly over the frame's substeps from where it stood at the end of the
//     last frame (a move of more than teleportDistance in one frame is a jump,
//     with nothing swept on the way).
//   Rigidbody: a dynamic body (mass, gravity, velocity, drag, forces, torque
//     impulses) that moves its node, made of the enabled colliders on its own
//     node; with isKinematic it follows its node instead. A body whose
//     collisionDetection is Continuous never passes through a collider in one
//     step: before each substep its path over the substep is swept against
//     the world (kinematic colliders moving over the same substep), and at
//     the first touch along it the body stops at the touching point, loses
//     the part of its velocity that goes into the surface (relative to the
//     collider it hit, which may be flying) and ends the substep against
//     that surface, and the contact is reported (a shell of 300 units per
//     second at 30 frames per second still hits a part 0.1 units thick).
//     Code that moves a dynamic body's node (a pooled shell put at the
//     muzzle) moves the body there at the next step; SyncFromNode does it at
//     once. A body that is disabled loses its velocity and pending forces.
//   Layers: the node's `layer` (0 to 31; any other value counts as 0) with a
//     symmetric collision matrix (SetLayerCollision); pairs of layers that do
//     not collide produce no contacts and no sweep hits, and ray casts take a
//     layer mask.
//   Contacts: components that implement CollisionListener and sit on a node
//     with a collider get OnCollisionEnter once per touching pair of
//     colliders, in the physics substep in which the two first touch, with
//     the other collider, its node and up to four contact points with their
//     normals (the normal points from the other object towards this one's).
//     A pair that stops touching and touches again reports again. A pair
//     needs a dynamic body on one side: two colliders that both follow their
//     nodes never touch. Both sides hear of the pair; a listener that is no
//     longer active and enabled when its turn comes is skipped. Inside the
//     callback a listener may deactivate, return to a pool or destroy nodes,
//     its own included, and enable or disable colliders and bodies.
//   Physics::Raycast: the first collider along a ray, with point, normal and
//     distance; triggers and disabled colliders are skipped. Colliders stand
//     where the last physics step put them (or, enabled since, at their
//     node's pose).
//
// Lifecycle: colliders and bodies join the simulation when their component is
// enabled on an active node and leave it when disabled or deactivated (a
// pooled object leaves the world when it returns to its pool); they come back
// at their node's current pose. Adding a Rigidbody at run time works, but to
// keep a running battle free of heap allocations, objects that may need a
// body later (falling wing pieces) carry a disabled Rigidbody from the start
// and enable it. Components, nodes, the world and the PhysicsWorld may be
// destroyed in any order. One PhysicsWorld per world; one that is created
// after the scene woke adopts the colliders already awake.
//
// Allocation: a collider's Bullet objects are made when it wakes, a body's
// when it is added; both stay in Bullet's world until destroyed, and leaving
// the simulation switches them off (collision filter and activation state)
// and parks them far below the world, out of the way of rays and sweeps.
// After a warm-up, enabling, disabling, stepping, sweeps, contact reports and
// ray casts allocate nothing. A body made of more than one collider is a
// compound, for which Bullet allocates when it first meets another object.
//
// Units: world units (metres), seconds, kilograms; gravity (0, -9.81, 0) by
// default. The world steps in the Physics phase of the frame with the frame's
// scaled step (a paused game, time scale 0, moves nothing and reports
// nothing), in equal substeps of at most maxSubstepSec, at most maxSubsteps
// of them (a longer frame takes longer substeps, so simulated time always
// equals game time).
//
// Threading: main loop only.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "platform/scene.h"
#include "platform/world.h"

namespace sky {

class Collider;
class Rigidbody;
class PhysicsWorld;

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr int kLayerCount = 32;
inline std::uint32_t LayerBit(int layer) { return 1u << static_cast<unsigned>(layer); }

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

struct Collision {
    Collider* collider = nullptr;    // the other object's collider
    Rigidbody* rigidbody = nullptr;  // the other object's body, null for a collider that follows its node alone
    Node* node = nullptr;            // the other collider's node
    int contactCount = 0;
    std::array<ContactPoint, 4> contacts{};
};

// Implemented by components that want to hear about contacts of the
// colliders on their node.
class CollisionListener {
public:
    virtual ~CollisionListener() = default;
    virtual void OnCollisionEnter(const Collision& collision) = 0;
};

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

class Collider : public Component {
public:
    Collider();
    ~Collider() override;
    glm::vec3 center{0.0f};  // offset of the shape in the node's space
    bool isTrigger = false;  // reports nothing, stops nothing and no ray

    // The Rigidbody on this collider's node (enabled or not), or null.
    Rigidbody* attachedRigidbody() const;

    // Internal to the physics layer.
    struct Handle;
    Handle* handle() const { return physicsHandle.get(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    friend class PhysicsWorld;
    friend class Rigidbody;
    std::unique_ptr<Handle> physicsHandle;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};  // full extents in the node's space (scaled by the node's world scale)
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;  // scaled by the largest axis of the node's world scale
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;  // total, caps included
    int direction = 1;    // 0 X, 1 Y, 2 Z
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };
enum class CollisionDetection { Discrete, Continuous };

// Force and Acceleration act over the next frame's physics step; Impulse and
// VelocityChange change the velocity at once. Forces on a kinematic body do
// nothing.
class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;
    float mass = 1.0f;          // kilograms, above 0
    float drag = 0.0f;          // per second: velocity falls as exp(-drag * t)
    float angularDrag = 0.05f;  // per second, likewise for the spin
    bool useGravity = true;
    bool isKinematic = false;
    CollisionDetection collisionDetection = CollisionDetection::Discrete;

    glm::vec3 Velocity() const;  // units per second
    void SetVelocity(const glm::vec3& velocity);
    glm::vec3 AngularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const glm::vec3& velocity);
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    // A torque in the body's own axes.
    void AddRelativeTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    // Moves the body with its node now (after code set the node's pose).
    void SyncFromNode();

    struct Handle;
    Handle* handle() const { return bodyHandle.get(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    friend class PhysicsWorld;
    friend class Collider;
    std::unique_ptr<Handle> bodyHandle;
};

struct PhysicsSettings {
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    float maxSubstepSec = 1.0f / 60.0f;
    int maxSubsteps = 8;
    // A kinematic collider that moves further than this in one frame jumps.
    float teleportDistance = 10.0f;
};

// The simulation of one world: registers itself for the world's Physics phase
// on construction and leaves it on destruction.
class PhysicsWorld : public FrameSystem {
public:
    explicit PhysicsWorld(World& world, PhysicsSettings settings = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The physics of a world, or of the current world (null when it has none).
    static PhysicsWorld* Of(World& world);
    static PhysicsWorld* Current();

    // Layers outside 0..31 are ignored with a diagnostic.
    void SetLayerCollision(int layerA, int layerB, bool collide);
    bool LayersCollide(int layerA, int layerB) const;

    // The first non-trigger collider on a layer in layerMask that the ray
    // from origin along direction (any length, not zero) meets within
    // maxDistance; false when none.
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 std::uint32_t layerMask = kAllLayers) const;

    void RunFrameStep(World& world) override;

    // While held (the calls nest), colliders and bodies switched on or off
    // are only noted; the last release applies the state each is in then,
    // once. Switching a whole pool on and straight off again (to wake it)
    // then costs no shape, filter or pair work. Steps belong outside a hold:
    // what was switched meanwhile keeps its old place in the simulation
    // until the release.
    void HoldRefreshes();
    void ReleaseRefreshes();

    const PhysicsSettings& settings() const;

    // Diagnostics for tests and benchmarks.
    int ColliderCount() const;  // colliders in the simulation now
    // Frames whose step ran (a frame with nothing switched on is skipped).
    std::uint64_t StepsRun() const;

    struct Impl;
    Impl& impl() { return *state; }

private:
    std::unique_ptr<Impl> state;
};

class Physics {
public:
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                        std::uint32_t layerMask = kAllLayers);
};

}  // namespace sky
