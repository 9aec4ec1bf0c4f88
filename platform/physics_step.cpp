/*
 * Advances the Bullet world by one frame of game time, reports pairs of colliders that begin to
 * touch, and answers ray queries. A frame is cut into equal substeps: node poses are read once
 * into motion paths, then each substep places the kinematic objects, sweeps the continuous bodies,
 * runs Bullet, corrects the swept bodies and collects contacts. The sweep has to come before the
 * contact pass, because both write to the same list of pair records and a sweep's record takes
 * precedence. Dynamic bodies drive their nodes, while kinematic bodies and free-standing colliders
 * follow theirs. The list of touching pairs outlives the substep, which is how a new touch is told
 * from a lasting one.
 */
#include "platform/physics_internal.h"

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sky {

using namespace physics_detail;

namespace {

// Bullet derives a kinematic body's velocity from the difference between its interpolation
// transform and its world transform, so the first holds the start of the substep and the second
// its end. Contacts then see a moving surface instead of one that jumped.
void SetKinematicStep(btRigidBody& object, const KinematicPath& path, const btTransform& start,
                      const btTransform& end) {
    object.setInterpolationWorldTransform(start);
    object.setWorldTransform(end);
    object.setLinearVelocity(path.linear);
    object.setAngularVelocity(path.angular);
    object.setInterpolationLinearVelocity(path.linear);
    object.setInterpolationAngularVelocity(path.angular);
}

// The smaller id goes into the high half, so the order of the arguments doesn't matter: ids 7 and
// 3 give 3 in the high half and 7 in the low one, either way round. Sorting keys therefore orders
// pairs by smaller id, then by larger.
std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (static_cast<std::uint64_t>(a) << 32) | b : (static_cast<std::uint64_t>(b) << 32) | a;
}

// Gathers the objects whose broadphase boxes a swept shape may reach.
struct SweepCollector : btBroadphaseRayCallback {
    std::vector<const btCollisionObject*>& out;
    const btCollisionObject* self;
    int group;
    int mask;
    // The two points must differ, since the direction between them is normalized. The direction
    // being a unit vector, m_lambda_max comes out as the length of the path.
    SweepCollector(std::vector<const btCollisionObject*>& candidates, const btCollisionObject* selfObject,
                   int selfGroup, int selfMask, const btVector3& from, const btVector3& to)
        : out(candidates), self(selfObject), group(selfGroup), mask(selfMask) {
        btVector3 direction = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            // An axis the path doesn't move along gets a huge inverse instead of a division by
            // zero.
            m_rayDirectionInverse[i] =
                direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = direction.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        // Both sides have to accept each other: each object's group must be in the other's mask.
        if ((proxy->m_collisionFilterGroup & mask) == 0 || (group & proxy->m_collisionFilterMask) == 0) return true;
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object != self) out.push_back(object);
        return true;
    }
};

// Closest-hit ray callback that filters by layer and remembers which child of a compound was hit,
// so that ColliderAt can find the collider.
struct LayerRayCallback : btCollisionWorld::ClosestRayResultCallback {
    std::uint32_t layerMask;
    int childIndex = -1;
    LayerRayCallback(const btVector3& from, const btVector3& to, std::uint32_t mask)
        : ClosestRayResultCallback(from, to), layerMask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Tests just the target's group. Its mask is ignored, so a ray can hit objects that
        // collide with little else; an object in group 0 is never hit.
        return (static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & layerMask) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        // For a compound shape Bullet passes the child's index in m_triangleIndex. Results arrive
        // only when they are at least as close as the best so far, so overwriting the index keeps
        // it in line with the hit the base class stores.
        childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

}  // namespace

