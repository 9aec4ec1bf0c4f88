/*
 * Drives a Bullet simulation from a tree of scene nodes and writes the results back to it. Each
 * collider and rigid body owns a handle with its Bullet object; the simulation lists the handles
 * that joined it, and an object that is switched off stays in Bullet's world, asleep, parked and
 * with an empty filter. A frame reads the nodes into kinematic paths, then runs substeps that each
 * place the kinematic objects, sweep the fast bodies, step Bullet and collect new touches. Poses
 * go back to the nodes before listeners hear of a touch, and once more at the end of the frame.
 * Lifecycle events go through the refresh methods, which decide whether a collider follows its
 * node alone or lends its shape to a body.
 */
#include "platform/physics.h"

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "platform/log.h"

namespace sky {

namespace {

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
// The grid has 32 by 32 places, so two parked objects share a place when their slots differ by a
// multiple of 1024. They still make no pair, because their filters are empty.
constexpr float kParkingSpacing = 8.0f;

// None marks a collider of an unknown class: it gets a handle but no shape and no Bullet object,
// so it does not join a simulation.
enum class ShapeKind { None, Box, Sphere, Capsule };

btVector3 Bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
glm::vec3 Glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
// Bullet's constructor takes the scalar part last, glm's takes it first, so the argument orders of
// this pair differ on purpose. Swapping them would still compile and give wrong rotations.
btQuaternion Bt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
glm::quat Glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

// An out of range layer counts as layer 0, so the result can index the layer masks and be turned
// into a bit without a further check.
int LayerIndex(int layer) { return layer >= 0 && layer < kLayerCount ? layer : 0; }

// A node's world pose as the scene defines it.
struct WorldPose {
    glm::mat4 matrix{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// Scale is applied first, then rotation, then translation. BeginFrame multiplies this by the
// parent's world matrix instead of asking each node for its own.
glm::mat4 LocalMatrix(const Node& node) {
    return glm::translate(glm::mat4(1.0f), node.localPosition) * glm::mat4_cast(node.localRotation) *
           glm::scale(glm::mat4(1.0f), node.localScale);
}

WorldPose ReadWorldPose(const Node& node) {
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
    // Bullet's capsule keeps its radius in the two cross axes and the half length of the straight
    // part, without the round caps, in the up axis. The margin has to equal the radius, since a
    // capsule is a segment grown by its margin. With axis 1, radius 0.5 and half height 0.5 the
    // capsule is 2 units tall.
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

    // Both ends of the path become the same pose and the velocities go to zero. An object that
    // appears somewhere therefore does not sweep there from its old or parked place, and pushes
    // nothing on the way.
    void Snap(const btVector3& origin, const btQuaternion& rotation) {
        prevOrigin = targetOrigin = origin;
        prevRotation = targetRotation = rotation;
        linear = angular = btVector3(0, 0, 0);
        reach = 0.0f;
    }
    // A move further than teleportDistance is a jump, with nothing swept.
    void SetTarget(const btVector3& origin, const btQuaternion& rotation, float frameSec, float teleportDistance,
                   float boundRadius) {
        // Moving the start to the target makes the velocities and the reach zero for this frame.
        // With a teleport distance of 10, a move of 12 gives 144 > 100 and counts as a jump. The
        // distance alone decides: a turn on the spot, however large, is still swept.
        if ((origin - prevOrigin).length2() > teleportDistance * teleportDistance) {
            prevOrigin = origin;
            prevRotation = rotation;
        }
        targetOrigin = origin;
        targetRotation = rotation;
        btTransformUtil::calculateVelocityQuaternion(prevOrigin, targetOrigin, prevRotation, targetRotation, frameSec,
                                                     linear, angular);
        // A point at the bound radius travels at most the linear path plus the arc of the turn.
        // Moving 1 unit while turning 0.1 radians with a bound radius of 2 gives 1 + 0.2 = 1.2,
        // whatever the frame time. BeginFrame takes the maximum of these to widen the sweeps.
        reach = (linear.length() + angular.length() * boundRadius) * frameSec;
    }
    void EndFrame() {
        prevOrigin = targetOrigin;
        prevRotation = targetRotation;
    }
    // The pose at a fraction of the frame (normalized lerp: a frame's turn is small).
    btTransform At(float alpha) const {
        // At the ends the stored poses are returned as they are, so the last substep lands exactly
        // on the node's pose with no rounding from the blend.
        if (alpha <= 0.0f) return btTransform(prevRotation, prevOrigin);
        if (alpha >= 1.0f) return btTransform(targetRotation, targetOrigin);
        // A quaternion and its negative are the same rotation. Flipping the sign when the dot
        // product is negative makes the blend take the short way round.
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
    // Both directions have to agree: each object's group must be in the other's mask. A group or
    // mask of 0 fails the test at once, which is how a switched off object stays without pairs.
    // The kinematic test reads the collision flags when a pair is considered, so a body that
    // changes kind needs ResetPairs.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0) return false;
        if ((p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0) return false;
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return !(a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject());
    }
};

// One touching pair of colliders within one substep, holding at most four contact points. The key
// is PairKey of the two ids, so the same pair gets the same key in whichever order Bullet reports
// it.
struct PairRecord {
    std::uint64_t key = 0;
    Collider::Handle* a = nullptr;  // the lower id
    Collider::Handle* b = nullptr;
    int count = 0;
    std::array<ContactPoint, 4> contacts{};  // normals point from b towards a
    bool fromSweep = false;
};

}  // namespace

// ---------------------------------------------------------------- handles

struct Collider::Handle {
    // The handle does not own its collider; the collider owns the handle and passes itself in
    // during Awake.
    Collider* owner = nullptr;
    ShapeKind kind = ShapeKind::None;
    std::unique_ptr<btConvexInternalShape> shape;  // sized to the node's world scale
    std::unique_ptr<btRigidBody> object;           // its own object, used while no live body carries it
    PhysicsWorld::Impl* physics = nullptr;         // the simulation it joined, null when none
    Rigidbody::Handle* body = nullptr;             // the Rigidbody on its node, if any
    // Given by Join from a counter shared with the bodies, and new on every join. It names the
    // collider in pair keys and also picks its parking place.
    std::uint32_t id = 0;
    // Join and Leave keep this equal to the handle's position in the list, which lets Leave remove
    // it without a search.
    int index = -1;          // in physics->colliders
    bool live = false;       // enabled on an active node
    // A live trigger also counts as active here even when a live body is on its node: it follows
    // the node, but its filter stays empty.
    bool ownActive = false;  // live and not carried by a body: its own object follows the node
    bool appliedTrigger = false;
    // Negative at first, a value DesiredDims cannot return, so the first UpdateDims always applies
    // a size.
    glm::vec4 dims{-1.0f};  // the shape size applied (kind dependent)
    glm::vec3 appliedCenter{0.0f};
    float boundRadius = 0.0f;  // reach of the shape from its centre
    KinematicPath path;  // following the node over the frame
    // SweepBody needs this as the start of a moving target, because by then the object's world
    // transform already holds the end of the substep.
    btTransform stepStart = btTransform::getIdentity();  // the pose at the start of the running substep
};

// Bullet state of a rigid body. Its collision shape is either the compound or the shape owned by
// the single member, so the shape has to be switched back to the compound before that collider
// goes away.
struct Rigidbody::Handle {
    Rigidbody* owner = nullptr;
    std::unique_ptr<btCompoundShape> compound;  // the shape when made of none or several colliders
    std::unique_ptr<btRigidBody> object;
    PhysicsWorld::Impl* physics = nullptr;
    std::vector<Collider::Handle*> colliders;  // linked: the colliders on its node
    // When the compound is in use, the order here equals the order of its children. ColliderAt
    // relies on that to turn a child index into a collider.
    std::vector<Collider::Handle*> members;    // those that make its shape now
    Collider::Handle* single = nullptr;        // the only member, whose shape is the body's
    // Bullet puts the body's origin at the centre of its shape. With a single collider centred at
    // (0, 1, 0) and scale 1, a body whose unrotated node stands at (10, 0, 0) has its origin at
    // (10, 1, 0). It is zero when the compound is used.
    btVector3 offset{0, 0, 0};                 // the body's origin in the node's rotated frame (single's centre)
    int index = -1;
    std::uint32_t parkingSlot = 0;
    bool live = false;
    // Parameters applied to Bullet, to notice changes of the public fields.
    float appliedMass = -1.0f;
    float appliedDrag = -1.0f;
    float appliedAngularDrag = -1.0f;
    // These two hold 0 or 1 once applied, so -1 cannot match and the first ApplyBodyParams goes
    // through. ApplyBodyParams also reads -1 in the kinematic field as "no earlier kind", so the
    // first application is not taken for a switch.
    int appliedGravity = -1;
    int appliedKinematic = -1;
    glm::vec3 pendingForce{0.0f};   // world, newtons, for the next frame
    glm::vec3 pendingTorque{0.0f};  // world, newton metres, for the next frame
    // The node's local pose as last written, to notice code moving the node.
    glm::vec3 writtenPosition{0.0f};
    glm::quat writtenRotation{1.0f, 0.0f, 0.0f, 0.0f};
    const Node* writtenParent = nullptr;
    // False until SnapBody or WriteBack has run once. Before that the body's place says nothing
    // about its node.
    bool written = false;
    KinematicPath path;  // following the node over the frame, while kinematic
    btTransform stepStart = btTransform::getIdentity();
    // A sweep hit in the running substep: where the body touched, and the
    // velocity it goes on with for the rest of the substep.
    bool swept = false;
    // Set by SweepBody and used by PlaceSweptBodies after Bullet's step; they have a meaning only
    // while the swept flag is set.
    btVector3 touchOrigin{0, 0, 0};
    btVector3 touchVelocity{0, 0, 0};
    float touchRemainingSec = 0.0f;

    bool Kinematic() const { return owner->isKinematic; }
    bool Dynamic() const { return live && !owner->isKinematic; }
};

namespace {

// Decided by the class of the component and stored in the handle at Awake. The casts in
// DesiredDims depend on the kind and the class matching.
ShapeKind KindOf(const Collider& collider) {
    if (dynamic_cast<const BoxCollider*>(&collider)) return ShapeKind::Box;
    if (dynamic_cast<const SphereCollider*>(&collider)) return ShapeKind::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(&collider)) return ShapeKind::Capsule;
    return ShapeKind::None;
}

// Starts each kind at a unit size. The box's half extents of 0.5 matter later: ApplyDims sets the
// box size by scaling, and its factor of 2 assumes them.
std::unique_ptr<btConvexInternalShape> MakeShape(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::Box: return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        case ShapeKind::Sphere: return std::make_unique<btSphereShape>(0.5f);
        case ShapeKind::Capsule: return std::make_unique<SizedCapsule>();
        case ShapeKind::None: break;
    }
    return nullptr;
}

// The shape size a collider asks for at a world scale.
glm::vec4 DesiredDims(const Collider::Handle& h, const glm::vec3& scale) {
    glm::vec3 s = glm::abs(scale);
    switch (h.kind) {
        case ShapeKind::Box: {
            const auto& box = static_cast<const BoxCollider&>(*h.owner);
            glm::vec3 half = glm::max(glm::abs(box.size) * s * 0.5f, glm::vec3(kMinExtent));
            return glm::vec4(half, 0.0f);
        }
        case ShapeKind::Sphere: {
            const auto& sphere = static_cast<const SphereCollider&>(*h.owner);
            // A sphere cannot become an ellipsoid, so under uneven scale it takes the largest
            // axis: radius 0.5 at scale (1, 3, 2) gives 1.5.
            float r = std::max(std::fabs(sphere.radius) * std::max({s.x, s.y, s.z}), kMinExtent);
            return glm::vec4(r, 0.0f, 0.0f, 0.0f);
        }
        case ShapeKind::Capsule: {
            const auto& capsule = static_cast<const CapsuleCollider&>(*h.owner);
            int axis = std::clamp(capsule.direction, 0, 2);
            // The radius follows the larger of the two cross axes and the height follows the
            // capsule's own axis, but never falls below two radii. Radius 0.5 and height 2 along y
            // at scale (2, 1, 1) give a radius of 1 and a straight part of 0, which is a ball; at
            // scale 1 they give 0.5 and 0.5.
            float r = std::max(std::fabs(capsule.radius) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]), kMinExtent);
            float height = std::max(std::fabs(capsule.height) * s[axis], 2.0f * r);
            return glm::vec4(r, 0.5f * height - r, 0.0f, static_cast<float>(axis));
        }
        case ShapeKind::None: break;
    }
    return glm::vec4(0.0f);
}

// Changes the existing shape in place, so Bullet objects and compounds that point at it remain
// valid. What Bullet derived from the old size, such as a body's inertia and the cached pairs,
// does not follow by itself; RebuildBodyShape takes care of that for bodies.
void ApplyDims(Collider::Handle& h, const glm::vec4& dims) {
    switch (h.kind) {
        case ShapeKind::Box: {
            auto* box = static_cast<btBoxShape*>(h.shape.get());
            // The thinnest side sets the margin: a smallest half extent of 0.5 gives the cap of
            // 0.01, while 0.02 gives 0.005.
            float minHalf = std::min({dims.x, dims.y, dims.z});
            // The margin first, then the scaling: Bullet keeps the extents
            // with margin when either changes.
            box->setMargin(std::min(kMaxBoxMargin, 0.25f * minHalf));
            // The unscaled box has half extents of 0.5, so a factor of twice the wanted half
            // extent gives exactly that half extent.
            box->setLocalScaling(btVector3(2.0f * dims.x, 2.0f * dims.y, 2.0f * dims.z));
            break;
        }
        case ShapeKind::Sphere: static_cast<btSphereShape*>(h.shape.get())->setUnscaledRadius(dims.x); break;
        case ShapeKind::Capsule:
            static_cast<SizedCapsule*>(h.shape.get())->SetSize(static_cast<int>(dims.w), dims.x, dims.y);
            break;
        case ShapeKind::None: break;
    }
    h.dims = dims;
    // Cached here because SetTarget needs it each frame to bound how far a turn moves the surface.
    h.boundRadius = h.shape ? static_cast<float>(h.shape->getAngularMotionDisc()) : 0.0f;
}

// Resizes the shape when the collider's size or its node's scale changed.
bool UpdateDims(Collider::Handle& h, const glm::vec3& scale) {
    if (!h.shape) return false;
    glm::vec4 dims = DesiredDims(h, scale);
    // An exact comparison is enough, since the same inputs give the same floats. It keeps
    // unchanged shapes from being touched every frame.
    if (dims == h.dims) return false;
    ApplyDims(h, dims);
    return true;
}

// The centre goes through the full world matrix, so the scale and all parents apply to it. The
// rotation is passed separately because a Bullet transform here must be rigid; the scale goes into
// the shape's size instead.
btTransform ColliderTransform(const Collider::Handle& h, const WorldPose& pose) {
    glm::vec3 origin = glm::vec3(pose.matrix * glm::vec4(h.owner->center, 1.0f));
    return btTransform(Bt(pose.rotation), Bt(origin));
}

// Bullet works out a kinematic object's velocity from the step between its interpolation transform
// and its world transform. Setting them to the start and the end of the substep gives contacts the
// speed of the node. The velocities are set as well, for readers that come before Bullet's step.
void SetKinematicStep(btRigidBody& object, const KinematicPath& path, const btTransform& start, const btTransform& end) {
    object.setInterpolationWorldTransform(start);
    object.setWorldTransform(end);
    object.setLinearVelocity(path.linear);
    object.setAngularVelocity(path.angular);
    object.setInterpolationLinearVelocity(path.linear);
    object.setInterpolationAngularVelocity(path.angular);
}

// Slot 70 gives column 6 and row 2, so x = 48 and z = 16 at the parking depth.
void Park(btRigidBody& object, std::uint32_t slot) {
    btTransform t(btQuaternion::getIdentity(),
                  btVector3(static_cast<float>(slot % 32u) * kParkingSpacing, kParkingDepth,
                            static_cast<float>((slot / 32u) % 32u) * kParkingSpacing));
    // For a kinematic object this call copies the old world transform into the interpolation
    // transform. The line after it overwrites that, or the object would seem to have flown to its
    // parking place in one step.
    object.setCenterOfMassTransform(t);
    object.setInterpolationWorldTransform(t);
}

// The smaller id goes in the upper 32 bits, which makes the key independent of the argument order:
// 7 and 3 give (3 << 32) | 7 either way. ForgetPairs takes the two ids apart again.
std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (static_cast<std::uint64_t>(a) << 32) | b : (static_cast<std::uint64_t>(b) << 32) | a;
}

