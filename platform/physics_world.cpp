/*
 * Keeps a Bullet dynamics world in step with the colliders and rigidbodies of a scene world. A
 * component's handle enters through Join asleep, parked and with an empty filter; the refresh
 * methods then decide whether a collider follows its node alone or is carried in the shape of a
 * live body, and set transforms, filters and pairs to match. While refreshes are held they are
 * queued, and the last release replays them. Layer changes just raise filtersDirty, which Raycast
 * settles before it queries. A registry maps a scene world to its one simulation.
 */
#include "platform/physics_internal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/log.h"

namespace sky {

using namespace physics_detail;

namespace {

// Places an unused object on a 32 by 32 grid at the parking depth. Slot 70 lands at column 6, row
// 2; slot 1024 wraps round to the place of slot 0, so parked objects may share a place and rely on
// their empty filter to stay apart.
void Park(btRigidBody& object, std::uint32_t slot) {
    btTransform t(btQuaternion::getIdentity(),
                  btVector3(static_cast<float>(slot % 32u) * kParkingSpacing, kParkingDepth,
                            static_cast<float>((slot / 32u) % 32u) * kParkingSpacing));
    object.setCenterOfMassTransform(t);
    // For a kinematic object, setCenterOfMassTransform stores the previous pose as the
    // interpolation pose, so that one has to be set separately.
    object.setInterpolationWorldTransform(t);
}

}  // namespace

PhysicsWorld::Impl::Impl(World& w, const PhysicsSettings& s)
    : world(&w),
      rootRef(w.Root().Ref()),
      settings(s),
      dispatcher(&configuration),
      dynamics(&dispatcher, &broadphase, &solver, &configuration) {
    layerMasks.fill(kAllLayers);
    // Written as a negation so that NaN falls back to 1/60 s as well, not just zero and negative
    // values.
    if (!(settings.maxSubstepSec > 0.0f)) settings.maxSubstepSec = 1.0f / 60.0f;
    settings.maxSubsteps = std::max(1, settings.maxSubsteps);
    dynamics.setGravity(Bt(settings.gravity));
    // Every object's box is refreshed every substep, parked ones included, so
    // no proxy ever migrates between the broadphase's two trees (a migration
    // allocates a tree node).
    dynamics.setForceUpdateAllAabbs(true);
    // Bullet stretches the tree box of a moving object by half its size times this factor, here
    // one full box length in the direction of travel, so small moves need fewer tree updates.
    broadphase.m_prediction = 2.0f;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // An absolute contact threshold: small shells keep their contact while
    // they rest against a part.
    dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() &
                                  ~btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD);
    // These are capacities, not limits: a bigger scene still works, but its lists reallocate as
    // they grow.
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
        // The handle owns the Bullet object, so the dynamics world has to let go of it before
        // being destroyed itself.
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

// Ignores a handle that already belongs to a simulation or has no shape. The index stored here
// must stay equal to the handle's slot in colliders, because Leave removes by index.
void PhysicsWorld::Impl::Join(Collider::Handle& h) {
    if (h.physics || !h.shape) return;
    sceneChanged = true;
    h.physics = this;
    h.id = nextId++;
    h.index = static_cast<int>(colliders.size());
    colliders.push_back(&h);
    h.ownActive = false;
    Park(*h.object, h.id);
    // Group and mask 0 keep the object out of all pairs until ApplyColliderFilter gives it real
    // ones.
    dynamics.addRigidBody(h.object.get(), 0, 0);
    h.object->forceActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::Impl::Leave(Collider::Handle& h) {
    if (h.physics != this) return;
    // A queued pointer has to go too, or a later release of the refreshes would reach a handle
    // that has left.
    if (h.refreshHeld) std::erase(heldColliders, &h);
    h.refreshHeld = false;
    sceneChanged = true;
    ForgetPairs(h.id);
    dynamics.removeRigidBody(h.object.get());
    // Removal by swapping: the last entry moves into the freed slot and takes over its index.
    // Leaving slot 1 of four moves the entry of slot 3 there. If h is the last entry it is written
    // onto itself, which is why its own index is cleared only afterwards.
    auto slot = static_cast<size_t>(h.index);
    colliders[slot] = colliders.back();
    colliders[slot]->index = h.index;
    colliders.pop_back();
    h.physics = nullptr;
    h.index = -1;
    h.ownActive = false;
}

void PhysicsWorld::Impl::Join(Rigidbody::Handle& b) {
    if (b.physics) return;
    sceneChanged = true;
    b.physics = this;
    b.index = static_cast<int>(bodies.size());
    bodies.push_back(&b);
    // Added as a dynamic body, so Bullet lists it with the moving bodies
    // whatever it becomes later; its own parameters are applied on enable.
    b.object->setCollisionFlags(b.object->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    // A placeholder: with zero mass Bullet would class the body as static when it is added.
    b.object->setMassProps(1.0f, btVector3(0.1f, 0.1f, 0.1f));
    // Bodies draw from the same counter as collider ids, so a body gets a parking slot of its own.
    // It is kept in parkingSlot for each later time the body is switched off.
    Park(*b.object, nextId++);
    b.parkingSlot = nextId - 1;
    dynamics.addRigidBody(b.object.get(), 0, 0);
    b.object->forceActivationState(ISLAND_SLEEPING);
    ApplyBodyParams(b, true);
}

void PhysicsWorld::Impl::Leave(Rigidbody::Handle& b) {
    if (b.physics != this) return;
    if (b.refreshHeld) std::erase(heldBodies, &b);
    b.refreshHeld = false;
    sceneChanged = true;
    dynamics.removeRigidBody(b.object.get());
    auto slot = static_cast<size_t>(b.index);
    bodies[slot] = bodies.back();
    bodies[slot]->index = b.index;
    bodies.pop_back();
    b.physics = nullptr;
    b.index = -1;
}

// Changes which objects this one may pair with. Bullet consults the filter when a pair is added,
// so pairs made under the old filter are dropped first and new ones are searched for if the new
// group is not empty. An unchanged filter returns early and keeps its pairs and contacts.
void PhysicsWorld::Impl::SetFilter(btCollisionObject& object, int group, int mask) {
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (!proxy || (proxy->m_collisionFilterGroup == group && proxy->m_collisionFilterMask == mask)) return;
    sceneChanged = true;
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
    sceneChanged = true;
    broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, &dispatcher);
    if (proxy->m_collisionFilterGroup == 0) return;
    btVector3 minAabb;
    btVector3 maxAabb;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), minAabb, maxAabb);
    // Widens the box by the contact threshold, as Bullet does in its own box updates, so that near
    // contacts are found too.
    btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    // The forced variant searches for overlaps even when the box has not moved; the plain setAabb
    // may skip an object still inside its old tree box, and the dropped pairs would stay missing.
    broadphase.setAabbForceUpdate(proxy, minAabb - threshold, maxAabb + threshold, &dispatcher);
}