void PhysicsWorld::Impl::Step(float deltaSec) {
    // Written as a negated comparison so that NaN is rejected too. Such a call changes nothing,
    // and pending forces stay for the next valid frame.
    if (!(deltaSec > 0.0f) || !std::isfinite(deltaSec)) return;
    auto dropPendingForces = [this] {
        for (Rigidbody::Handle* b : bodies) {
            b->pendingForce = glm::vec3(0.0f);
            b->pendingTorque = glm::vec3(0.0f);
        }
    };
    if (!AnythingLive()) {
        // Nothing switched on can move or touch (a pool at rest): a step
        // would only refresh the boxes of parked objects and find no contact,
        // so it is skipped. What a step leaves behind still holds: no pair
        // touches and no force waits for the next frame.
        touching.clear();
        dropPendingForces();
        return;
    }
    // A small tolerance: a 1/60 s frame with 1/60 s substeps is one substep.
    int substeps = static_cast<int>(std::ceil(deltaSec / settings.maxSubstepSec - 1e-3f));
    // The upper limit makes substeps longer instead of losing time: 0.1 s at 1/60 s asks for 6,
    // and with a limit of 4 each lasts 0.025 s. The lower limit catches a tiny frame, for which
    // the tolerance above brings the count to 0.
    substeps = std::clamp(substeps, 1, settings.maxSubsteps);
    float stepSec = deltaSec / static_cast<float>(substeps);

    const bool moved = BeginFrame(substeps, deltaSec);
    bool bodyLive = false;
    for (const Rigidbody::Handle* b : bodies) bodyLive = bodyLive || b->live;
    if (!bodyLive) {
        // Only colliders that follow their nodes (the menu's aircraft): two
        // of them never form a pair, so no step of this frame can touch
        // anything. Rays still meet them where their nodes are: the ones
        // that moved are put there, without stepping every parked object.
        if (moved || sceneChanged || filtersDirty) {
            ++stepsRun;
            sceneChanged = false;
            PlaceFollowingColliders();
        }
        touching.clear();
        for (Collider::Handle* h : colliders) h->path.EndFrame();
        dropPendingForces();
        return;
    }
    ++stepsRun;
    sceneChanged = false;
    for (int s = 0; s < substeps; ++s) {
        // With 4 substeps, the second runs from 0.25 to 0.5 of the frame's path. One substep's end
        // is computed by the same expression as the next one's start, so kinematic motion has no
        // gaps.
        PrepareSubstep(static_cast<float>(s) / static_cast<float>(substeps),
                       static_cast<float>(s + 1) / static_cast<float>(substeps));
        // Must be emptied before Sweep, which adds the first records of the substep.
        records.clear();
        Sweep(stepSec);
        // With a maximum of 0 substeps Bullet takes exactly one step of the given length, instead
        // of saving up time and stepping at its own fixed rate.
        dynamics.stepSimulation(stepSec, 0, stepSec);
        PlaceSweptBodies();
        GatherContacts();
        // Listeners must find the nodes where the bodies are now, so poses are written before they
        // run. In a substep without events the write can wait: node and remembered pose both stay
        // as they were, so PrepareSubstep sees no outside move.
        if (!events.empty()) {
            WriteBack();
            Dispatch();
        }
    }
    WriteBack();
    for (Collider::Handle* h : colliders) h->path.EndFrame();
    for (Rigidbody::Handle* b : bodies) {
        b->path.EndFrame();
        b->pendingForce = glm::vec3(0.0f);
        b->pendingTorque = glm::vec3(0.0f);
    }
}

void PhysicsWorld::Impl::PlaceFollowingColliders() {
    // The other place that applies changed filters is PrepareSubstep, which isn't reached on this
    // path, and rays depend on the groups being current.
    if (filtersDirty) {
        filtersDirty = false;
        for (Collider::Handle* h : colliders) ApplyColliderFilter(*h);
        for (Rigidbody::Handle* b : bodies) ApplyBodyFilter(*b);
    }
    for (Collider::Handle* h : colliders) {
        if (!h->ownActive) continue;
        const btTransform end = h->path.At(1.0f);
        h->stepStart = end;
        // Start and end are the same pose because no substep runs between them.
        SetKinematicStep(*h->object, h->path, end, end);
        // Normally a Bullet step refreshes the boxes. Without one, rays would go on looking for
        // the collider at its old place.
        dynamics.updateSingleAabb(h->object.get());
    }
}

