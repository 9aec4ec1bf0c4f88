/*
 * Gives each collider a Bullet shape and a kinematic object of its own, keeps the shape sized to
 * the component's fields and the node's scale, and ties the collider to the Rigidbody on its node.
 * Awake does the one-time work; enabling and disabling flip the live flag and ask the simulation
 * for a refresh. DesiredDims works out a size and UpdateDims touches Bullet only when it differs
 * from the applied one. Teardown leaves the simulation, then unlinks, then frees the handle,
 * because the body may be using the shape until it is unlinked.
 */
#include "platform/physics_internal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/log.h"

namespace sky {

using namespace physics_detail;

namespace {

ShapeKind KindOf(const Collider& collider) {
    if (dynamic_cast<const BoxCollider*>(&collider)) return ShapeKind::Box;
    if (dynamic_cast<const SphereCollider*>(&collider)) return ShapeKind::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(&collider)) return ShapeKind::Capsule;
    return ShapeKind::None;
}

std::unique_ptr<btConvexInternalShape> MakeShape(ShapeKind kind) {
    switch (kind) {
        // A box of size 1, so that ApplyDims can pass full extents as the scaling: a wanted half
        // extent of 2 gives scaling 4, and 0.5 * 4 = 2.
        case ShapeKind::Box: return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        case ShapeKind::Sphere: return std::make_unique<btSphereShape>(0.5f);
        case ShapeKind::Capsule: return std::make_unique<SizedCapsule>();
        case ShapeKind::None: break;
    }
    return nullptr;
}

void ApplyDims(Collider::Handle& h, const glm::vec4& dims) {
    switch (h.kind) {
        case ShapeKind::Box: {
            auto* box = static_cast<btBoxShape*>(h.shape.get());
            // The thinnest side sets the margin: a half extent of 0.02 gets 0.005, and from 0.04
            // up the cap of 0.01 holds.
            float minHalf = std::min({dims.x, dims.y, dims.z});
            // The margin first, then the scaling: Bullet keeps the extents
            // with margin when either changes.
            box->setMargin(std::min(kMaxBoxMargin, 0.25f * minHalf));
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
    // KinematicPath multiplies this by the turning speed to bound how far a rotation carries any
    // point of the shape.
    h.boundRadius = h.shape ? static_cast<float>(h.shape->getAngularMotionDisc()) : 0.0f;
}

}  // namespace

namespace physics_detail {

// Packs the size into one vector that can be compared at once: half extents for a box, the radius
// in x for a sphere, and for a capsule the radius, half the length between the cap centres, and
// the axis in w. Absolute values let a mirrored node keep a valid size.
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
            float r = std::max(std::fabs(sphere.radius) * std::max({s.x, s.y, s.z}), kMinExtent);
            return glm::vec4(r, 0.0f, 0.0f, 0.0f);
        }
        case ShapeKind::Capsule: {
            const auto& capsule = static_cast<const CapsuleCollider&>(*h.owner);
            // Clamped because the axis indexes the scale here and Bullet's dimensions in SetSize.
            int axis = std::clamp(capsule.direction, 0, 2);
            // The radius follows the larger scale of the two axes across the capsule; for
            // direction 1 these are Z and X.
            float r = std::max(std::fabs(capsule.radius) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]), kMinExtent);
            float height = std::max(std::fabs(capsule.height) * s[axis], 2.0f * r);
            // Radius 0.5 and height 2 give 0.5. A height of 0.6 was raised to 1 above, which gives
            // 0, a plain ball, and never a negative length.
            return glm::vec4(r, 0.5f * height - r, 0.0f, static_cast<float>(axis));
        }
        case ShapeKind::None: break;
    }
    return glm::vec4(0.0f);
}

bool UpdateDims(Collider::Handle& h, const glm::vec3& scale) {
    if (!h.shape) return false;
    glm::vec4 dims = DesiredDims(h, scale);
    // The applied size starts at -1 in each component, which no wanted size equals, so the first
    // call gets through.
    if (dims == h.dims) return false;
    ApplyDims(h, dims);
    return true;
}

btTransform ColliderTransform(const Collider::Handle& h, const WorldPose& pose) {
    // The centre goes through the full matrix and so picks up the node's scale. The transform
    // returned carries no scale; that is already in the shape's size.
    glm::vec3 origin = glm::vec3(pose.matrix * glm::vec4(h.owner->center, 1.0f));
    return btTransform(Bt(pose.rotation), Bt(origin));
}

void Link(Collider::Handle& collider, Rigidbody::Handle& body) {
    // Both components try to link when they wake, so a repeat must not list the collider twice. A
    // collider tied to another body needs Unlink first, as the old body's list is not touched
    // here.
    if (collider.body == &body) return;
    collider.body = &body;
    body.colliders.push_back(&collider);
}

void Unlink(Collider::Handle& collider) {
    Rigidbody::Handle* body = collider.body;
    if (!body) return;
    collider.body = nullptr;
    std::erase(body->colliders, &collider);
    bool member = std::find(body->members.begin(), body->members.end(), &collider) != body->members.end();
    if (member) {
        if (body->physics) {
            // The collider is already off the body's list, so the rebuild cannot pick it up again.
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

}  // namespace physics_detail

// ---------------------------------------------------------------- components

Collider::Collider() = default;

Collider::~Collider() {
    if (!physicsHandle) return;
    if (physicsHandle->physics) physicsHandle->physics->Leave(*physicsHandle);
    Unlink(*physicsHandle);
    physicsHandle.reset();
}

Rigidbody* Collider::attachedRigidbody() const {
    // The link exists only once the collider has woken; until then the node is searched.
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
        // The handle is kept without an object, so a second Awake returns early. It never joins a
        // simulation, and the later lifecycle calls do little more than set its flag.
        physicsHandle = std::move(h);
        return;
    }
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, h->shape.get());
    h->object = std::make_unique<btRigidBody>(info);
    h->object->setCollisionFlags(h->object->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    h->object->setUserIndex(kColliderObject);
    // The handle lives on the heap, so this pointer stays valid when ownership moves to the member
    // below.
    h->object->setUserPointer(h.get());
    physicsHandle = std::move(h);
    // Sized and linked before joining, so that the simulation receives a collider that is complete
    // and knows its body.
    UpdateDims(*physicsHandle, node().LossyScale());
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
    // Touching pairs are dropped by id, so that a contact after the next enable counts as a new
    // one.
    physicsHandle->physics->ForgetPairs(physicsHandle->id);
    physicsHandle->physics->RefreshCollider(*physicsHandle);
}

void Collider::OnDestroy() {
    if (!physicsHandle) return;
    physicsHandle->live = false;
    if (physicsHandle->physics) physicsHandle->physics->Leave(*physicsHandle);
    Unlink(*physicsHandle);
    // Leaves the destructor nothing to do when it runs after this.
    physicsHandle.reset();
}

}  // namespace sky
