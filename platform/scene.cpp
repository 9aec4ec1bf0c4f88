/*
 * Keeps the tree of nodes, runs the callbacks of their components and computes transforms. A node
 * owns its children and components, while the pointers to parent, owner and world are plain back
 * references. Changes to the tree or to an active flag compare activeInHierarchy before and after,
 * and in a loaded world a difference walks the subtree with Awake, OnEnable or OnDisable; Start is
 * queued with the world. Transforms are stored relative to the parent, and world values are worked
 * out up the parent chain on each call.
 */
#include "platform/scene.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/log.h"
#include "platform/world.h"

namespace sky {

// ---------------------------------------------------------------- NodeRef

NodeRef::NodeRef(const Node* node) : life(node ? node->life : nullptr) {}

// ---------------------------------------------------------------- Component

Component::~Component() {
    // Reaches the world through the owner, so the node must still be intact here; ~Node clears its
    // components in its body for that reason. A component that was never attached has no owner.
    if (owner && owner->worldOwner) {
        owner->worldOwner->operations().Forget(this);
        if (runningSequences > 0) owner->worldOwner->sequences().StopAll(*this);
        if (pendingInvokes > 0) owner->worldOwner->sequences().CancelInvokes(*this);
    }
}

World& Component::world() const { return *owner->worldOwner; }

std::string_view Component::KindName() const {
    // Demangled enough for listings: "N3sky6ButtonE" -> "Button".
    std::string_view raw = typeid(*this).name();
    size_t i = 0;
    if (!raw.empty() && raw[0] == 'N') ++i;
    std::string_view last;
    // Reads the length-prefixed parts in turn: "N3sky6ButtonE" gives "sky", then "Button", and
    // stops at 'E'. The last part wins; a name without such parts is returned raw.
    while (i < raw.size() && std::isdigit(static_cast<unsigned char>(raw[i]))) {
        size_t length = 0;
        while (i < raw.size() && std::isdigit(static_cast<unsigned char>(raw[i])))
            length = length * 10 + (raw[i++] - '0');
        last = raw.substr(i, length);
        i += length;
    }
    return last.empty() ? raw : last;
}

bool Component::IsActiveAndEnabled() const { return isEnabled && !destroyed && owner && owner->activeInHierarchy(); }

void Component::SetEnabled(bool value) {
    if (isEnabled == value) return;
    isEnabled = value;
    World* w = owner ? owner->worldOwner : nullptr;
    if (!w) return;
    w->MarkStructureChanged();
    // The flag is already stored, so a component that has not woken or sits on an inactive node
    // gets its OnEnable later, from ActivateComponents.
    if (!w->IsLoaded() || !owner->activeInHierarchy() || !awoken) return;
    if (value) {
        OnEnable();
        if (!started) w->QueueStart(*this);
    } else {
        OnDisable();
    }
}

SequenceHandle Component::StartSequence(Sequence sequence) {
    World* w = owner ? owner->worldOwner : nullptr;
    // Only the node's activity counts here, not whether the component is enabled.
    // DeactivateComponents stops sequences when a node goes inactive, and this check keeps new
    // ones from starting afterwards.
    if (!w || !owner->activeInHierarchy()) {
        Debug::Diagnostic(LogLevel::Warning,
                          "a sequence cannot start on an inactive node: " + (owner ? owner->Path() : std::string("?")));
        return {};  // the Sequence destructor frees the frame
    }
    return w->sequences().Start(*this, std::move(sequence), w->time());
}

void Component::StopSequence(const SequenceHandle& handle) {
    if (owner && owner->worldOwner && handle) owner->worldOwner->sequences().Stop(handle.id);
}

void Component::StopAllSequences() {
    if (owner && owner->worldOwner && runningSequences > 0) owner->worldOwner->sequences().StopAll(*this);
}

void Component::Invoke(std::function<void()> fn, float delaySec) {
    World* w = owner ? owner->worldOwner : nullptr;
    if (!w) return;
    // The delay becomes an absolute time at the moment of the call. Unlike StartSequence, this
    // also accepts a component on an inactive node.
    w->sequences().Invoke(*this, std::move(fn), w->time().Now() + delaySec);
}

void Component::CancelInvoke() {
    if (owner && owner->worldOwner && pendingInvokes > 0) owner->worldOwner->sequences().CancelInvokes(*this);
}

// ---------------------------------------------------------------- Node

Node::Node(std::string nodeName) : name(std::move(nodeName)), life(std::make_shared<NodeLife>()) { life->node = this; }

Node::~Node() {
    // NodeRefs share this record and can outlive the node. Clearing it first lets them see the
    // node as gone while the children and components are being destroyed.
    life->node = nullptr;
    // Children first, then components, so a component never outlives the
    // nodes below it that it may refer to.
    childNodes.clear();
    componentList.clear();
}

bool Node::activeInHierarchy() const {
    for (const Node* n = this; n; n = n->parentNode) {
        if (!n->isActiveSelf) return false;
        // The chain must end at the root of its world, so a detached tree counts as inactive even
        // with every flag on.
        if (!n->parentNode) return n->worldOwner && &n->worldOwner->Root() == n;
    }
    return false;
}

void Node::SetActive(bool value) {
    if (isActiveSelf == value) return;
    bool wasActive = activeInHierarchy();
    isActiveSelf = value;
    bool nowActive = activeInHierarchy();
    if (!worldOwner) return;
    worldOwner->MarkStructureChanged();
    // Under an inactive parent the flag changes but the effective state does not, and no callback
    // runs.
    if (worldOwner->IsLoaded() && wasActive != nowActive) PropagateActivation(nowActive);
}

// Parents go before children in both directions. A child whose own flag is off is skipped with its
// subtree, because its effective state stays the same.
void Node::PropagateActivation(bool nowActive) {
    if (nowActive) {
        ActivateComponents();
        // Walks by index and rereads the size, since a callback may add children and move the
        // vector's storage.
        for (size_t i = 0; i < childNodes.size(); ++i) {
            if (!activeInHierarchy()) return;  // a component switched this node off again
            Node* child = childNodes[i].get();
            if (child->isActiveSelf) child->PropagateActivation(true);
        }
    } else {
        DeactivateComponents();
        for (size_t i = 0; i < childNodes.size(); ++i) {
            Node* child = childNodes[i].get();
            if (child->isActiveSelf) child->PropagateActivation(false);
        }
    }
}

void Node::ActivateComponents() {
    for (size_t i = 0; i < componentList.size(); ++i) {
        if (!activeInHierarchy()) return;
        Component* c = componentList[i].get();
        if (c->destroyed) continue;
        if (!c->awoken) {
            // Set before the call, so an Awake that leads back into activation does not run twice.
            c->awoken = true;
            c->Awake();
        }
        // Awake may have disabled this component or switched the node off, so both are checked
        // again.
        if (c->isEnabled && activeInHierarchy()) {
            c->OnEnable();
            if (!c->started) worldOwner->QueueStart(*c);
        }
    }
}

void Node::DeactivateComponents() {
    for (size_t i = 0; i < componentList.size(); ++i) {
        Component* c = componentList[i].get();
        if (c->awoken && c->isEnabled && !c->destroyed) c->OnDisable();
        // Runs for disabled components too, because SetEnabled(false) leaves sequences running.
        // Pending invokes are not cancelled here.
        c->StopAllSequences();
    }
}

Node* Node::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return childNodes[static_cast<size_t>(index)].get();
}