// Gathers the objects whose broadphase boxes a swept shape may reach.
struct SweepCollector : btBroadphaseRayCallback {
    std::vector<const btCollisionObject*>& out;
    const btCollisionObject* self;
    int group;
    int mask;
    // The two points must differ, or the direction cannot be normalized. SweepBody ensures this by
    // skipping motions below the minimum sweep distance.
    SweepCollector(std::vector<const btCollisionObject*>& candidates, const btCollisionObject* selfObject, int selfGroup,
                   int selfMask, const btVector3& from, const btVector3& to)
        : out(candidates), self(selfObject), group(selfGroup), mask(selfMask) {
        btVector3 direction = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            // The broadphase clips the ray against boxes with these inverses. An axis without
            // motion gets a huge value in place of a division by zero.
            m_rayDirectionInverse[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        // The direction has length 1, so this is the length of the sweep, in the same units as the
        // inverse direction expects.
        m_lambda_max = direction.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        // The same two-way layer test that pairs go through, so a sweep cannot hit what the
        // discrete pass would ignore. Returning true lets the walk go on; the callback gathers all
        // candidates, not the nearest.
        if ((proxy->m_collisionFilterGroup & mask) == 0 || (group & proxy->m_collisionFilterMask) == 0) return true;
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object != self) out.push_back(object);
        return true;
    }
};