bool PhysicsWorld::Impl::AnythingLive() const {
    for (const Collider::Handle* h : colliders)
        if (h->live) return true;
    for (const Rigidbody::Handle* b : bodies)
        if (b->live) return true;
    return false;
}

// Reads the nodes once for the whole frame, sets the targets that the substeps move towards and
// works out motionBound. The result tells whether a free-standing collider changed pose or size.
// Bodies don't count towards it, since one live body already makes Step run in full.
bool PhysicsWorld::Impl::BeginFrame(int substeps, float frameSec) {
    float bound = 0.0f;
    bool moved = false;
    // Parts of one aircraft sit next to each other in the list: their parent's
    // world transform is worked out once for all of them.
    const Node* cachedParent = nullptr;
    WorldPose parentPose;
    for (size_t i = 0; i < colliders.size(); ++i) {
        Collider::Handle& h = *colliders[i];
        if (!h.live) continue;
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
            pose.matrix = parentPose.matrix * LocalMatrix(node);
            pose.rotation = parentPose.rotation * node.localRotation;
            pose.scale = parentPose.scale * node.localScale;
        } else {
            pose = ReadWorldPose(node);
        }
        if (UpdateDims(h, pose.scale)) moved = true;
        h.appliedCenter = h.owner->center;
        btTransform t = ColliderTransform(h, pose);
        const btQuaternion rotation = Bt(pose.rotation);
        // An exact comparison, made before SetTarget gives the path its new target. A collider
        // that didn't move at all lets Step skip placing anything.
        if (t.getOrigin() != h.path.targetOrigin || rotation != h.path.targetRotation) moved = true;
        h.path.SetTarget(t.getOrigin(), rotation, frameSec, settings.teleportDistance, h.boundRadius);
        bound = std::max(bound, h.path.reach);
        ApplyColliderFilter(h);  // the node's layer may have changed
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        if (!b.live) continue;
        ApplyBodyParams(b);
        ApplyBodyFilter(b);
        if (b.Kinematic()) {
            btTransform t = BodyTransformFromNode(b);
            // The radius tells how far turning can carry a point of the shape. A compound has no
            // single boundRadius, so Bullet's angular motion disc, a bound measured from the
            // body's origin, takes its place.
            float radius = b.single ? b.single->boundRadius
                                    : static_cast<float>(b.object->getCollisionShape()->getAngularMotionDisc());
            b.path.SetTarget(t.getOrigin(), t.getRotation(), frameSec, settings.teleportDistance, radius);
            bound = std::max(bound, b.path.reach);
        }
    }
    // The largest reach is for the whole frame and a substep covers its share: a reach of 2 over 4
    // substeps gives 0.5. SweepBody widens its search by this much.
    motionBound = bound / static_cast<float>(substeps);
    return moved;
}

void PhysicsWorld::Impl::PrepareSubstep(float alpha0, float alpha1) {
    // Checked in every substep, because listeners called at the end of the previous one may have
    // switched colliders.
    if (filtersDirty) {
        filtersDirty = false;
        for (Collider::Handle* h : colliders) ApplyColliderFilter(*h);
        for (Rigidbody::Handle* b : bodies) ApplyBodyFilter(*b);
    }
    for (size_t i = 0; i < colliders.size(); ++i) {
        Collider::Handle& h = *colliders[i];
        if (!h.ownActive) continue;
        // Kept apart from the Bullet object because SweepBody needs the target's pose at both ends
        // of the substep.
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
        // Local values are compared, so motion of the parent alone isn't taken for a move of this
        // node: the body keeps its world pose and the next WriteBack works out new local values. A
        // body that has never been written starts by taking its node's pose.
        if (!b.written || node.localPosition != b.writtenPosition || node.localRotation != b.writtenRotation ||
            node.parent() != b.writtenParent)
            SnapBody(b);
        b.stepStart = b.object->getWorldTransform();
        // Bullet clears applied forces at the end of stepSimulation, so they are applied again in
        // each substep. Step zeroes the pending values after the last one, which makes the force
        // act over the whole frame.
        if (b.pendingForce != glm::vec3(0.0f)) b.object->applyCentralForce(Bt(b.pendingForce));
        if (b.pendingTorque != glm::vec3(0.0f)) b.object->applyTorque(Bt(b.pendingTorque));
    }
}