// A touching key packs two collider ids, one in the upper and one in the lower 32 bits. The key
// 0x0000000500000009 is dropped for id 5 as well as for id 9.
void PhysicsWorld::Impl::ForgetPairs(std::uint32_t id) {
    std::erase_if(touching, [id](std::uint64_t key) {
        return static_cast<std::uint32_t>(key >> 32) == id || static_cast<std::uint32_t>(key) == id;
    });
}

void PhysicsWorld::Impl::ApplyColliderFilter(Collider::Handle& h) {
    // A trigger keeps an empty filter even while it follows its node, so Bullet makes no contacts
    // for it.
    bool collides = h.ownActive && !h.owner->isTrigger;
    const Node& node = h.owner->node();
    SetFilter(*h.object, collides ? GroupOf(node) : 0, collides ? MaskOf(node) : 0);
    // A collider out of the simulation sleeps: Bullet then skips it in the
    // kinematic and integration passes, which would otherwise cost every
    // step for every pooled object; it still never touches anything (its
    // filter is empty and it is parked far away).
    int activation = collides ? DISABLE_DEACTIVATION : ISLAND_SLEEPING;
    // The forced call is needed because setActivationState does nothing once an object is in
    // DISABLE_DEACTIVATION.
    if (h.object->getActivationState() != activation) h.object->forceActivationState(activation);
}