struct LayerRayCallback : btCollisionWorld::ClosestRayResultCallback {
    std::uint32_t layerMask;
    int childIndex = -1;
    LayerRayCallback(const btVector3& from, const btVector3& to, std::uint32_t mask)
        : ClosestRayResultCallback(from, to), layerMask(mask) {}
    // Rays look at the object's layer alone, not at the layer matrix. An object with group 0 fails
    // for every mask, so triggers, switched off colliders and a carried collider's own object are
    // not hit; a carried collider is found through its body.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return (static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & layerMask) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        // For a compound shape Bullet reports the child's index in this field. Results arrive with
        // a falling hit fraction, so the last index stored belongs to the closest hit. Without
        // shape info it becomes -1, so an index from a farther body is not kept.
        childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

}  // namespace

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
    void BeginFrame(int substeps, float frameSec);
    void PrepareSubstep(float alpha0, float alpha1);
    void Sweep(float stepSec);
    void SweepBody(Rigidbody::Handle& b, float stepSec);
    void PlaceSweptBodies();
    void GatherContacts();
    void AddContact(Collider::Handle* a, Collider::Handle* b, const btVector3& point, const btVector3& normalFromBToA,
                    bool fromSweep);
    void WriteBack();
    void Dispatch();
    void Deliver(Collider::Handle& self, Collider::Handle& other, const PairRecord& record, bool flip);

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 std::uint32_t layerMask);

    Collider::Handle* ColliderAt(const btCollisionObject* object, int childIndex) const;
    int GroupOf(const Node& node) const { return static_cast<int>(LayerBit(LayerIndex(node.layer))); }
    int MaskOf(const Node& node) const { return static_cast<int>(layerMasks[static_cast<size_t>(LayerIndex(node.layer))]); }
    btTransform BodyTransformFromNode(const Rigidbody::Handle& b) const;

    World* world;
    NodeRef rootRef;  // tells whether the world still exists
    PhysicsSettings settings;
    PairFilter filter;  // before the broadphase, whose pair cache refers to it
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Built from the dispatcher, broadphase, solver and configuration above, so it has to be
    // declared after them; it is then also destroyed before them.
    btDiscreteDynamicsWorld dynamics;
    // Working storage shared by every shape cast in SweepBody. The casts run one after another, so
    // one pair of solvers is enough.
    btVoronoiSimplexSolver simplexSolver;
    btGjkEpaPenetrationDepthSolver penetrationSolver;
    std::array<std::uint32_t, kLayerCount> layerMasks;

    std::vector<Collider::Handle*> colliders;
    std::vector<Rigidbody::Handle*> bodies;
    std::vector<std::uint64_t> touching;  // sorted keys of the pairs touching after the last substep
    std::vector<std::uint64_t> touchingNext;
    std::vector<PairRecord> records;
    std::vector<PairRecord> events;
    std::vector<const btCollisionObject*> candidates;
    std::uint32_t nextId = 1;
    // Set when the layer matrix changes. The new masks reach Bullet at the next substep or the
    // next ray, whichever comes first, so many changes in a row cost a single pass over the
    // objects.
    bool filtersDirty = false;
    float motionBound = 0.0f;  // the furthest a kinematic collider moves in one substep
};

PhysicsWorld::Impl::Impl(World& w, const PhysicsSettings& s)
    : world(&w),
      rootRef(w.Root().Ref()),
      settings(s),
      dispatcher(&configuration),
      dynamics(&dispatcher, &broadphase, &solver, &configuration) {
    layerMasks.fill(kAllLayers);
    // Written as a negated comparison so that NaN also falls back to 1/60 s. Step divides by this
    // value.
    if (!(settings.maxSubstepSec > 0.0f)) settings.maxSubstepSec = 1.0f / 60.0f;
    settings.maxSubsteps = std::max(1, settings.maxSubsteps);
    dynamics.setGravity(Bt(settings.gravity));
    // Every object's box is refreshed every substep, parked ones included, so
    // no proxy ever migrates between the broadphase's two trees (a migration
    // allocates a tree node).
    dynamics.setForceUpdateAllAabbs(true);
    broadphase.m_prediction = 2.0f;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // An absolute contact threshold: small shells keep their contact while
    // they rest against a part.
    dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() &
                                  ~btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD);
    // Room for a usual load, so that the first frames of play do not grow these lists. They are
    // reused from frame to frame and grow past these sizes when needed.
    colliders.reserve(64);
    bodies.reserve(16);
    touching.reserve(64);
    touchingNext.reserve(64);
    records.reserve(64);
    events.reserve(32);
    candidates.reserve(64);
}

PhysicsWorld::Impl::~Impl() {
    // The components outlive this simulation: they keep their Bullet objects
    // and become inert.
    for (Collider::Handle* h : colliders) {
        // The objects are taken out while the dynamics world still exists, because the members are
        // destroyed after this body has run. A null physics pointer then makes later enable,
        // disable and destroy calls on the components skip the simulation.
        dynamics.removeRigidBody(h->object.get());
        h->physics = nullptr;
        h->index = -1;
        h->ownActive = false;
    }
    for (Rigidbody::Handle* b : bodies) {
        dynamics.removeRigidBody(b->object.get());
        b->physics = nullptr;
        b->index = -1;
    }
    colliders.clear();
    bodies.clear();
}

void PhysicsWorld::Impl::Join(Collider::Handle& h) {
    // A collider joins once; one without a shape has no Bullet object to add and keeps a null
    // physics pointer.
    if (h.physics || !h.shape) return;
    h.physics = this;
    h.id = nextId++;
    h.index = static_cast<int>(colliders.size());
    colliders.push_back(&h);
    h.ownActive = false;
    Park(*h.object, h.id);
    // Added with an empty filter, so it makes no pairs until RefreshCollider has placed it and
    // given it its layer.
    dynamics.addRigidBody(h.object.get(), 0, 0);
    h.object->forceActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::Impl::Leave(Collider::Handle& h) {
    if (h.physics != this) return;
    ForgetPairs(h.id);
    dynamics.removeRigidBody(h.object.get());
    auto slot = static_cast<size_t>(h.index);
    // The last handle fills the gap and its index is corrected: removing index 1 of 4 moves the
    // handle at 3 to 1. When the removed handle is itself the last, these lines change nothing,
    // and its index is cleared further down. The order of the list is not kept.
    colliders[slot] = colliders.back();
    colliders[slot]->index = h.index;
    colliders.pop_back();
    h.physics = nullptr;
    h.index = -1;
    h.ownActive = false;
}

void PhysicsWorld::Impl::Join(Rigidbody::Handle& b) {
    if (b.physics) return;
    b.physics = this;
    b.index = static_cast<int>(bodies.size());
    bodies.push_back(&b);
    // Added as a dynamic body, so Bullet lists it with the moving bodies
    // whatever it becomes later; its own parameters are applied on enable.
    b.object->setCollisionFlags(b.object->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    b.object->setMassProps(1.0f, btVector3(0.1f, 0.1f, 0.1f));
    // Bodies take their number from the same counter as colliders, so the two kinds do not compete
    // for the same parking place. The number is kept because RefreshBody parks the body again
    // whenever it is disabled.
    Park(*b.object, nextId++);
    b.parkingSlot = nextId - 1;
    dynamics.addRigidBody(b.object.get(), 0, 0);
    b.object->forceActivationState(ISLAND_SLEEPING);
    // Forced, because the temporary mass and flags above have just replaced whatever the fields
    // asked for.
    ApplyBodyParams(b, true);
}

void PhysicsWorld::Impl::Leave(Rigidbody::Handle& b) {
    if (b.physics != this) return;
    // The linked colliders are left alone here. A caller that keeps them alive has to refresh them
    // afterwards, as ReleaseBody does, so that they go back to following their node.
    dynamics.removeRigidBody(b.object.get());
    auto slot = static_cast<size_t>(b.index);
    bodies[slot] = bodies.back();
    bodies[slot]->index = b.index;
    bodies.pop_back();
    b.physics = nullptr;
    b.index = -1;
}

void PhysicsWorld::Impl::SetFilter(btCollisionObject& object, int group, int mask) {
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    // ApplyColliderFilter and ApplyBodyFilter run for live objects every frame, so the unchanged
    // case has to return before any pair is touched.
    if (!proxy || (proxy->m_collisionFilterGroup == group && proxy->m_collisionFilterMask == mask)) return;
    // Old pairs are dropped under the old filter. An object that comes from group 0 has none, and
    // one that goes to group 0 gets none back.
    if (proxy->m_collisionFilterGroup != 0)
        broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, &dispatcher);
    proxy->m_collisionFilterGroup = group;
    proxy->m_collisionFilterMask = mask;
    if (group != 0) ResetPairs(object);
}

// Drops the object's pairs and finds them again where it stands now (after a
// change of shape, kind or filter, which Bullet's pair cache does not notice).
void PhysicsWorld::Impl::ResetPairs(btCollisionObject& object) {
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (!proxy) return;
    broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, &dispatcher);
    if (proxy->m_collisionFilterGroup == 0) return;
    btVector3 minAabb;
    btVector3 maxAabb;
    // The box is computed at the object's present world transform, so the object has to be placed
    // before this is called. It is widened by the contact threshold in the way Bullet widens its
    // own boxes, so near contacts are found too.
    object.getCollisionShape()->getAabb(object.getWorldTransform(), minAabb, maxAabb);
    btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    broadphase.setAabbForceUpdate(proxy, minAabb - threshold, maxAabb + threshold, &dispatcher);
}

// An id can sit in either half of the key, so both are compared. Removing entries keeps the list
// sorted, which GatherContacts needs. A forgotten pair that still touches counts as a new touch at
// the next substep.
void PhysicsWorld::Impl::ForgetPairs(std::uint32_t id) {
    std::erase_if(touching, [id](std::uint64_t key) {
        return static_cast<std::uint32_t>(key >> 32) == id || static_cast<std::uint32_t>(key) == id;
    });
}

void PhysicsWorld::Impl::ApplyColliderFilter(Collider::Handle& h) {
    // Triggers get an empty filter: they neither collide nor stop rays. The ownership flag has to
    // be up to date before this call, which is why RefreshCollider sets it first.
    bool collides = h.ownActive && !h.owner->isTrigger;
    const Node& node = h.owner->node();
    SetFilter(*h.object, collides ? GroupOf(node) : 0, collides ? MaskOf(node) : 0);
    // A collider out of the simulation sleeps: Bullet then skips it in the
    // kinematic and integration passes, which would otherwise cost every
    // step for every pooled object; it still never touches anything (its
    // filter is empty and it is parked far away).
    int activation = collides ? DISABLE_DEACTIVATION : ISLAND_SLEEPING;
    // The forcing call is needed because Bullet's plain setter refuses to leave the state that
    // disables deactivation.
    if (h.object->getActivationState() != activation) h.object->forceActivationState(activation);
}

