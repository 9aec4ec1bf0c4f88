#pragma once

// The state behind the physics components and the simulation: the Bullet
// objects, the handles that tie them to colliders and bodies, and the
// simulation's own record. Only the physics sources include this.

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

#include "platform/physics.h"

namespace sky::physics_detail {

// What a Bullet object's user pointer refers to.
constexpr int kColliderObject = 1;
constexpr int kBodyObject = 2;

// Shapes never shrink below this (a node scaled to zero keeps a valid shape).
constexpr float kMinExtent = 1e-4f;
// Boxes keep their margin inside their extents; a thin box gets a thinner one
// so that its faces stay where its size says.
constexpr float kMaxBoxMargin = 0.01f;
// A continuous body that moves less than this in a substep is left to the
// discrete contact pass.
constexpr float kMinSweepDistance = 1e-4f;
// A ray longer than this is cut to it (an "infinite" ray from game code).
constexpr float kMaxRayDistance = 1e6f;
// Objects out of the simulation wait in a grid this far below the world, so
// the broadphase trees that rays and sweeps walk stay tight around the battle.
constexpr float kParkingDepth = -1.0e5f;
constexpr float kParkingSpacing = 8.0f;

enum class ShapeKind { None, Box, Sphere, Capsule };

inline btVector3 Bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 Glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion Bt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat Glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

inline int LayerIndex(int layer) { return layer >= 0 && layer < kLayerCount ? layer : 0; }

// A node's world pose as the scene defines it.
struct WorldPose {
    glm::mat4 matrix{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

inline glm::mat4 LocalMatrix(const Node& node) {
    return glm::translate(glm::mat4(1.0f), node.localPosition) * glm::mat4_cast(node.localRotation) *
           glm::scale(glm::mat4(1.0f), node.localScale);
}

inline WorldPose ReadWorldPose(const Node& node) {
    WorldPose pose;
    pose.matrix = node.LocalToWorldMatrix();
    pose.rotation = node.Rotation();
    pose.scale = node.LossyScale();
    return pose;
}

// A capsule whose radius, length and axis can be set in place (Bullet's own
// capsule only scales).
class SizedCapsule : public btCapsuleShape {
public:
    SizedCapsule() { SetSize(1, 0.5f, 0.5f); }
    void SetSize(int axis, float radius, float halfHeight) {
        m_upAxis = axis;
        btVector3 dims(radius, radius, radius);
        dims[axis] = halfHeight;
        m_implicitShapeDimensions = dims;
        m_collisionMargin = radius;
    }
};

// How an object that follows its node moves over a frame: from where it
// stood at the end of the last frame to its node's pose now, evenly.
struct KinematicPath {
    btVector3 prevOrigin{0, 0, 0};
    btQuaternion prevRotation = btQuaternion::getIdentity();
    btVector3 targetOrigin{0, 0, 0};
    btQuaternion targetRotation = btQuaternion::getIdentity();
    btVector3 linear{0, 0, 0};   // units per second over the frame
    btVector3 angular{0, 0, 0};  // radians per second over the frame
    float reach = 0.0f;          // the furthest any point of the shape moves over the frame

    void Snap(const btVector3& origin, const btQuaternion& rotation) {
        prevOrigin = targetOrigin = origin;
        prevRotation = targetRotation = rotation;
        linear = angular = btVector3(0, 0, 0);
        reach = 0.0f;
    }
    // A move further than teleportDistance is a jump, with nothing swept.
    void SetTarget(const btVector3& origin, const btQuaternion& rotation, float frameSec, float teleportDistance,
                   float boundRadius) {
        if ((origin - prevOrigin).length2() > teleportDistance * teleportDistance) {
            prevOrigin = origin;
            prevRotation = rotation;
        }
        targetOrigin = origin;
        targetRotation = rotation;
        btTransformUtil::calculateVelocityQuaternion(prevOrigin, targetOrigin, prevRotation, targetRotation, frameSec,
                                                     linear, angular);
        reach = (linear.length() + angular.length() * boundRadius) * frameSec;
    }
    void EndFrame() {
        prevOrigin = targetOrigin;
        prevRotation = targetRotation;
    }
    // The pose at a fraction of the frame (normalized lerp: a frame's turn is small).
    btTransform At(float alpha) const {
        if (alpha <= 0.0f) return btTransform(prevRotation, prevOrigin);
        if (alpha >= 1.0f) return btTransform(targetRotation, targetOrigin);
        btQuaternion to = prevRotation.dot(targetRotation) < 0.0f ? -targetRotation : targetRotation;
        btQuaternion q = prevRotation * (1.0f - alpha) + to * alpha;
        return btTransform(q.normalized(), prevOrigin.lerp(targetOrigin, alpha));
    }
};

// Two objects that both follow their nodes never push each other, so they
// never pair; the rest is Bullet's group and mask test, which carries the
// layer matrix (group = the layer's bit, mask = the layers it meets; 0 and 0
// for an object out of the simulation).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0) return false;
        if ((p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0) return false;
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return !(a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject());
    }
};

struct PairRecord {
    std::uint64_t key = 0;
    Collider::Handle* a = nullptr;  // the lower id
    Collider::Handle* b = nullptr;
    int count = 0;
    std::array<ContactPoint, 4> contacts{};  // normals point from b towards a
    bool fromSweep = false;
};

}  // namespace sky::physics_detail

namespace sky {

// ---------------------------------------------------------------- handles

struct Collider::Handle {
    Collider* owner = nullptr;
    physics_detail::ShapeKind kind = physics_detail::ShapeKind::None;
    std::unique_ptr<btConvexInternalShape> shape;  // sized to the node's world scale
    std::unique_ptr<btRigidBody> object;           // its own object, used while no live body carries it
    PhysicsWorld::Impl* physics = nullptr;         // the simulation it joined, null when none
    Rigidbody::Handle* body = nullptr;             // the Rigidbody on its node, if any
    std::uint32_t id = 0;
    int index = -1;          // in physics->colliders
    bool live = false;       // enabled on an active node
    bool ownActive = false;  // live and not carried by a body: its own object follows the node
    bool appliedTrigger = false;
    bool refreshHeld = false;  // noted while the simulation holds refreshes
    glm::vec4 dims{-1.0f};     // the shape size applied (kind dependent)
    glm::vec3 appliedCenter{0.0f};
    float boundRadius = 0.0f;                            // reach of the shape from its centre
    physics_detail::KinematicPath path;                  // following the node over the frame
    btTransform stepStart = btTransform::getIdentity();  // the pose at the start of the running substep
};

struct Rigidbody::Handle {
    Rigidbody* owner = nullptr;
    std::unique_ptr<btCompoundShape> compound;  // the shape when made of none or several colliders
    std::unique_ptr<btRigidBody> object;
    PhysicsWorld::Impl* physics = nullptr;
    std::vector<Collider::Handle*> colliders;  // linked: the colliders on its node
    std::vector<Collider::Handle*> members;    // those that make its shape now
    Collider::Handle* single = nullptr;        // the only member, whose shape is the body's
    btVector3 offset{0, 0, 0};                 // the body's origin in the node's rotated frame (single's centre)
    int index = -1;
    std::uint32_t parkingSlot = 0;
    bool live = false;
    bool refreshHeld = false;  // noted while the simulation holds refreshes
    // Parameters applied to Bullet, to notice changes of the public fields.
    float appliedMass = -1.0f;
    float appliedDrag = -1.0f;
    float appliedAngularDrag = -1.0f;
    int appliedGravity = -1;
    int appliedKinematic = -1;
    glm::vec3 pendingForce{0.0f};   // world, newtons, for the next frame
    glm::vec3 pendingTorque{0.0f};  // world, newton metres, for the next frame
    // The node's local pose as last written, to notice code moving the node.
    glm::vec3 writtenPosition{0.0f};
    glm::quat writtenRotation{1.0f, 0.0f, 0.0f, 0.0f};
    const Node* writtenParent = nullptr;
    bool written = false;
    physics_detail::KinematicPath path;  // following the node over the frame, while kinematic
    btTransform stepStart = btTransform::getIdentity();
    // A sweep hit in the running substep: where the body touched, and the
    // velocity it goes on with for the rest of the substep.
    bool swept = false;
    btVector3 touchOrigin{0, 0, 0};
    btVector3 touchVelocity{0, 0, 0};
    float touchRemainingSec = 0.0f;

