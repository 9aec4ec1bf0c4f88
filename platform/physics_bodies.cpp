/*
 * Keeps each Rigidbody's Bullet object in line with its component: builds the shape from the live
 * colliders on the node, copies mass, drag, gravity and kinematic state across, and turns forces
 * and torques into motion. Awake links the colliders that are already there before joining the
 * simulation; enabling and disabling set the live flag and ask the simulation for a refresh. A new
 * shape forces the parameters through again, because the inertia depends on it. Forces and
 * accelerations gather in pending sums, while impulses and velocity changes write Bullet's
 * velocity at once.
 */
#include "platform/physics_internal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace sky {

using namespace physics_detail;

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
        // Must run before b.offset is overwritten, as it takes the old offset off again. A body at
        // (5, 0, 0) without rotation and with offset (1, 0, 0) has its node at (4, 0, 0); if the
        // new offset is zero, the body is put at (4, 0, 0) below.
        nodePose = btTransform(t.getRotation(), t.getOrigin() - quatRotate(t.getRotation(), b.offset));
    }

    b.members.clear();
    if (b.live)
        for (Collider::Handle* c : b.colliders)
            if (c->live && c->shape && !c->owner->isTrigger && c->physics == this) b.members.push_back(c);

    glm::vec3 scale = b.owner->node().LossyScale();
    // Emptied even when a single collider is left, because the compound holds plain pointers to
    // shapes that the colliders own.
    while (b.compound->getNumChildShapes() > 0)
        b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    btCollisionShape* shape = b.compound.get();
    b.single = nullptr;
    b.offset = btVector3(0, 0, 0);
    if (b.members.size() == 1) {
        b.single = b.members[0];
        UpdateDims(*b.single, scale);
        b.single->appliedCenter = b.single->owner->center;
        // Bullet turns a body about its origin, so the collider's centre becomes that origin and
        // the offset remembers the way back to the node. A centre of (0, 1, 0) at scale 2 gives
        // (0, 2, 0). A compound keeps offset zero and shifts its children instead.
        b.offset = Bt(scale * b.single->owner->center);
        shape = b.single->shape.get();
    } else {
        for (Collider::Handle* c : b.members) {
            UpdateDims(*c, scale);
            c->appliedCenter = c->owner->center;
            btTransform child(btQuaternion::getIdentity(), Bt(scale * c->owner->center));
            b.compound->addChildShape(child, c->shape.get());
        }
        // Adding a child only widens the compound's bounds, so they are computed afresh to drop
        // the space of children taken out above.
        b.compound->recalculateLocalAabb();
    }
    b.object->setCollisionShape(shape);

    if (keepNode) {
        btTransform t(nodePose.getRotation(), nodePose.getOrigin() + quatRotate(nodePose.getRotation(), b.offset));
        b.object->setCenterOfMassTransform(t);
        b.object->setInterpolationWorldTransform(t);
    }
    // Forced, since the check for changes compares only the component's fields and would miss that
    // a new shape means a new inertia.
    ApplyBodyParams(b, true);
    ApplyBodyFilter(b);
    ResetPairs(*b.object);
}