void PhysicsWorld::Impl::ApplyBodyFilter(Rigidbody::Handle& b) {
    // A live body without members stays awake, so gravity and forces still move it, but with an
    // empty filter since it has nothing to touch with.
    bool collides = b.live && !b.members.empty();
    const Node& node = b.owner->node();
    SetFilter(*b.object, collides ? GroupOf(node) : 0, collides ? MaskOf(node) : 0);
    int activation = b.live ? DISABLE_DEACTIVATION : ISLAND_SLEEPING;
    if (b.object->getActivationState() != activation) b.object->forceActivationState(activation);
}

// Puts the collider's own object straight at its node, at rest. RefreshCollider calls it when the
// collider starts to follow its node alone, so the first frame does not sweep from the parking
// place.
void PhysicsWorld::Impl::SnapCollider(Collider::Handle& h) {
    WorldPose pose = ReadWorldPose(h.owner->node());
    UpdateDims(h, pose.scale);
    h.appliedCenter = h.owner->center;
    btTransform t = ColliderTransform(h, pose);
    h.path.Snap(t.getOrigin(), t.getRotation());
    h.stepStart = t;
    h.object->setWorldTransform(t);
    h.object->setInterpolationWorldTransform(t);
    h.object->setLinearVelocity(btVector3(0, 0, 0));
    h.object->setAngularVelocity(btVector3(0, 0, 0));
}

// The node's world position plus the offset turned into world axes. WriteBack does the reverse, so
// the two have to change together.
btTransform PhysicsWorld::Impl::BodyTransformFromNode(const Rigidbody::Handle& b) const {
    const Node& node = b.owner->node();
    glm::quat rotation = node.Rotation();
    btQuaternion q = Bt(rotation);
    btVector3 origin = Bt(node.Position()) + quatRotate(q, b.offset);
    return btTransform(q, origin);
}

void PhysicsWorld::Impl::SnapBody(Rigidbody::Handle& b) {
    btTransform t = BodyTransformFromNode(b);
    // The world transform comes first on purpose. For a kinematic body the centre of mass call
    // copies the world transform into the interpolation one, and by then both are already the new
    // pose. The call also refreshes the world inertia for the new rotation.
    b.object->setWorldTransform(t);
    b.object->setInterpolationWorldTransform(t);
    b.object->setCenterOfMassTransform(t);
    b.path.Snap(t.getOrigin(), t.getRotation());
    b.stepStart = t;
    const Node& node = b.owner->node();
    // Recording the local pose marks the node as in step with the body, so PrepareSubstep does not
    // snap it again. Velocities are left alone: a body that is moved by code keeps flying.
    b.writtenPosition = node.localPosition;
    b.writtenRotation = node.localRotation;
    b.writtenParent = node.parent();
    b.written = true;
}

// Settles who carries the collider. A live body in this simulation carries its live solid
// colliders; a trigger, or a collider without such a body, uses its own object. Calling it again
// with nothing changed has no further effect, so it can follow any lifecycle event.
void PhysicsWorld::Impl::RefreshCollider(Collider::Handle& h) {
    h.appliedTrigger = h.owner->isTrigger;
    bool carried = h.live && !h.owner->isTrigger && h.body && h.body->live && h.body->physics == this;
    bool own = h.live && !carried;
    // Placed before the filter is applied, because turning the filter on searches for pairs at the
    // place where the object stands.
    if (own && !h.ownActive) SnapCollider(h);
    if (!own && h.ownActive) Park(*h.object, h.id);
    h.ownActive = own;
    ApplyColliderFilter(h);
    if (h.body && h.body->physics == this) {
        // The body's shape is rebuilt only if this collider's membership is out of date. When
        // RefreshBody calls in, the members have just been gathered, so the rebuild is not
        // repeated for each collider.
        bool member = std::find(h.body->members.begin(), h.body->members.end(), &h) != h.body->members.end();
        if (member != carried) RebuildBodyShape(*h.body);
    }
}

void PhysicsWorld::Impl::RefreshBody(Rigidbody::Handle& b) {
    if (b.live) {
        ApplyBodyParams(b);
        // The node's pose is about to be taken over, so there is no flight pose to keep. The pairs
        // are reset again after SnapBody because the rebuild looked for them where the body was
        // before.
        RebuildBodyShape(b, false);
        SnapBody(b);
        ResetPairs(*b.object);
    } else {
        b.object->setLinearVelocity(btVector3(0, 0, 0));
        b.object->setAngularVelocity(btVector3(0, 0, 0));
        b.object->clearForces();
        // Forces asked for before the body was disabled do not carry over to when it is enabled
        // again.
        b.pendingForce = glm::vec3(0.0f);
        b.pendingTorque = glm::vec3(0.0f);
        // With the live flag down this clears the members, which lets the colliders below take up
        // their own objects instead of riding with the body.
        RebuildBodyShape(b);
        Park(*b.object, b.parkingSlot);
    }
    // The colliders switch between following their node alone and riding
    // with the body.
    for (size_t i = 0; i < b.colliders.size(); ++i)
        if (b.colliders[i]->physics == this) RefreshCollider(*b.colliders[i]);
    ApplyBodyFilter(b);
}

// Makes the body's shape from its live colliders: one collider's own shape
// when there is one (no compound, so no allocation when it meets others),
// else a compound of them.
void PhysicsWorld::Impl::RebuildBodyShape(Rigidbody::Handle& b, bool keepNode) {
    // A body in flight keeps its node where it is while its origin moves with
    // the shape.
    keepNode = keepNode && b.Dynamic() && b.written;
    btTransform nodePose;
    if (keepNode) {
        const btTransform& t = b.object->getWorldTransform();
        // Recovers the node's position with the old offset, before it is replaced. If the offset
        // goes from (0, 1, 0) to zero while an unrotated body is at height 5, the node is at 4, so
        // the new origin is 4 and the node does not jump.
        nodePose = btTransform(t.getRotation(), t.getOrigin() - quatRotate(t.getRotation(), b.offset));
    }

    b.members.clear();
    if (b.live)
        for (Collider::Handle* c : b.colliders)
            if (c->live && c->shape && !c->owner->isTrigger && c->physics == this) b.members.push_back(c);

    glm::vec3 scale = b.owner->node().LossyScale();
    while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    btCollisionShape* shape = b.compound.get();
    b.single = nullptr;
    b.offset = btVector3(0, 0, 0);
    if (b.members.size() == 1) {
        b.single = b.members[0];
        UpdateDims(*b.single, scale);
        b.single->appliedCenter = b.single->owner->center;
        // The centre is scaled but not rotated here, since the offset is in the node's rotated
        // frame; quatRotate brings it into world axes where it is used.
        b.offset = Bt(scale * b.single->owner->center);
        shape = b.single->shape.get();
    } else {
        for (Collider::Handle* c : b.members) {
            UpdateDims(*c, scale);
            c->appliedCenter = c->owner->center;
            // Children are added in member order, so a child index from Bullet is also an index
            // into the members. The collider sits on the body's node, so its only local transform
            // is the scaled centre.
            btTransform child(btQuaternion::getIdentity(), Bt(scale * c->owner->center));
            b.compound->addChildShape(child, c->shape.get());
        }
        b.compound->recalculateLocalAabb();
    }
    b.object->setCollisionShape(shape);

    if (keepNode) {
        btTransform t(nodePose.getRotation(), nodePose.getOrigin() + quatRotate(nodePose.getRotation(), b.offset));
        b.object->setCenterOfMassTransform(t);
        b.object->setInterpolationWorldTransform(t);
    }
    // Forced, because the inertia comes from the shape and the fields may not have changed at all.
    // The filter follows, as the body may have gained its first member or lost its last one.
    ApplyBodyParams(b, true);
    ApplyBodyFilter(b);
    ResetPairs(*b.object);
}