// The whole subtree must carry the same world, since activation and destruction reach it through
// each node's own pointer.
void Node::AttachToWorld(World* newWorld) {
    worldOwner = newWorld;
    for (auto& child : childNodes) child->AttachToWorld(newWorld);
}

Node& Node::AddChild(std::unique_ptr<Node> child) {
    Node& added = *child;
    bool wasActive = added.activeInHierarchy();
    added.parentNode = this;
    // Must come before the activation below, which queues Start through the child's world pointer.
    // A subtree built while detached wakes here if it becomes active.
    added.AttachToWorld(worldOwner);
    childNodes.push_back(std::move(child));
    if (worldOwner) {
        worldOwner->MarkStructureChanged();
        bool nowActive = added.activeInHierarchy();
        if (worldOwner->IsLoaded() && nowActive != wasActive) added.PropagateActivation(nowActive);
    }
    return added;
}

Node& Node::CreateChild(std::string childName) { return AddChild(std::make_unique<Node>(std::move(childName))); }

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = parentNode; n; n = n->parentNode)
        if (n == ancestor) return true;
    return false;
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
    // Moving a node under itself or a descendant would close a loop, and the walks up the parent
    // chain would never end.
    if (newParent == parentNode || newParent == this || (newParent && newParent->IsChildOf(this))) return;
    if (!parentNode) {
        Debug::Diagnostic(LogLevel::Error, "SetParent on a root or detached node: " + name);
        return;
    }
    // World values depend on the old parent, so they are read before the node is relinked.
    glm::vec3 worldPosition = Position();
    glm::quat worldRotation = Rotation();
    glm::vec3 worldScale = LossyScale();
    bool wasActive = activeInHierarchy();

    auto& siblings = parentNode->childNodes;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
    // Ownership rests in this local between the two lists; erasing the entry while it still held
    // the node would destroy it.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);

    Node* target = newParent ? newParent : &worldOwner->Root();
    parentNode = target;
    target->childNodes.push_back(std::move(self));
    if (worldOwner) worldOwner->MarkStructureChanged();

    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        glm::vec3 parentScale = target->LossyScale();
        // Divides out the new parent's scale per axis: a world scale of 2 under a parent scale of
        // 4 becomes 0.5. A zero parent axis gives 0 instead of dividing by it.
        localScale = glm::vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : 0.0f,
                               parentScale.y != 0 ? worldScale.y / parentScale.y : 0.0f,
                               parentScale.z != 0 ? worldScale.z / parentScale.z : 0.0f);
    }
    // Comes after the transform is settled, so OnEnable already sees the final position.
    bool nowActive = activeInHierarchy();
    if (worldOwner && worldOwner->IsLoaded() && wasActive != nowActive) PropagateActivation(nowActive);
}