    bool Kinematic() const { return owner->isKinematic; }
    bool Dynamic() const { return live && !owner->isKinematic; }
};

// ---------------------------------------------------------------- the simulation

// ---------------------------------------------------------------- the simulation

struct PhysicsWorld::Impl {
    Impl(World& world, const PhysicsSettings& settings);
    ~Impl();

    // Membership of Bullet's world (kept for the component's life).
    void Join(Collider::Handle& h);
    void Leave(Collider::Handle& h);
    void Join(Rigidbody::Handle& b);
    void Leave(Rigidbody::Handle& b);

    // Brings Bullet in line with the component's state after a lifecycle event.
    void RefreshCollider(Collider::Handle& h);
    void RefreshBody(Rigidbody::Handle& b);
    void ApplyHeldRefreshes();
    void RebuildBodyShape(Rigidbody::Handle& b, bool keepNode = true);
    void ApplyBodyParams(Rigidbody::Handle& b, bool force = false);
    void SnapCollider(Collider::Handle& h);
    void SnapBody(Rigidbody::Handle& b);
    void ApplyColliderFilter(Collider::Handle& h);
    void ApplyBodyFilter(Rigidbody::Handle& b);
    void SetFilter(btCollisionObject& object, int group, int mask);
    void ResetPairs(btCollisionObject& object);
    void ForgetPairs(std::uint32_t id);