// Copies the component's public fields to Bullet. Game code may write those fields at any time, so
// BeginFrame calls this every frame and the comparison below returns early when nothing changed.
void PhysicsWorld::Impl::ApplyBodyParams(Rigidbody::Handle& b, bool force) {
    const Rigidbody& rb = *b.owner;
    int gravity = rb.useGravity ? 1 : 0;
    int kinematic = rb.isKinematic ? 1 : 0;
    if (!force && rb.mass == b.appliedMass && rb.drag == b.appliedDrag && rb.angularDrag == b.appliedAngularDrag &&
        gravity == b.appliedGravity && kinematic == b.appliedKinematic)
        return;
    // A first application is not a change of kind, so it does not snap the body or wipe a velocity
    // that was set before the body joined.
    bool kinematicChanged = b.appliedKinematic != -1 && kinematic != b.appliedKinematic;
    b.appliedMass = rb.mass;
    b.appliedDrag = rb.drag;
    b.appliedAngularDrag = rb.angularDrag;
    b.appliedGravity = gravity;
    b.appliedKinematic = kinematic;

    btRigidBody& object = *b.object;
    if (kinematic) {
        object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Zero mass gives zero inverse mass, so contacts and forces cannot move a kinematic body.
        object.setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        object.setCollisionFlags(object.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // The floor keeps the inverse mass finite for a mass of zero or less. AddForce uses the
        // same floor so that its results match.
        float mass = std::max(rb.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        if (b.members.empty()) {
            // No shape: the inertia of a solid ball of radius 0.5.
            float i = 0.1f * mass;
            inertia = btVector3(i, i, i);
        } else {
            object.getCollisionShape()->calculateLocalInertia(mass, inertia);
        }
        object.setMassProps(mass, inertia);
    }
    object.updateInertiaTensor();
    // Drag as a decay rate: Bullet scales the velocity by (1 - d) per second.
    auto damping = [](float rate) { return std::clamp(1.0f - std::exp(-std::max(rate, 0.0f)), 0.0f, 1.0f); };
    object.setDamping(damping(rb.drag), damping(rb.angularDrag));
    if (gravity && !kinematic) {
        // The flag tells Bullet whether the world's gravity may be written over the body's own.
        // SweepBody reads the value set here through getGravity, so it has to be zero for a body
        // that does not fall.
        object.setFlags(object.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        object.setGravity(Bt(settings.gravity));
    } else {
        object.setFlags(object.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        object.setGravity(btVector3(0, 0, 0));
    }
    // Each kind gets its velocity in a different way, so the old one is dropped and the body
    // restarts from its node. The pairs are searched again because PairFilter gives other answers
    // for the new kind.
    if (kinematicChanged && b.live) {
        object.setLinearVelocity(btVector3(0, 0, 0));
        object.setAngularVelocity(btVector3(0, 0, 0));
        SnapBody(b);
        ResetPairs(object);
    }
}

// ---------------------------------------------------------------- stepping

void PhysicsWorld::Impl::Step(float deltaSec) {
    // Zero, negative and non-finite frames do nothing at all. Pending forces are kept in that case
    // and act in the next frame that has a length.
    if (!(deltaSec > 0.0f) || !std::isfinite(deltaSec)) return;
    // A small tolerance: a 1/60 s frame with 1/60 s substeps is one substep.
    int substeps = static_cast<int>(std::ceil(deltaSec / settings.maxSubstepSec - 1e-3f));
    // With a limit of 1/60 s a frame of 0.05 s takes 3 substeps. When the count is capped the
    // substeps get longer instead of time being lost: 0.1 s with at most 4 substeps runs 4 of
    // 0.025 s.
    substeps = std::clamp(substeps, 1, settings.maxSubsteps);
    float stepSec = deltaSec / static_cast<float>(substeps);

    BeginFrame(substeps, deltaSec);
    for (int s = 0; s < substeps; ++s) {
        PrepareSubstep(static_cast<float>(s) / static_cast<float>(substeps),
                       static_cast<float>(s + 1) / static_cast<float>(substeps));
        records.clear();
        // The records are cleared before the sweep, not after it, because the sweep adds its own
        // touches, which GatherContacts later merges with Bullet's.
        Sweep(stepSec);
        // A maximum of 0 substeps makes Bullet take one step of exactly this length, with no clock
        // or interpolation of its own.
        dynamics.stepSimulation(stepSec, 0, stepSec);
        // Comes before any WriteBack, so that the nodes receive the corrected place of a swept
        // body and not the one from Bullet's solver.
        PlaceSweptBodies();
        GatherContacts();
        if (!events.empty()) {
            // Listeners read node poses, so the nodes are brought up to this substep first. If a
            // listener then moves a body's node, PrepareSubstep notices and snaps the body for the
            // next substep.
            WriteBack();
            Dispatch();
        }
    }
    WriteBack();
    // Runs once after all substeps, as each path spans the whole frame; this frame's target
    // becomes the next frame's start.
    for (Collider::Handle* h : colliders) h->path.EndFrame();
    for (Rigidbody::Handle* b : bodies) {
        b->path.EndFrame();
        b->pendingForce = glm::vec3(0.0f);
        b->pendingTorque = glm::vec3(0.0f);
    }
}

void PhysicsWorld::Impl::BeginFrame(int substeps, float frameSec) {
    float bound = 0.0f;
    // Parts of one aircraft sit next to each other in the list: their parent's
    // world transform is worked out once for all of them.
    const Node* cachedParent = nullptr;
    WorldPose parentPose;
    for (size_t i = 0; i < colliders.size(); ++i) {
        Collider::Handle& h = *colliders[i];
        if (!h.live) continue;
        // The trigger flag is a plain field with no notice when it changes, so it is compared each
        // frame. A change can move the collider into or out of its body's shape.
        if (h.owner->isTrigger != h.appliedTrigger) RefreshCollider(h);
        const Node& node = h.owner->node();
        if (!h.ownActive) {
            // Carried by a body: only its size and offset matter here.
            if (h.body && (h.owner->center != h.appliedCenter || DesiredDims(h, node.LossyScale()) != h.dims))
                RebuildBodyShape(*h.body);
            continue;
        }
        WorldPose pose;
        if (const Node* parent = node.parent()) {
            if (parent != cachedParent) {
                cachedParent = parent;
                parentPose = ReadWorldPose(*parent);
            }
            // The cache holds for the length of this loop because nothing in it moves a node. It
            // helps when neighbours in the list share a parent; otherwise the parent's pose is
            // simply read again.
            pose.matrix = parentPose.matrix * LocalMatrix(node);
            pose.rotation = parentPose.rotation * node.localRotation;
            pose.scale = parentPose.scale * node.localScale;
        } else {
            pose = ReadWorldPose(node);
        }
        // The size comes before the target, since SetTarget uses the bound radius that a resize
        // updates.
        UpdateDims(h, pose.scale);
        h.appliedCenter = h.owner->center;
        btTransform t = ColliderTransform(h, pose);
        h.path.SetTarget(t.getOrigin(), Bt(pose.rotation), frameSec, settings.teleportDistance, h.boundRadius);
        bound = std::max(bound, h.path.reach);
        ApplyColliderFilter(h);  // the node's layer may have changed
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        if (!b.live) continue;
        // Mass, drag, gravity and the kinematic switch are picked up here, before the kind of the
        // body is looked at.
        ApplyBodyParams(b);
        ApplyBodyFilter(b);
        if (b.Kinematic()) {
            btTransform t = BodyTransformFromNode(b);
            // A single shape is centred on the body's origin and has its radius cached. A compound
            // is asked for its own, which includes how far its parts lie from the origin.
            float radius = b.single ? b.single->boundRadius
                                    : static_cast<float>(b.object->getCollisionShape()->getAngularMotionDisc());
            b.path.SetTarget(t.getOrigin(), t.getRotation(), frameSec, settings.teleportDistance, radius);
            bound = std::max(bound, b.path.reach);
        }
    }
    // The paths are even over the frame, so one substep covers an equal share: a reach of 3 in 3
    // substeps gives 1. Dynamic bodies are not part of this bound.
    motionBound = bound / static_cast<float>(substeps);
}

void PhysicsWorld::Impl::PrepareSubstep(float alpha0, float alpha1) {
    if (filtersDirty) {
        filtersDirty = false;
        for (Collider::Handle* h : colliders) ApplyColliderFilter(*h);
        for (Rigidbody::Handle* b : bodies) ApplyBodyFilter(*b);
    }
    for (size_t i = 0; i < colliders.size(); ++i) {
        Collider::Handle& h = *colliders[i];
        if (!h.ownActive) continue;
        // With 2 substeps the path is cut at 0, 0.5 and 1. The start of each substep equals the
        // end of the one before, so contacts see a continuous motion.
        h.stepStart = h.path.At(alpha0);
        SetKinematicStep(*h.object, h.path, h.stepStart, h.path.At(alpha1));
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        if (!b.live) continue;
        if (b.Kinematic()) {
            b.stepStart = b.path.At(alpha0);
            SetKinematicStep(*b.object, b.path, b.stepStart, b.path.At(alpha1));
            continue;
        }
        // Code moved the node since the body last wrote it: the body jumps
        // there, keeping its velocity.
        const Node& node = b.owner->node();
        // Exact comparison works because the stored values were read back from the node after it
        // was written. Only the local pose and the parent are compared: a parent that moves does
        // not carry a dynamic body along, and WriteBack puts the node back at the body's world
        // pose. SyncFromNode is the way to make the body take such a move.
        if (!b.written || node.localPosition != b.writtenPosition || node.localRotation != b.writtenRotation ||
            node.parent() != b.writtenParent)
            SnapBody(b);
        b.stepStart = b.object->getWorldTransform();
        // Bullet clears the applied forces after each step, so a force meant for the frame is
        // applied again in every substep.
        if (b.pendingForce != glm::vec3(0.0f)) b.object->applyCentralForce(Bt(b.pendingForce));
        if (b.pendingTorque != glm::vec3(0.0f)) b.object->applyTorque(Bt(b.pendingTorque));
    }
}

void PhysicsWorld::Impl::Sweep(float stepSec) {
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        // Runs after PrepareSubstep, so kinematic targets already have the start and end of their
        // motion. Bodies are swept one at a time, in list order.
        if (!b.Dynamic() || b.owner->collisionDetection != CollisionDetection::Continuous || b.members.empty()) continue;
        SweepBody(b, stepSec);
    }
}

// Sweeps the body's shapes over the substep against every object its layer
// meets (kinematic ones moving over the same substep) and stops it at the
// first touch.
void PhysicsWorld::Impl::SweepBody(Rigidbody::Handle& b, float stepSec) {
    btRigidBody& object = *b.object;
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (!proxy || proxy->m_collisionFilterGroup == 0) return;
    // Predicts the velocity Bullet will integrate with, as gravity and forces have not acted yet.
    // At 100 units per second and 1/60 s the sweep is about 1.7 units long, enough to pass through
    // a thin wall between two discrete tests.
    btVector3 velocity = object.getLinearVelocity() + object.getGravity() * stepSec +
                         Bt(b.pendingForce) * (object.getInvMass() * stepSec);
    btVector3 motion = velocity * stepSec;
    if (motion.length() < kMinSweepDistance) return;

    const btTransform from = object.getWorldTransform();
    btTransform to = from;
    // The rotation is held fixed over the sweep; only the origin moves.
    to.setOrigin(from.getOrigin() + motion);

    // Real fractions lie between 0 and 1, so 2 means nothing was hit and any valid hit beats it.
    // The value is shared by all members and candidates, which leaves the earliest touch of the
    // whole body.
    float best = 2.0f;
    Collider::Handle* hitSelf = nullptr;
    Collider::Handle* hitOther = nullptr;
    btVector3 hitPoint(0, 0, 0);
    btVector3 hitNormal(0, 0, 0);
    btVector3 hitVelocity(0, 0, 0);  // the target's own velocity over the substep

    glm::vec3 scale = b.single ? glm::vec3(0.0f) : b.owner->node().LossyScale();
    for (Collider::Handle* member : b.members) {
        btTransform local = btTransform::getIdentity();
        // A single collider's centre is the body's origin, so its local transform is the identity;
        // parts of a compound are moved out to their scaled centres.
        if (!b.single) local.setOrigin(Bt(scale * member->owner->center));
        btTransform childFrom = from * local;
        btTransform childTo = to * local;
        // The broadphase wants the box of the cast shape relative to the ray, so it is taken
        // around zero with the rotation alone.
        btTransform rotationOnly(childFrom.getRotation());
        btVector3 castMin;
        btVector3 castMax;
        member->shape->getAabb(rotationOnly, castMin, castMax);
        // The broadphase has not yet seen this substep's kinematic moves. Widening the box by the
        // furthest such move keeps targets that fly into the path among the candidates.
        btVector3 reach(motionBound, motionBound, motionBound);
        castMin -= reach;
        castMax += reach;

        candidates.clear();
        SweepCollector collector(candidates, &object, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask,
                                 childFrom.getOrigin(), childTo.getOrigin());
        broadphase.rayTest(childFrom.getOrigin(), childTo.getOrigin(), collector, castMin, castMax);

        for (const btCollisionObject* candidate : candidates) {
            auto test = [&](Collider::Handle& target, const btTransform& t0, const btTransform& t1) {
                if (!target.live || target.owner->isTrigger) return;
                // Both shapes move from their start to their end poses during the cast, so two
                // fast objects that cross are caught even if neither lies on the other's path at
                // the start.
                btContinuousConvexCollision cast(member->shape.get(), target.shape.get(), &simplexSolver, &penetrationSolver);
                btConvexCast::CastResult result;
                if (!cast.calcTimeOfImpact(childFrom, childTo, t0, t1, result)) return;
                if (result.m_fraction < 0.0f || result.m_fraction >= best) return;
                best = static_cast<float>(result.m_fraction);
                hitSelf = member;
                hitOther = &target;
                hitPoint = result.m_hitPoint;
                hitNormal = result.m_normal;
                // The speed of the target's centre. For a dynamic target both poses are the same,
                // so it counts as standing still.
                hitVelocity = (t1.getOrigin() - t0.getOrigin()) / stepSec;
            };
            if (candidate->getUserIndex() == kColliderObject) {
                auto& target = *static_cast<Collider::Handle*>(candidate->getUserPointer());
                if (target.ownActive) test(target, target.stepStart, candidate->getWorldTransform());
            } else if (candidate->getUserIndex() == kBodyObject) {
                auto& other = *static_cast<Rigidbody::Handle*>(candidate->getUserPointer());
                if (!other.live) continue;
                const btTransform& end = candidate->getWorldTransform();
                // A dynamic target is tested where it is now, because where it ends the substep is
                // not known before Bullet's step.
                const btTransform& start = other.Kinematic() ? other.stepStart : end;
                if (other.single) {
                    test(*other.single, start, end);
                } else {
                    glm::vec3 otherScale = other.owner->node().LossyScale();
                    for (Collider::Handle* part : other.members) {
                        btTransform partLocal(btQuaternion::getIdentity(), Bt(otherScale * part->owner->center));
                        test(*part, start * partLocal, end * partLocal);
                    }
                }
            }
        }
    }
    if (!hitSelf) return;

    // Stop at the touching point and drop the part of the velocity that goes
    // into the surface (relative to the target, which may be flying). The
    // step runs from there; after it the body is put where that velocity
    // takes it from the touch over the rest of the substep, whatever Bullet
    // made of a target that its discrete pass sees at the substep's end.
    btTransform touch = from;
    touch.setOrigin(from.getOrigin() + motion * best);
    object.setCenterOfMassTransform(touch);
    object.setInterpolationWorldTransform(touch);
    if (hitNormal.length2() > 0.0f) hitNormal.normalize();
    btVector3 current = object.getLinearVelocity();
    // The normal points from the target to this body, so a negative value means they are closing.
    // Falling at 10 onto a still floor gives -10 and leaves 0. If the floor rises at 5 the value
    // is -15 and the body leaves with +5, the floor's own speed. Motion along the surface is kept.
    btScalar into = (current - hitVelocity).dot(hitNormal);
    if (into < 0.0f) current -= hitNormal * into;
    object.setLinearVelocity(current);
    b.swept = true;
    b.touchOrigin = touch.getOrigin();
    b.touchVelocity = current;
    // A touch at fraction 0.25 of a 1/60 s substep leaves 0.0125 s to travel with the corrected
    // velocity.
    b.touchRemainingSec = (1.0f - best) * stepSec;
    AddContact(hitSelf, hitOther, hitPoint, hitNormal, true);
}

void PhysicsWorld::Impl::PlaceSweptBodies() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        if (!b.swept) continue;
        b.swept = false;
        if (!b.Dynamic()) continue;
        btTransform t = b.object->getWorldTransform();
        // The place and linear velocity from Bullet's step are replaced; its rotation and angular
        // velocity stay, so a hit can still make the body spin.
        t.setOrigin(b.touchOrigin + b.touchVelocity * b.touchRemainingSec);
        b.object->setCenterOfMassTransform(t);
        b.object->setInterpolationWorldTransform(t);
        b.object->setLinearVelocity(b.touchVelocity);
    }
}

// Turns a Bullet object back into the collider that was touched. The child index matters only for
// a body with a compound shape; a null object, an unknown index or an object of another kind gives
// null, which callers have to check.
Collider::Handle* PhysicsWorld::Impl::ColliderAt(const btCollisionObject* object, int childIndex) const {
    if (!object) return nullptr;
    if (object->getUserIndex() == kColliderObject) return static_cast<Collider::Handle*>(object->getUserPointer());
    if (object->getUserIndex() != kBodyObject) return nullptr;
    auto* body = static_cast<Rigidbody::Handle*>(object->getUserPointer());
    if (body->single) return body->single;
    if (childIndex >= 0 && childIndex < static_cast<int>(body->members.size()))
        return body->members[static_cast<size_t>(childIndex)];
    return nullptr;
}

void PhysicsWorld::Impl::AddContact(Collider::Handle* a, Collider::Handle* b, const btVector3& point,
                                    const btVector3& normalFromBToA, bool fromSweep) {
    btVector3 normal = normalFromBToA;
    // Records hold the lower id first. Swapping the colliders reverses the meaning of the normal,
    // so it is negated with them: ids 9 and 4 become 4 and 9, and the normal still points from the
    // second towards the first.
    if (a->id > b->id) {
        std::swap(a, b);
        normal = -normal;
    }
    std::uint64_t key = PairKey(a->id, b->id);
    PairRecord* record = nullptr;
    for (PairRecord& r : records)
        if (r.key == key) {
            record = &r;
            break;
        }
    if (!record) {
        // The record pointer refers into the vector and is used only until this call ends, so
        // growth in a later call does no harm.
        records.emplace_back();
        record = &records.back();
        record->key = key;
        record->a = a;
        record->b = b;
        record->fromSweep = fromSweep;
    } else if (record->fromSweep && !fromSweep) {
        return;  // the sweep's first touch describes the contact
    }
    // Points past the fourth are dropped; the pair itself is already recorded.
    if (record->count >= static_cast<int>(record->contacts.size())) return;
    ContactPoint& contact = record->contacts[static_cast<size_t>(record->count++)];
    contact.point = Glm(point);
    contact.normal = Glm(normal);
}

// Compares the pairs touching now with those of the substep before and queues an event for each
// new one. The test is that a contact point exists, not how deep it is, so points Bullet keeps
// within its contact threshold count as touching.
void PhysicsWorld::Impl::GatherContacts() {
    int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        int count = manifold->getNumContacts();
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& p = manifold->getContactPoint(j);
            Collider::Handle* a = ColliderAt(manifold->getBody0(), p.m_index0);
            Collider::Handle* b = ColliderAt(manifold->getBody1(), p.m_index1);
            if (!a || !b || a == b || !a->live || !b->live) continue;
            // The two surfaces do not meet exactly, so the midpoint between their points stands
            // for the contact.
            btVector3 point = (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f;
            AddContact(a, b, point, p.m_normalWorldOnB, false);
        }
    }
    // Sorted by key so that one pass over both lists finds the new pairs. With 5 and 9 touching
    // before and 5 and 7 now, 5 is skipped, 7 becomes an event, and 9 drops out without one. The
    // event order also follows the ids, not Bullet's order.
    std::sort(records.begin(), records.end(), [](const PairRecord& x, const PairRecord& y) { return x.key < y.key; });
    touchingNext.clear();
    size_t k = 0;
    for (const PairRecord& r : records) {
        touchingNext.push_back(r.key);
        while (k < touching.size() && touching[k] < r.key) ++k;
        if (k < touching.size() && touching[k] == r.key) continue;
        events.push_back(r);
    }
    touching.swap(touchingNext);
}