int Node::GetSiblingIndex() const {
    if (!parentNode) return 0;
    const auto& siblings = parentNode->childNodes;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    if (!parentNode) return;
    auto& siblings = parentNode->childNodes;
    int current = GetSiblingIndex();
    index = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (index == current) return;
    std::unique_ptr<Node> self = std::move(siblings[static_cast<size_t>(current)]);
    siblings.erase(siblings.begin() + current);
    // The index refers to the list without the node, which puts it exactly there: moving A to 2 in
    // A B C D gives B C A D.
    siblings.insert(siblings.begin() + index, std::move(self));
    if (worldOwner) worldOwner->MarkStructureChanged();
}

void Node::SetAsLastSibling() {
    if (parentNode) SetSiblingIndex(parentNode->childCount() - 1);
}

// Follows the first child of each name, active or not, and does not go back to try a later
// namesake. Empty parts are skipped, so "a//b" equals "a/b" and an empty path returns this node.
Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty()) continue;
        const Node* next = nullptr;
        for (const auto& child : current->childNodes)
            if (child->name == part) {
                next = child.get();
                break;
            }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Node*>(current);
}

std::string Node::Path() const {
    // The root adds nothing, so a path starts at its children, the form Find on the root accepts.
    if (!parentNode) return std::string();
    std::string above = parentNode->Path();
    return above.empty() ? name : above + "/" + name;
}

glm::vec3 Node::LocalEulerAngles() const {
    // Returns the angles as they were set, for example -30 where the conversion would give 330.
    // Any other change to the rotation breaks the equality and the angles are computed afresh.
    if (localRotation == eulerHintRotation) return eulerHint;
    return EulerFromQuat(localRotation);
}

void Node::SetLocalEulerAngles(const glm::vec3& degrees) {
    localRotation = QuatFromEuler(degrees);
    eulerHint = degrees;
    eulerHintRotation = localRotation;
}

glm::mat4 Node::LocalToWorldMatrix() const {
    // Scale applies first, then rotation, then translation.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                      glm::scale(glm::mat4(1.0f), localScale);
    return parentNode ? parentNode->LocalToWorldMatrix() * local : local;
}

glm::vec3 Node::Position() const {
    if (!parentNode) return localPosition;
    // The parent's matrix is enough, because a node's own rotation and scale do not move its
    // origin.
    return glm::vec3(parentNode->LocalToWorldMatrix() * glm::vec4(localPosition, 1.0f));
}