void PhysicsWorld::Impl::ApplyBodyParams(Rigidbody::Handle& b, bool force) {
    const Rigidbody& rb = *b.owner;
    int gravity = rb.useGravity ? 1 : 0;
    int kinematic = rb.isKinematic ? 1 : 0;
    if (!force && rb.mass == b.appliedMass && rb.drag == b.appliedDrag && rb.angularDrag == b.appliedAngularDrag &&
        gravity == b.appliedGravity && kinematic == b.appliedKinematic)
        return;
    // An applied value of -1 means nothing was applied yet, so the first call is not taken for a
    // switch of mode. This has to be worked out before the applied values are overwritten.
    bool kinematicChanged = b.appliedKinematic != -1 && kinematic != b.appliedKinematic;
    b.appliedMass = rb.mass;
    b.appliedDrag = rb.drag;
    b.appliedAngularDrag = rb.angularDrag;
    b.appliedGravity = gravity;
    b.appliedKinematic = kinematic;

    btRigidBody& object = *b.object;
    if (kinematic) {
        object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        object.setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        object.setCollisionFlags(object.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // The floor keeps a dynamic body dynamic: Bullet takes a mass of 0 to mean an object that
        // cannot be moved.
        float mass = std::max(rb.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        if (b.members.empty()) {
            // No shape: the inertia of a solid ball of radius 0.5.
            float i = 0.1f * mass;
            // The factor is 0.4 * 0.5 * 0.5 = 0.1, so 20 kilograms give 2 about each axis.
            inertia = btVector3(i, i, i);
        } else {
            object.getCollisionShape()->calculateLocalInertia(mass, inertia);
        }
        object.setMassProps(mass, inertia);
    }
    // setMassProps changes only the inertia in the body's own axes; the world tensor has to be
    // derived from it again.
    object.updateInertiaTensor();
    // Drag as a decay rate: Bullet scales the velocity by (1 - d) per second.
    auto damping = [](float rate) { return std::clamp(1.0f - std::exp(-std::max(rate, 0.0f)), 0.0f, 1.0f); };
    // A drag of 0.5 becomes a damping of about 0.39, which leaves 0.61 of the velocity after one
    // second, the same as exp(-0.5). A negative drag counts as 0.
    object.setDamping(damping(rb.drag), damping(rb.angularDrag));
    if (gravity && !kinematic) {
        object.setFlags(object.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        object.setGravity(Bt(settings.gravity));
    } else {
        // Without the flag Bullet would give the body the world's gravity again when it is added
        // to the world.
        object.setFlags(object.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        object.setGravity(btVector3(0, 0, 0));
    }
    // The new mode starts at rest from the node's pose. Pairs are reset because PairFilter decides
    // by the kinematic state, which has just changed.
    if (kinematicChanged && b.live) {
        object.setLinearVelocity(btVector3(0, 0, 0));
        object.setAngularVelocity(btVector3(0, 0, 0));
        SnapBody(b);
        ResetPairs(object);
    }
}

// ---------------------------------------------------------------- components

Rigidbody::Rigidbody() : bodyHandle(std::make_unique<Handle>()) {
    Handle& b = *bodyHandle;
    b.owner = this;
    b.compound = std::make_unique<btCompoundShape>(false);
    // The mass and inertia here only fill the constructor; ApplyBodyParams replaces them. The
    // empty compound serves as the shape until colliders are found.
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.compound.get(), btVector3(0.1f, 0.1f, 0.1f));
    b.object = std::make_unique<btRigidBody>(info);
    b.object->setUserIndex(kBodyObject);
    b.object->setUserPointer(&b);
    b.members.reserve(2);
    b.colliders.reserve(2);
}

namespace {

// Takes the body out of the simulation and hands its colliders back to themselves. OnDestroy and
// the destructor both come here; the second run finds no linked colliders left.
void ReleaseBody(Rigidbody::Handle& b) {
    if (b.physics) b.physics->Leave(b);
    b.live = false;
    b.members.clear();
    b.single = nullptr;
    // The object lets go of a single collider's shape, which belongs to that collider.
    b.object->setCollisionShape(b.compound.get());
    std::vector<Collider::Handle*> linked;
    linked.swap(b.colliders);
    for (Collider::Handle* c : linked) {
        // The link is cut before the refresh, so that the collider is refreshed as one without a
        // body.
        c->body = nullptr;
        if (c->physics) c->physics->RefreshCollider(*c);
    }
}

}  // namespace

Rigidbody::~Rigidbody() {
    if (bodyHandle) ReleaseBody(*bodyHandle);
}

void Rigidbody::Awake() {
    // Catches colliders that woke before this body was added. One that has not woken has no handle
    // yet and links itself in its own Awake.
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
        bodyHandle->physics->RefreshBody(*bodyHandle);
    } else {
        // Outside a simulation there is nothing to refresh, so velocity and gathered forces are
        // cleared here and do not return at the next enable.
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

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (isKinematic) return;
    // The same floor as in ApplyBodyParams. With mass 2, an impulse of 10 adds 5 units per second,
    // and an acceleration of 3 is stored as a force of 6.
    float safeMass = std::max(mass, 1e-4f);
    switch (mode) {
        case ForceMode::Force: bodyHandle->pendingForce += force; break;
        case ForceMode::Acceleration: bodyHandle->pendingForce += force * safeMass; break;
        case ForceMode::Impulse: SetVelocity(Velocity() + force / safeMass); break;
        case ForceMode::VelocityChange: SetVelocity(Velocity() + force); break;
    }
}

void Rigidbody::AddRelativeTorque(const glm::vec3& torque, ForceMode mode) {
    if (isKinematic) return;
    Handle& b = *bodyHandle;
    // Brings in a changed mass first, because the inverse inertia read below depends on it.
    if (b.physics) b.physics->ApplyBodyParams(b);
    // Bullet's rotation counts only while the body is live in a simulation; otherwise the node's
    // does, or none at all before waking.
    btQuaternion q = b.live && b.physics ? b.object->getWorldTransform().getRotation()
                                         : (HasAwoken() ? Bt(node().Rotation()) : btQuaternion::getIdentity());
    btVector3 local = Bt(torque);
    btVector3 invInertia = b.object->getInvInertiaDiagLocal();
    // An inverse of 0 stands for an axis that cannot be turned, so it yields 0 instead of a
    // division by zero.
    auto inertiaOf = [](btScalar inv) { return inv > 0.0f ? 1.0f / inv : 0.0f; };
    switch (mode) {
        case ForceMode::Force: b.pendingTorque += Glm(quatRotate(q, local)); break;
        case ForceMode::Acceleration: {
            // Scaled while still in the body's axes, where the inertia is one number per axis: an
            // inertia of 2 and an acceleration of 3 give a torque of 6.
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

void Rigidbody::SyncFromNode() {
    Handle& b = *bodyHandle;
    // A body that is not live is left alone.
    if (b.physics && b.live) b.physics->SnapBody(b);
}

}  // namespace sky