void PhysicsWorld::Impl::WriteBack() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        if (!b.Dynamic()) continue;
        const btTransform& t = b.object->getWorldTransform();
        btQuaternion q = t.getRotation();
        Node& node = b.owner->node();
        // Takes the offset off again to get from the shape's centre to the node.
        node.SetPosition(Glm(t.getOrigin() - quatRotate(q, b.offset)));
        node.SetRotation(glm::normalize(Glm(q)));
        // Read back from the node instead of computed, so that PrepareSubstep later compares
        // against exactly what the node stored.
        b.writtenPosition = node.localPosition;
        b.writtenRotation = node.localRotation;
        b.writtenParent = node.parent();
        b.written = true;
    }
}

void PhysicsWorld::Impl::Dispatch() {
    // Listeners may switch colliders off or on: that changes `touching`, not
    // this list, and nothing is freed before the frame's end.
    for (size_t i = 0; i < events.size(); ++i) {
        const PairRecord& record = events[i];
        Deliver(*record.a, *record.b, record, false);
        Deliver(*record.b, *record.a, record, true);
    }
    events.clear();
}

// Tells the components on one collider's node about the other. The record's normals point towards
// the lower id, so they are flipped for the higher one, and each listener sees normals that point
// from the other collider to itself.
void PhysicsWorld::Impl::Deliver(Collider::Handle& self, Collider::Handle& other, const PairRecord& record, bool flip) {
    Collision collision;
    collision.collider = other.owner;
    // A disabled body is reported as none, since its colliders then act on their own.
    collision.rigidbody = other.body && other.body->live ? other.body->owner : nullptr;
    collision.node = &other.owner->node();
    collision.contactCount = record.count;
    for (int i = 0; i < record.count; ++i) {
        auto slot = static_cast<size_t>(i);
        collision.contacts[slot].point = record.contacts[slot].point;
        collision.contacts[slot].normal = flip ? -record.contacts[slot].normal : record.contacts[slot].normal;
    }
    Node& node = self.owner->node();
    // Indexed with the size read anew each round, because a listener may add components to the
    // node while it is being told.
    for (size_t i = 0; i < node.components().size(); ++i) {
        Component* component = node.components()[i].get();
        if (!component->IsActiveAndEnabled()) continue;
        if (auto* listener = dynamic_cast<CollisionListener*>(component)) listener->OnCollisionEnter(collision);
    }
}