void Node::SetPosition(const glm::vec3& worldPosition) {
    if (!parentNode) {
        localPosition = worldPosition;
        return;
    }
    // Needs a parent matrix that can be inverted, so no ancestor may have a zero scale axis.
    glm::mat4 inverse = glm::inverse(parentNode->LocalToWorldMatrix());
    localPosition = glm::vec3(inverse * glm::vec4(worldPosition, 1.0f));
}

glm::quat Node::Rotation() const { return parentNode ? parentNode->Rotation() * localRotation : localRotation; }

void Node::SetRotation(const glm::quat& worldRotation) {
    // Removes the parent's rotation from the left, the reverse of Rotation(); normalizing keeps
    // rounding from building up.
    localRotation = parentNode ? glm::normalize(glm::inverse(parentNode->Rotation()) * worldRotation) : worldRotation;
}

// A plain product per axis that ignores the rotations between the levels.
glm::vec3 Node::LossyScale() const { return parentNode ? parentNode->LossyScale() * localScale : localScale; }

glm::vec3 Node::Forward() const { return Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }
glm::vec3 Node::Up() const { return Rotation() * glm::vec3(0.0f, 1.0f, 0.0f); }
glm::vec3 Node::Right() const { return Rotation() * glm::vec3(1.0f, 0.0f, 0.0f); }

Component& Node::Attach(std::unique_ptr<Component> component) {
    Component& attached = *component;
    attached.owner = this;
    componentList.push_back(std::move(component));
    if (worldOwner) {
        worldOwner->MarkStructureChanged();
        // On an inactive node or in a world not yet loaded, the component only joins the list, and
        // ActivateComponents wakes it later.
        if (worldOwner->IsLoaded() && activeInHierarchy()) {
            attached.awoken = true;
            attached.Awake();
            if (attached.isEnabled && activeInHierarchy()) {
                attached.OnEnable();
                worldOwner->QueueStart(attached);
            }
        }
    }
    return attached;
}

void Node::Destroy(Node* node) {
    if (!node || node->destroyPending) return;
    // Only marks and queues: the node stays in the tree for now, and a second call does nothing.
    node->destroyPending = true;
    if (node->worldOwner) node->worldOwner->QueueDestroy(*node);
}

// ---------------------------------------------------------------- rotations

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

float Wrap360(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360, which must become 0. An ordinary
    // -90 became 270 above.
    if (wrapped >= 360.0f) wrapped -= 360.0f;
    return wrapped;
}
}  // namespace

glm::quat QuatFromEuler(const glm::vec3& degrees) {
    glm::quat qx = glm::angleAxis(degrees.x * kDegToRad, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(degrees.y * kDegToRad, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(degrees.z * kDegToRad, glm::vec3(0, 0, 1));
    // The rightmost factor applies first: Z, then X, then Y. EulerFromQuat relies on this order.
    return qy * qx * qz;
}

glm::vec3 EulerFromQuat(const glm::quat& rotation) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    // m[col][row]; R = Ry * Rx * Rz, so R(1,2) = -sin x.
    float r12 = m[2][1];
    // Rounding can push the sine slightly past 1, where asin would give NaN.
    float x = std::asin(std::clamp(-r12, -1.0f, 1.0f));
    float y;
    float z;
    if (std::fabs(r12) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With x near 90 or -90 degrees, y and z turn about the same axis and cannot be told
        // apart, so y takes the whole turn: (90, 30, 10) comes back as (90, 20, 0).
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return glm::vec3(Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg));
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    float length = glm::length(forward);
    // No direction to look in gives the identity rotation.
    if (length < 1e-6f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 f = forward / length;
    glm::vec3 r = glm::cross(up, f);
    // With up parallel to forward the cross product vanishes, so the Z axis stands in for up; if
    // forward lies along Z as well, X serves as the right vector.
    if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0);
    r = glm::normalize(r);
    // Recomputed because the given up need not be perpendicular to forward, and the basis must be
    // for quat_cast.
    glm::vec3 u = glm::cross(f, r);
    glm::mat3 basis(r, u, f);  // columns: local X, Y, Z in world space
    return glm::normalize(glm::quat_cast(basis));
}

}  // namespace sky