// Bodies are swept in list order, and one that gets stopped is moved at once, so a later body that
// is tested against it meets it at its touching point.
void PhysicsWorld::Impl::Sweep(float stepSec) {
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        if (!b.Dynamic() || b.owner->collisionDetection != CollisionDetection::Continuous || b.members.empty())
            continue;
        SweepBody(b, stepSec);
    }
}

// Sweeps the body's shapes over the substep against every object its layer
// meets (kinematic ones moving over the same substep) and stops it at the
// first touch.
void PhysicsWorld::Impl::SweepBody(Rigidbody::Handle& b, float stepSec) {
    btRigidBody& object = *b.object;
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    // Without a proxy the body isn't in the broadphase, and in group 0 it can meet nothing.
    if (!proxy || proxy->m_collisionFilterGroup == 0) return;
    // Predicts the velocity Bullet will move the body with, since it adds gravity and forces
    // before it changes the position. From rest, a gravity of -10 over 0.02 s gives -0.2, and so a
    // motion of -0.004.
    btVector3 velocity = object.getLinearVelocity() + object.getGravity() * stepSec +
                         Bt(b.pendingForce) * (object.getInvMass() * stepSec);
    btVector3 motion = velocity * stepSec;
    if (motion.length() < kMinSweepDistance) return;

    const btTransform from = object.getWorldTransform();
    btTransform to = from;
    // Only the origin moves; turning during the substep isn't part of the sweep.
    to.setOrigin(from.getOrigin() + motion);

    // Above any valid fraction, so that even a hit at the very end, at 1.0, is accepted.
    float best = 2.0f;
    Collider::Handle* hitSelf = nullptr;
    Collider::Handle* hitOther = nullptr;
    btVector3 hitPoint(0, 0, 0);
    btVector3 hitNormal(0, 0, 0);
    btVector3 hitVelocity(0, 0, 0);  // the target's own velocity over the substep

    glm::vec3 scale = b.single ? glm::vec3(0.0f) : b.owner->node().LossyScale();
    for (Collider::Handle* member : b.members) {
        btTransform local = btTransform::getIdentity();
        // A lone collider's shape sits at the body's origin. In a compound each part is offset by
        // its scaled centre: a scale of 2 and a centre of (0, 1, 0) put it at (0, 2, 0).
        if (!b.single) local.setOrigin(Bt(scale * member->owner->center));
        btTransform childFrom = from * local;
        btTransform childTo = to * local;
        // The broadphase adds this box to the points along the path, so it has to be relative to
        // the cast's origin. With the world position left in, that position would count twice.
        btTransform rotationOnly(childFrom.getRotation());
        btVector3 castMin;
        btVector3 castMax;
        member->shape->getAabb(rotationOnly, castMin, castMax);
        // A target's stored box need not cover where the target goes in this substep. Widening the
        // search by the farthest a kinematic one can travel keeps it among the candidates.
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
                btContinuousConvexCollision cast(member->shape.get(), target.shape.get(), &simplexSolver,
                                                 &penetrationSolver);
                btConvexCast::CastResult result;
                if (!cast.calcTimeOfImpact(childFrom, childTo, t0, t1, result)) return;
                // Keeps the earliest touch over all members and candidates. On a tie, the first
                // one found stays.
                if (result.m_fraction < 0.0f || result.m_fraction >= best) return;
                best = static_cast<float>(result.m_fraction);
                hitSelf = member;
                hitOther = &target;
                hitPoint = result.m_hitPoint;
                hitNormal = result.m_normal;
                // Taken from the movement of the origin, so a target's spin about that origin adds
                // nothing. A target that moves 0.5 in 0.01 s counts as 50.
                hitVelocity = (t1.getOrigin() - t0.getOrigin()) / stepSec;
            };
            // The user index tells which type of handle the user pointer holds, so it must be
            // checked before the cast.
            if (candidate->getUserIndex() == kColliderObject) {
                auto& target = *static_cast<Collider::Handle*>(candidate->getUserPointer());
                // A collider carried by a body is reached through that body in the branch below.
                if (target.ownActive) test(target, target.stepStart, candidate->getWorldTransform());
            } else if (candidate->getUserIndex() == kBodyObject) {
                auto& other = *static_cast<Rigidbody::Handle*>(candidate->getUserPointer());
                if (!other.live) continue;
                const btTransform& end = candidate->getWorldTransform();
                // A body that isn't kinematic is treated as standing still at its current pose for
                // the whole substep.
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
    // A zero normal can't be normalized. Left as it is, it makes the dot product below 0, and the
    // velocity stays unchanged.
    if (hitNormal.length2() > 0.0f) hitNormal.normalize();
    btVector3 current = object.getLinearVelocity();
    btScalar into = (current - hitVelocity).dot(hitNormal);
    // With the normal (0, 1, 0) and a target at rest, a velocity of (3, -10, 0) becomes (3, 0, 0),
    // so sliding goes on. If the target itself falls at 4, only the 6 by which the body is faster
    // is removed, leaving (3, -4, 0). A body already moving away is left alone.
    if (into < 0.0f) current -= hitNormal * into;
    object.setLinearVelocity(current);
    b.swept = true;
    b.touchOrigin = touch.getOrigin();
    b.touchVelocity = current;
    // A touch at 0.25 of a 0.02 s substep leaves 0.015 s, which PlaceSweptBodies uses up.
    b.touchRemainingSec = (1.0f - best) * stepSec;
    AddContact(hitSelf, hitOther, hitPoint, hitNormal, true);
}

void PhysicsWorld::Impl::PlaceSweptBodies() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody::Handle& b = *bodies[i];
        if (!b.swept) continue;
        // Cleared before the next test, so that a touch can't be applied in a later substep.
        b.swept = false;
        if (!b.Dynamic()) continue;
        // The rotation is the one Bullet worked out; just the origin and the linear velocity are
        // replaced.
        btTransform t = b.object->getWorldTransform();
        t.setOrigin(b.touchOrigin + b.touchVelocity * b.touchRemainingSec);
        b.object->setCenterOfMassTransform(t);
        b.object->setInterpolationWorldTransform(t);
        b.object->setLinearVelocity(b.touchVelocity);
    }
}