bool PhysicsWorld::Impl::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                 RaycastHit& hit, std::uint32_t layerMask) {
    float length = glm::length(direction);
    // The negated comparisons also turn away NaN. The direction may have any length above the tiny
    // limit, as it is normalized below.
    if (!(length > 1e-12f) || !std::isfinite(length) || !(maxDistance > 0.0f) || layerMask == 0) return false;
    maxDistance = std::min(maxDistance, kMaxRayDistance);
    btVector3 from = Bt(origin);
    btVector3 to = Bt(origin + direction / length * maxDistance);
    LayerRayCallback callback(from, to, layerMask);
    // The ray sees the poses of Bullet's objects. A collider's node that was moved since the last
    // step is still hit at its old place.
    dynamics.rayTest(from, to, callback);
    if (!callback.hasHit()) return false;
    Collider::Handle* collider = ColliderAt(callback.m_collisionObject, callback.childIndex);
    if (!collider) return false;
    hit.point = Glm(callback.m_hitPointWorld);
    btVector3 normal = callback.m_hitNormalWorld;
    if (normal.length2() > 0.0f) normal.normalize();
    hit.normal = Glm(normal);
    // The fraction refers to the distance after the cut, so the result is in world units: a hit at
    // 0.25 of a 100 unit ray is 25 away, whatever the length of the direction passed in.
    hit.distance = static_cast<float>(callback.m_closestHitFraction) * maxDistance;
    hit.collider = collider->owner;
    return true;
}

// ---------------------------------------------------------------- the world registry

namespace {

struct Registration {
    World* world;
    PhysicsWorld* physics;
    NodeRef root;  // empty once the world is gone, so a new world at the same address is not matched
};

// A function-local static is built at first use, so it does not depend on the order in which other
// static objects are set up.
std::vector<Registration>& Registry() {
    static std::vector<Registration> registry;
    return registry;
}

}  // namespace

PhysicsWorld::PhysicsWorld(World& world, PhysicsSettings settings) : state(std::make_unique<Impl>(world, settings)) {
    world.AddSystem(FramePhase::Physics, this);
    // Checked before this one is registered, so a match means that another simulation already
    // serves the world. The early return leaves this one out of the registry, and components do
    // not find it through Of.
    if (Of(world)) {
        Debug::Diagnostic(LogLevel::Error, "a world has one physics simulation; the second one stays empty");
        return;
    }
    Registry().push_back({&world, this, world.Root().Ref()});

    // Adopt what woke before this simulation existed.
    std::vector<Rigidbody*> rigidbodies;
    world.Root().GetComponentsInChildren<Rigidbody>(rigidbodies, true);
    for (Rigidbody* rb : rigidbodies)
        if (rb->HasAwoken() && rb->handle()) state->Join(*rb->handle());
    std::vector<Collider*> found;
    world.Root().GetComponentsInChildren<Collider>(found, true);
    for (Collider* c : found)
        if (c->handle()) state->Join(*c->handle());
    // Refreshing waits until all have joined, because RefreshCollider asks whether the collider's
    // body is in this same simulation. Colliders without a shape did not join and are filtered out
    // by the physics check.
    for (Collider* c : found)
        if (c->handle() && c->handle()->physics == state.get()) state->RefreshCollider(*c->handle());
    for (Rigidbody* rb : rigidbodies)
        if (rb->handle() && rb->handle()->physics == state.get()) state->RefreshBody(*rb->handle());
}

PhysicsWorld::~PhysicsWorld() {
    auto& registry = Registry();
    std::erase_if(registry, [this](const Registration& r) { return r.physics == this; });
    // The world may have gone first. The root reference tells, and without it the stored world
    // pointer must not be used.
    if (state->rootRef.Get()) state->world->RemoveSystem(FramePhase::Physics, this);
}

PhysicsWorld* PhysicsWorld::Of(World& world) {
    for (const Registration& r : Registry())
        if (r.world == &world && r.root.Get() == &world.Root()) return r.physics;
    return nullptr;
}

PhysicsWorld* PhysicsWorld::Current() {
    World* world = World::Current();
    return world ? Of(*world) : nullptr;
}

void PhysicsWorld::SetLayerCollision(int layerA, int layerB, bool collide) {
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) {
        Debug::Diagnostic(LogLevel::Error, "layer collision for a layer outside 0..31: " + std::to_string(layerA) +
                                               ", " + std::to_string(layerB));
        return;
    }
    auto& masks = state->layerMasks;
    auto a = static_cast<size_t>(layerA);
    auto b = static_cast<size_t>(layerB);
    if (collide) {
        // Both masks change together to keep the matrix symmetric, as the pair test asks both
        // sides. With equal layers both lines set the same bit.
        masks[a] |= LayerBit(layerB);
        masks[b] |= LayerBit(layerA);
    } else {
        masks[a] &= ~LayerBit(layerB);
        masks[b] &= ~LayerBit(layerA);
    }
    state->filtersDirty = true;
}

bool PhysicsWorld::LayersCollide(int layerA, int layerB) const {
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) return false;
    return (state->layerMasks[static_cast<size_t>(layerA)] & LayerBit(layerB)) != 0;
}

// Pending layer matrix changes are applied before the ray, which keeps Bullet's filters current
// between steps as well. A node's own layer field, by contrast, is read for live colliders and
// bodies when a frame begins.
bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                           std::uint32_t layerMask) const {
    if (state->filtersDirty) {
        state->filtersDirty = false;
        for (Collider::Handle* h : state->colliders) state->ApplyColliderFilter(*h);
        for (Rigidbody::Handle* b : state->bodies) state->ApplyBodyFilter(*b);
    }
    return state->Raycast(origin, direction, maxDistance, hit, layerMask);
}

void PhysicsWorld::RunFrameStep(World& world) { state->Step(world.time().DeltaTime()); }

const PhysicsSettings& PhysicsWorld::settings() const { return state->settings; }

int PhysicsWorld::ColliderCount() const {
    int count = 0;
    // Counts enabled colliders; parked ones stay in the list and are left out.
    for (const Collider::Handle* h : state->colliders)
        if (h->live) ++count;
    return count;
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                      std::uint32_t layerMask) {
    PhysicsWorld* physics = PhysicsWorld::Current();
    return physics && physics->Raycast(origin, direction, maxDistance, hit, layerMask);
}

// ---------------------------------------------------------------- components

namespace {

void Link(Collider::Handle& collider, Rigidbody::Handle& body) {
    // Collider and body may wake in either order and each tries to link, so the second attempt has
    // to be harmless and must not add a duplicate.
    if (collider.body == &body) return;
    collider.body = &body;
    body.colliders.push_back(&collider);
}

void Unlink(Collider::Handle& collider) {
    Rigidbody::Handle* body = collider.body;
    if (!body) return;
    collider.body = nullptr;
    // Taken off the linked list before the rebuild, which gathers the members from that list and
    // would otherwise pick this collider's shape up again.
    std::erase(body->colliders, &collider);
    bool member = std::find(body->members.begin(), body->members.end(), &collider) != body->members.end();
    if (member) {
        if (body->physics) {
            body->physics->RebuildBodyShape(*body);
        } else {
            // The body's shape must not keep pointing at this collider's shape.
            std::erase(body->members, &collider);
            body->single = nullptr;
            while (body->compound->getNumChildShapes() > 0)
                body->compound->removeChildShapeByIndex(body->compound->getNumChildShapes() - 1);
            body->object->setCollisionShape(body->compound.get());
        }
    }
}

}  // namespace