void PhysicsWorld::Impl::ApplyBodyFilter(Rigidbody::Handle& b) {
    // A live body without member colliders touches nothing, yet it stays awake below and still
    // moves.
    bool collides = b.live && !b.members.empty();
    const Node& node = b.owner->node();
    SetFilter(*b.object, collides ? GroupOf(node) : 0, collides ? MaskOf(node) : 0);
    int activation = b.live ? DISABLE_DEACTIVATION : ISLAND_SLEEPING;
    if (b.object->getActivationState() != activation) b.object->forceActivationState(activation);
}

// Teleports the collider to its node. The path, the step start and both Bullet transforms get the
// same pose and the velocities become zero, so the jump from the parking place does not count as
// motion.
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

// The body's origin is the node's position plus its offset turned by the node's rotation. With the
// node at (10,0,0), turned 90 degrees about Y, an offset of (0,0,1) gives (11,0,0). Node scale is
// not applied to the offset here.
btTransform PhysicsWorld::Impl::BodyTransformFromNode(const Rigidbody::Handle& b) const {
    const Node& node = b.owner->node();
    glm::quat rotation = node.Rotation();
    btQuaternion q = Bt(rotation);
    btVector3 origin = Bt(node.Position()) + quatRotate(q, b.offset);
    return btTransform(q, origin);
}

void PhysicsWorld::Impl::SnapBody(Rigidbody::Handle& b) {
    btTransform t = BodyTransformFromNode(b);
    b.object->setWorldTransform(t);
    b.object->setInterpolationWorldTransform(t);
    // Besides the pose this refreshes the world-space inertia tensor, which setWorldTransform
    // leaves as it was.
    b.object->setCenterOfMassTransform(t);
    b.path.Snap(t.getOrigin(), t.getRotation());
    b.stepStart = t;
    const Node& node = b.owner->node();
    // Notes the local pose and parent that the simulation's pose was taken from. Velocities are
    // left alone, unlike in SnapCollider.
    b.writtenPosition = node.localPosition;
    b.writtenRotation = node.localRotation;
    b.writtenParent = node.parent();
    b.written = true;
}

// Settles a collider into one of three states: carried by a live body, following its node alone,
// or out of the simulation. While refreshes are held it is queued once, however often it is asked
// for.
void PhysicsWorld::Impl::RefreshCollider(Collider::Handle& h) {
    if (refreshHolds > 0) {
        if (!h.refreshHeld) heldColliders.push_back(&h);
        h.refreshHeld = true;
        return;
    }
    sceneChanged = true;
    h.appliedTrigger = h.owner->isTrigger;
    // A trigger is not carried even when it has a live body; it follows its node instead. The body
    // must also have joined this simulation, so bodies have to join before their colliders are
    // refreshed.
    bool carried = h.live && !h.owner->isTrigger && h.body && h.body->live && h.body->physics == this;
    bool own = h.live && !carried;
    // Snaps only on entering this state, so a refresh of a collider that already follows its node
    // does not disturb its motion.
    if (own && !h.ownActive) SnapCollider(h);
    if (!own && h.ownActive) Park(*h.object, h.id);
    h.ownActive = own;
    ApplyColliderFilter(h);
    if (h.body && h.body->physics == this) {
        bool member = std::find(h.body->members.begin(), h.body->members.end(), &h) != h.body->members.end();
        // Rebuilds the compound only if membership really changes, since each rebuild costs work
        // for the whole body.
        if (member != carried) RebuildBodyShape(*h.body);
    }
}

// Bodies first: a collider's own state depends on whether a live body carries it.
void PhysicsWorld::Impl::ApplyHeldRefreshes() {
    // The list is swapped out and each flag cleared before its refresh, so a handle queued again
    // during the loop lands on a fresh list instead of the one being walked.
    std::vector<Rigidbody::Handle*> heldBodyList;
    heldBodyList.swap(heldBodies);
    for (Rigidbody::Handle* b : heldBodyList) {
        b->refreshHeld = false;
        RefreshBody(*b);
    }
    std::vector<Collider::Handle*> heldColliderList;
    heldColliderList.swap(heldColliders);
    for (Collider::Handle* h : heldColliderList) {
        h->refreshHeld = false;
        RefreshCollider(*h);
    }
}

