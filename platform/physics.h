// Physics on Bullet: bodies, colliders, layers, contacts and ray casts.
//
// Provides:
//   Collider (BoxCollider, SphereCollider, CapsuleCollider): a shape on a
//     node. A collider without a Rigidbody on its node is kinematic: it
//     follows its node's world pose at every physics step (the parts of an
//     aircraft that flies by code or animation).
//   Rigidbody: a dynamic body (mass, gravity, velocity, drag, torque
//     impulses) that moves its node, made of the colliders on its own node;
//     with isKinematic it follows its node instead. A body whose
//     collisionDetection is Continuous never passes through a collider in one
//     step: before each step its path over the step is swept against the
//     world, and a hit along it is reported at the point where it touches (a
//     shell of 300 units per second at 30 frames per second still hits a
//     part 0.1 units thick).
//   Layers: the node's `layer` (0 to 31) with a symmetric collision matrix
//     (SetLayerCollision); pairs of layers that do not collide produce no
//     contacts, and ray casts take a layer mask.
//   Contacts: components that implement CollisionListener and sit on a node
//     with a collider get OnCollisionEnter once per touching pair, in the
//     physics step of the frame the two first touch, with the other collider,
//     its node and up to four contact points with their normals (the normal
//     points from the other object towards this one's). A pair that stops
//     touching and touches again reports again.
//   Physics::Raycast: the first collider along a ray, with point, normal and
//     distance; triggers are skipped.
//
// Lifecycle: colliders and bodies join the simulation when their component is
// enabled on an active node and leave it when disabled or deactivated (a
// pooled object leaves the world when it returns to its pool). Adding a
// Rigidbody at run time works, but to keep a running battle free of heap
// allocations, objects that may need a body later (falling wing pieces) carry
// a disabled Rigidbody from the start and enable it.
//
// Allocation: Bullet's objects are made when a component wakes; after a
// warm-up, enabling, disabling, stepping, contact reports and ray casts
// allocate nothing.
//
// Units: world units (metres), seconds, kilograms; gravity (0, -9.81, 0) by
// default. The world steps in the Physics phase of the frame with the frame's
// scaled step (a paused game does not move), in substeps of at most
// maxSubstepSec.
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
inline std::uint32_t LayerBit(int layer) { return 1u << static_cast<unsigned>(layer); }

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

struct Collision {
    Collider* collider = nullptr;    // the other object's collider
    Rigidbody* rigidbody = nullptr;  // the other object's body, null for a kinematic collider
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
    ~Collider() override;
    glm::vec3 center{0.0f};  // offset of the shape in the node's space
    bool isTrigger = false;  // reports nothing and stops no ray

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
    float radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;  // total, caps included
    int direction = 1;    // 0 X, 1 Y, 2 Z
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };
enum class CollisionDetection { Discrete, Continuous };

class Rigidbody : public Component {
public:
    ~Rigidbody() override;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    CollisionDetection collisionDetection = CollisionDetection::Discrete;

    glm::vec3 Velocity() const;
    void SetVelocity(const glm::vec3& velocity);
    glm::vec3 AngularVelocity() const;  // radians per second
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
};

// The simulation of one world; created with the world's physics phase.
class PhysicsWorld : public FrameSystem {
public:
    explicit PhysicsWorld(World& world, PhysicsSettings settings = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The physics of the current world (null when it has none).
    static PhysicsWorld* Of(World& world);
    static PhysicsWorld* Current();

    void SetLayerCollision(int layerA, int layerB, bool collide);
    bool LayersCollide(int layerA, int layerB) const;

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 std::uint32_t layerMask = kAllLayers) const;

    void RunFrameStep(World& world) override;

    // Diagnostics for tests and benchmarks.
    int ColliderCount() const;  // colliders in the simulation now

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