// Maps a Bullet object, and for a compound the child's index, to a collider. The order of members
// must match the order of the compound's children. An unknown object or an index out of range
// gives null, which callers have to check.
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

// Adds one contact point to the pair's record, creating it at the first point. The collider with
// the smaller id is stored as a, and the normal is turned along with the swap, so in a record it
// points from b to a.
void PhysicsWorld::Impl::AddContact(Collider::Handle* a, Collider::Handle* b, const btVector3& point,
                                    const btVector3& normalFromBToA, bool fromSweep) {
    btVector3 normal = normalFromBToA;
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
        records.emplace_back();
        record = &records.back();
        record->key = key;
        record->a = a;
        record->b = b;
        record->fromSweep = fromSweep;
    } else if (record->fromSweep && !fromSweep) {
        return;  // the sweep's first touch describes the contact
    }
    // Points beyond the fixed capacity are dropped; the pair still counts as touching.
    if (record->count >= static_cast<int>(record->contacts.size())) return;
    ContactPoint& contact = record->contacts[static_cast<size_t>(record->count++)];
    contact.point = Glm(point);
    contact.normal = Glm(normal);
}

void PhysicsWorld::Impl::GatherContacts() {
    int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        int count = manifold->getNumContacts();
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& p = manifold->getContactPoint(j);
            Collider::Handle* a = ColliderAt(manifold->getBody0(), p.m_index0);
            Collider::Handle* b = ColliderAt(manifold->getBody1(), p.m_index1);
            // A compound contact may not resolve to a collider, and listeners of an earlier
            // substep may have switched one off.
            if (!a || !b || a == b || !a->live || !b->live) continue;
            // The two surfaces rarely meet exactly, so the point halfway between them is reported.
            btVector3 point = (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f;
            AddContact(a, b, point, p.m_normalWorldOnB, false);
        }
    }
    // The merge below needs both lists in ascending order. touching is the previous result of this
    // function, so other code that removes keys from it must keep the order.
    std::sort(records.begin(), records.end(), [](const PairRecord& x, const PairRecord& y) { return x.key < y.key; });
    touchingNext.clear();
    // Walks both lists once. If touching holds 3, 5, 9 and the records have 5, 7, 9, only 7
    // becomes an event. Key 3 drops out with the swap, so that pair is reported again when it next
    // touches.
    size_t k = 0;
    for (const PairRecord& r : records) {
        touchingNext.push_back(r.key);
        while (k < touching.size() && touching[k] < r.key) ++k;
        if (k < touching.size() && touching[k] == r.key) continue;
        // The event is a copy, because records is emptied at the start of the next substep.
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
        // The offset is in the body's own frame, so it is rotated before it is taken off.
        // Unrotated, with an offset of (0, 1, 0), a body at (5, 3, 0) puts its node at (5, 2, 0).
        node.SetPosition(Glm(t.getOrigin() - quatRotate(q, b.offset)));
        node.SetRotation(glm::normalize(Glm(q)));
        // Read back from the node instead of kept from the body, so rounding in the setters can't
        // later look like a move made by other code.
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

// Builds the collision as self sees it and hands it to the active listeners on self's node.
void PhysicsWorld::Impl::Deliver(Collider::Handle& self, Collider::Handle& other, const PairRecord& record, bool flip) {
    Collision collision;
    collision.collider = other.owner;
    collision.rigidbody = other.body && other.body->live ? other.body->owner : nullptr;
    collision.node = &other.owner->node();
    collision.contactCount = record.count;
    for (int i = 0; i < record.count; ++i) {
        auto slot = static_cast<size_t>(i);
        collision.contacts[slot].point = record.contacts[slot].point;
        // The stored normal points towards a. Turning it for b means each listener gets a normal
        // that points towards its own collider.
        collision.contacts[slot].normal = flip ? -record.contacts[slot].normal : record.contacts[slot].normal;
    }
    Node& node = self.owner->node();
    // The size is read again in each round and access is by index, so a listener may add
    // components to the node while the loop runs.
    for (size_t i = 0; i < node.components().size(); ++i) {
        Component* component = node.components()[i].get();
        // Checked just before each call, so a component that an earlier listener switched off is
        // passed over.
        if (!component->IsActiveAndEnabled()) continue;
        if (auto* listener = dynamic_cast<CollisionListener*>(component)) listener->OnCollisionEnter(collision);
    }
}

bool PhysicsWorld::Impl::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                 RaycastHit& hit, std::uint32_t layerMask) {
    float length = glm::length(direction);
    // Rejects a zero, NaN or infinite direction and a distance that is NaN or not positive. An
    // infinite distance passes and is cut to kMaxRayDistance below. On every false return, hit is
    // left untouched.
    if (!(length > 1e-12f) || !std::isfinite(length) || !(maxDistance > 0.0f) || layerMask == 0) return false;
    maxDistance = std::min(maxDistance, kMaxRayDistance);
    btVector3 from = Bt(origin);
    btVector3 to = Bt(origin + direction / length * maxDistance);
    LayerRayCallback callback(from, to, layerMask);
    dynamics.rayTest(from, to, callback);
    if (!callback.hasHit()) return false;
    Collider::Handle* collider = ColliderAt(callback.m_collisionObject, callback.childIndex);
    if (!collider) return false;
    hit.point = Glm(callback.m_hitPointWorld);
    btVector3 normal = callback.m_hitNormalWorld;
    if (normal.length2() > 0.0f) normal.normalize();
    hit.normal = Glm(normal);
    // The ray was built with length maxDistance after the cut, so the fraction scales by that
    // value: 0.3 of a ray of 10 is a distance of 3, whatever the length of the direction passed
    // in.
    hit.distance = static_cast<float>(callback.m_closestHitFraction) * maxDistance;
    hit.collider = collider->owner;
    return true;
}

}  // namespace sky