    void Step(float deltaSec);
    // Whether any collider or body is switched on; without one a step finds
    // nothing to move or touch.
    bool AnythingLive() const;
    // Without a live body: the colliders that follow their nodes go to this
    // frame's place at once, as a step would leave them.
    void PlaceFollowingColliders();
    // Sets the frame's targets; true when a collider that follows its node
    // moved, turned or changed size since the last frame.
    bool BeginFrame(int substeps, float frameSec);
    void PrepareSubstep(float alpha0, float alpha1);
    void Sweep(float stepSec);
    void SweepBody(Rigidbody::Handle& b, float stepSec);
    void PlaceSweptBodies();
    void GatherContacts();
    void AddContact(Collider::Handle* a, Collider::Handle* b, const btVector3& point, const btVector3& normalFromBToA,
                    bool fromSweep);
    void WriteBack();
    void Dispatch();
    void Deliver(Collider::Handle& self, Collider::Handle& other, const physics_detail::PairRecord& record, bool flip);

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 std::uint32_t layerMask);

    Collider::Handle* ColliderAt(const btCollisionObject* object, int childIndex) const;
    int GroupOf(const Node& node) const { return static_cast<int>(LayerBit(physics_detail::LayerIndex(node.layer))); }
    int MaskOf(const Node& node) const {
        return static_cast<int>(layerMasks[static_cast<size_t>(physics_detail::LayerIndex(node.layer))]);
    }
    btTransform BodyTransformFromNode(const Rigidbody::Handle& b) const;

    World* world;
    NodeRef rootRef;  // tells whether the world still exists
    PhysicsSettings settings;
    physics_detail::PairFilter filter;  // before the broadphase, whose pair cache refers to it
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics;
    btVoronoiSimplexSolver simplexSolver;
    btGjkEpaPenetrationDepthSolver penetrationSolver;
    std::array<std::uint32_t, kLayerCount> layerMasks;

    std::vector<Collider::Handle*> colliders;
    std::vector<Rigidbody::Handle*> bodies;
    std::vector<std::uint64_t> touching;  // sorted keys of the pairs touching after the last substep
    std::vector<std::uint64_t> touchingNext;
    std::vector<physics_detail::PairRecord> records;
    std::vector<physics_detail::PairRecord> events;
    std::vector<const btCollisionObject*> candidates;
    std::uint32_t nextId = 1;
    bool filtersDirty = false;
    std::uint64_t stepsRun = 0;  // frames whose step ran
    // Since the last step that ran: something joined, left, was switched or
    // got another filter. Until then colliders that stay put touch as they did.
    bool sceneChanged = true;
    int refreshHolds = 0;  // HoldRefreshes minus ReleaseRefreshes
    std::vector<Collider::Handle*> heldColliders;
    std::vector<Rigidbody::Handle*> heldBodies;
    float motionBound = 0.0f;  // the furthest a kinematic collider moves in one substep
};

}  // namespace sky

namespace sky::physics_detail {

// The shape size a collider asks for at a world scale.
glm::vec4 DesiredDims(const Collider::Handle& h, const glm::vec3& scale);
// Resizes the shape when the collider's size or its node's scale changed.
bool UpdateDims(Collider::Handle& h, const glm::vec3& scale);
btTransform ColliderTransform(const Collider::Handle& h, const WorldPose& pose);

// A collider and the body on its node know each other while both exist.
void Link(Collider::Handle& collider, Rigidbody::Handle& body);
void Unlink(Collider::Handle& collider);

}  // namespace sky::physics_detail