void PhysicsWorld::Impl::RefreshBody(Rigidbody::Handle& b) {
    if (refreshHolds > 0) {
        if (!b.refreshHeld) heldBodies.push_back(&b);
        b.refreshHeld = true;
        return;
    }
    sceneChanged = true;
    if (b.live) {
        // The order matters: SnapBody reads the body's offset, and ResetPairs reads both the new
        // shape and the new transform, so pairs are searched for last.
        ApplyBodyParams(b);
        RebuildBodyShape(b, false);
        SnapBody(b);
        ResetPairs(*b.object);
    } else {
        // Motion and pending forces are cleared so that a body switched on again does not resume
        // its old movement.
        b.object->setLinearVelocity(btVector3(0, 0, 0));
        b.object->setAngularVelocity(btVector3(0, 0, 0));
        b.object->clearForces();
        b.pendingForce = glm::vec3(0.0f);
        b.pendingTorque = glm::vec3(0.0f);
        RebuildBodyShape(b);
        Park(*b.object, b.parkingSlot);
    }
    // The colliders switch between following their node alone and riding
    // with the body.
    for (size_t i = 0; i < b.colliders.size(); ++i)
        if (b.colliders[i]->physics == this) RefreshCollider(*b.colliders[i]);
    // Comes after the colliders, because their refresh can rebuild the shape and the filter
    // depends on whether the body has members.
    ApplyBodyFilter(b);
}

// ---------------------------------------------------------------- the world registry

namespace {

struct Registration {
    World* world;
    PhysicsWorld* physics;
    NodeRef root;  // empty once the world is gone, so a new world at the same address is not matched
};

std::vector<Registration>& Registry() {
    static std::vector<Registration> registry;
    return registry;
}

}  // namespace

// A second simulation for the same world adopts nothing and is not returned by Of. For the first
// one, bodies and colliders that already exist are joined and then refreshed.
PhysicsWorld::PhysicsWorld(World& world, PhysicsSettings settings) : state(std::make_unique<Impl>(world, settings)) {
    world.AddSystem(FramePhase::Physics, this);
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
    // Refreshing starts once everything has joined: a collider whose body were still outside would
    // be taken for one that follows its node alone.
    for (Collider* c : found)
        if (c->handle() && c->handle()->physics == state.get()) state->RefreshCollider(*c->handle());
    for (Rigidbody* rb : rigidbodies)
        if (rb->handle() && rb->handle()->physics == state.get()) state->RefreshBody(*rb->handle());
}

PhysicsWorld::~PhysicsWorld() {
    auto& registry = Registry();
    std::erase_if(registry, [this](const Registration& r) { return r.physics == this; });
    // An empty root reference means the world is already gone, and its pointer must not be used.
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

// Both masks are changed together, so the relation stays symmetric: separating layers 3 and 5
// clears bit 5 in mask 3 and bit 3 in mask 5. Filters already set on objects are only marked stale
// here.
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

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                           std::uint32_t layerMask) const {
    // Pending layer changes are applied first, so a ray cast right after SetLayerCollision already
    // sees them.
    if (state->filtersDirty) {
        state->filtersDirty = false;
        for (Collider::Handle* h : state->colliders) state->ApplyColliderFilter(*h);
        for (Rigidbody::Handle* b : state->bodies) state->ApplyBodyFilter(*b);
    }
    return state->Raycast(origin, direction, maxDistance, hit, layerMask);
}

void PhysicsWorld::HoldRefreshes() { ++state->refreshHolds; }

// Holds nest: after two calls of HoldRefreshes the first release does nothing and the second
// replays the queue. A release without a hold is ignored, so the counter cannot drop below zero.
void PhysicsWorld::ReleaseRefreshes() {
    if (state->refreshHolds == 0 || --state->refreshHolds > 0) return;
    state->ApplyHeldRefreshes();
}

void PhysicsWorld::RunFrameStep(World& world) { state->Step(world.time().DeltaTime()); }

const PhysicsSettings& PhysicsWorld::settings() const { return state->settings; }

std::uint64_t PhysicsWorld::StepsRun() const { return state->stepsRun; }

// Joined colliders that are switched off, such as those of idle pooled objects, are not counted.
int PhysicsWorld::ColliderCount() const {
    int count = 0;
    for (const Collider::Handle* h : state->colliders)
        if (h->live) ++count;
    return count;
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                      std::uint32_t layerMask) {
    PhysicsWorld* physics = PhysicsWorld::Current();
    return physics && physics->Raycast(origin, direction, maxDistance, hit, layerMask);
}

}  // namespace sky