Collider::Collider() = default;

Collider::~Collider() {
    if (!physicsHandle) return;
    // The order matters: leaving takes the Bullet object out of the world, unlinking makes the
    // body drop its pointer to the shape, and only then may the handle free both. After OnDestroy
    // the handle is gone and this does nothing.
    if (physicsHandle->physics) physicsHandle->physics->Leave(*physicsHandle);
    Unlink(*physicsHandle);
    physicsHandle.reset();
}

Rigidbody* Collider::attachedRigidbody() const {
    // Before the two are linked, the node is searched for the component instead.
    return physicsHandle && physicsHandle->body ? physicsHandle->body->owner : node().GetComponent<Rigidbody>();
}

void Collider::Awake() {
    if (physicsHandle) return;
    auto h = std::make_unique<Handle>();
    h->owner = this;
    h->kind = KindOf(*this);
    h->shape = MakeShape(h->kind);
    if (!h->shape) {
        Debug::Diagnostic(LogLevel::Error, "a collider without a shape does nothing: " + node().Path());
        // The handle is kept although it has no object, so Awake does not repeat the message. Its
        // physics pointer stays null, and the other methods then do nothing with Bullet.
        physicsHandle = std::move(h);
        return;
    }
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, h->shape.get());
    h->object = std::make_unique<btRigidBody>(info);
    // Kinematic, because the collider's own object follows its node and is not moved by contacts.
    h->object->setCollisionFlags(h->object->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    h->object->setUserIndex(kColliderObject);
    h->object->setUserPointer(h.get());
    physicsHandle = std::move(h);
    UpdateDims(*physicsHandle, node().LossyScale());
    // Linked before joining, so that the first refresh already knows which body may carry the
    // collider.
    if (auto* rb = node().GetComponent<Rigidbody>(); rb && rb->handle()) Link(*physicsHandle, *rb->handle());
    if (PhysicsWorld* physics = PhysicsWorld::Of(world())) physics->impl().Join(*physicsHandle);
}

void Collider::OnEnable() {
    if (!physicsHandle) return;
    physicsHandle->live = true;
    if (physicsHandle->physics) physicsHandle->physics->RefreshCollider(*physicsHandle);
}

void Collider::OnDisable() {
    if (!physicsHandle) return;
    physicsHandle->live = false;
    if (!physicsHandle->physics) return;
    // Forgetting the pairs means that a collider switched off and on while touching reports the
    // touch again.
    physicsHandle->physics->ForgetPairs(physicsHandle->id);
    physicsHandle->physics->RefreshCollider(*physicsHandle);
}

void Collider::OnDestroy() {
    if (!physicsHandle) return;
    physicsHandle->live = false;
    if (physicsHandle->physics) physicsHandle->physics->Leave(*physicsHandle);
    Unlink(*physicsHandle);
    physicsHandle.reset();
}

// The handle and Bullet object exist from construction, so velocities can be read and set before
// Awake. The object starts on the empty compound, which is the shape it returns to whenever no
// collider's shape is in use.
Rigidbody::Rigidbody() : bodyHandle(std::make_unique<Handle>()) {
    Handle& b = *bodyHandle;
    b.owner = this;
    b.compound = std::make_unique<btCompoundShape>(false);
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.compound.get(), btVector3(0.1f, 0.1f, 0.1f));
    b.object = std::make_unique<btRigidBody>(info);
    b.object->setUserIndex(kBodyObject);
    b.object->setUserPointer(&b);
    b.members.reserve(2);
    b.colliders.reserve(2);
}

namespace {

// Runs from OnDestroy and again from the destructor; the second time the lists are empty and it
// changes nothing.
void ReleaseBody(Rigidbody::Handle& b) {
    if (b.physics) b.physics->Leave(b);
    b.live = false;
    b.members.clear();
    b.single = nullptr;
    // A single member's shape belongs to its collider, so the body goes back to the compound it
    // owns.
    b.object->setCollisionShape(b.compound.get());
    std::vector<Collider::Handle*> linked;
    // The list is swapped out first and each back pointer cleared before its refresh. The collider
    // then finds no body and goes back to following its node with its own object.
    linked.swap(b.colliders);
    for (Collider::Handle* c : linked) {
        c->body = nullptr;
        if (c->physics) c->physics->RefreshCollider(*c);
    }
}

}  // namespace

Rigidbody::~Rigidbody() {
    if (bodyHandle) ReleaseBody(*bodyHandle);
}

void Rigidbody::Awake() {
    for (const auto& component : node().components())
        if (auto* collider = dynamic_cast<Collider*>(component.get()); collider && collider->handle())
            Link(*collider->handle(), *bodyHandle);
    if (PhysicsWorld* physics = PhysicsWorld::Of(world())) physics->impl().Join(*bodyHandle);
}

void Rigidbody::OnEnable() {
    bodyHandle->live = true;
    if (bodyHandle->physics) bodyHandle->physics->RefreshBody(*bodyHandle);
}

void Rigidbody::OnDisable() {
    bodyHandle->live = false;
    if (bodyHandle->physics) {
        // The refresh zeroes velocities and pending forces itself; without a simulation the same
        // is done by hand below.
        bodyHandle->physics->RefreshBody(*bodyHandle);
    } else {
        bodyHandle->object->setLinearVelocity(btVector3(0, 0, 0));
        bodyHandle->object->setAngularVelocity(btVector3(0, 0, 0));
        bodyHandle->pendingForce = glm::vec3(0.0f);
        bodyHandle->pendingTorque = glm::vec3(0.0f);
    }
}

void Rigidbody::OnDestroy() { ReleaseBody(*bodyHandle); }

glm::vec3 Rigidbody::Velocity() const { return Glm(bodyHandle->object->getLinearVelocity()); }

void Rigidbody::SetVelocity(const glm::vec3& velocity) { bodyHandle->object->setLinearVelocity(Bt(velocity)); }

glm::vec3 Rigidbody::AngularVelocity() const { return Glm(bodyHandle->object->getAngularVelocity()); }

void Rigidbody::SetAngularVelocity(const glm::vec3& velocity) { bodyHandle->object->setAngularVelocity(Bt(velocity)); }

// Force and Acceleration are gathered and act over the whole next frame, while Impulse and
// VelocityChange alter the velocity at once. With mass 2, an Impulse of 10 adds 5 units per
// second; a Force of 10 over a 1/60 s frame adds about 0.083.
void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (isKinematic) return;
    float safeMass = std::max(mass, 1e-4f);
    switch (mode) {
        case ForceMode::Force: bodyHandle->pendingForce += force; break;
        // Multiplied by the mass here so that Bullet's division by it leaves the requested
        // acceleration.
        case ForceMode::Acceleration: bodyHandle->pendingForce += force * safeMass; break;
        case ForceMode::Impulse: SetVelocity(Velocity() + force / safeMass); break;
        case ForceMode::VelocityChange: SetVelocity(Velocity() + force); break;
    }
}

void Rigidbody::AddRelativeTorque(const glm::vec3& torque, ForceMode mode) {
    if (isKinematic) return;
    Handle& b = *bodyHandle;
    // The inertia below depends on the mass field, which may have been changed since the last
    // frame.
    if (b.physics) b.physics->ApplyBodyParams(b);
    // The torque is given in the body's own axes and has to be turned into world axes. A body
    // outside the simulation has no current pose in Bullet, so the node's rotation is used, or
    // none before it woke.
    btQuaternion q = b.live && b.physics ? b.object->getWorldTransform().getRotation()
                                         : (HasAwoken() ? Bt(node().Rotation()) : btQuaternion::getIdentity());
    btVector3 local = Bt(torque);
    btVector3 invInertia = b.object->getInvInertiaDiagLocal();
    // An inverse of 0 means that the axis cannot turn, as for a kinematic body, so it gets no
    // torque instead of a division by zero.
    auto inertiaOf = [](btScalar inv) { return inv > 0.0f ? 1.0f / inv : 0.0f; };
    switch (mode) {
        case ForceMode::Force: b.pendingTorque += Glm(quatRotate(q, local)); break;
        case ForceMode::Acceleration: {
            btVector3 scaled(local.x() * inertiaOf(invInertia.x()), local.y() * inertiaOf(invInertia.y()),
                             local.z() * inertiaOf(invInertia.z()));
            b.pendingTorque += Glm(quatRotate(q, scaled));
            break;
        }
        case ForceMode::Impulse: {
            // In the body's axes the inertia is diagonal.
            btVector3 spin(local.x() * invInertia.x(), local.y() * invInertia.y(), local.z() * invInertia.z());
            b.object->setAngularVelocity(b.object->getAngularVelocity() + quatRotate(q, spin));
            break;
        }
        case ForceMode::VelocityChange:
            b.object->setAngularVelocity(b.object->getAngularVelocity() + quatRotate(q, local));
            break;
    }
}

// Moves the body to its node at once and keeps its velocity. It also covers a move of the node's
// parent, which the check in PrepareSubstep does not see.
void Rigidbody::SyncFromNode() {
    Handle& b = *bodyHandle;
    if (b.physics && b.live) b.physics->SnapBody(b);
}

}  // namespace sky
