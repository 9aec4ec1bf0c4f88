// The scene runtime: nodes, components and their lifecycle.
//
// Provides: Node, a scene object and its transform in one (name, tag, layer,
// active flag, parent and children, local position, rotation and scale, world
// pose getters and setters, re-parenting that keeps or resets the world pose);
// Component, the base of everything attached to a node; NodeRef, a handle
// that knows when its node is gone.
//
// The lifecycle contract. Nothing below runs while a scene is being built:
// the builder assembles nodes and components, then World::LoadScene wakes the
// tree. After that:
//
//   Awake      once per component, when its node is first active in the
//              hierarchy (at load, on the SetActive(true) that first activates
//              it, or at AddComponent on an active node), immediately, inside
//              that call. Publish static instances here.
//   OnEnable   right after Awake, and every later time the component becomes
//              active and enabled, immediately, inside SetActive/SetEnabled.
//   Start      once, in the first-frame step of the next frame that begins
//              with the component active and enabled; always before its first
//              Update. A component activated during a frame's update pass
//              starts on the following frame.
//   Update     every frame while active and enabled, in scene order (depth
//              first, children in order, components in attach order).
//   OnDisable  immediately, inside the SetActive(false)/SetEnabled(false) that
//              makes it inactive. Deactivating a node also stops every timed
//              sequence of every component under it (their frames are
//              destroyed); delayed calls (Invoke) are not stopped.
//   OnDestroy  at the end of the frame in which Destroy was called, after
//              OnDisable; the node is freed right after.
//
// Inside any of these a component may activate, deactivate, re-parent or
// destroy nodes, start and stop sequences and tweens, and take from or return
// to pools; structural changes take effect at once, and the update pass skips
// components that stopped being active during it.
//
// Units: positions in world units, rotations as quaternions, Euler angles in
// degrees (applied Z, then X, then Y, as the game's content expects).
//
// Threading: main loop only.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/sequence.h"

namespace sky {

class World;
class Node;

// Shared by a node and the handles that refer to it; cleared when the node is
// destroyed.
struct NodeLife {
    Node* node = nullptr;
};

// A reference to a node that may be destroyed; Get() is null once it is.
class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(const Node* node);
    Node* Get() const { return life ? life->node : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }

private:
    std::shared_ptr<NodeLife> life;
};

class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Node& node() const { return *owner; }
    World& world() const;

    bool enabled() const { return isEnabled; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const;
    bool HasAwoken() const { return awoken; }
    bool HasStarted() const { return started; }

    // The component's class name, for the tree listing and the script driver.
    virtual std::string_view KindName() const;

    // Timed sequences owned by this component (see sequence.h).
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(const SequenceHandle& handle);
    void StopAllSequences();
    int RunningSequenceCount() const { return runningSequences; }

    // A delayed call: runs fn after delaySec of scaled time. It survives the
    // node's deactivation; CancelInvoke ends it; destroying the component
    // ends it too.
    void Invoke(std::function<void()> fn, float delaySec);
    void CancelInvoke();

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Node;
    friend class World;
    friend class SequenceRunner;

    Node* owner = nullptr;
    bool isEnabled = true;
    bool awoken = false;
    bool started = false;
    bool startQueued = false;
    bool destroyed = false;
    int runningSequences = 0;
    int pendingInvokes = 0;
};

class Node {
public:
    explicit Node(std::string name = "Node");
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Identity.
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    World* world() const { return worldOwner; }

    // Activation.
    bool activeSelf() const { return isActiveSelf; }
    bool activeInHierarchy() const;
    void SetActive(bool value);

    // Hierarchy. A new child keeps its local pose; SetParent with
    // worldPositionStays keeps its world pose instead.
    Node* parent() const { return parentNode; }
    const std::vector<std::unique_ptr<Node>>& children() const { return childNodes; }
    int childCount() const { return static_cast<int>(childNodes.size()); }
    Node* GetChild(int index) const;
    Node& AddChild(std::unique_ptr<Node> child);
    Node& CreateChild(std::string childName);
    // Room for `count` children, so nodes that objects come and go under
    // (spawn points, pools) never grow while a battle runs.
    void ReserveChildren(int count) { childNodes.reserve(static_cast<size_t>(count)); }
    void SetParent(Node* newParent, bool worldPositionStays = true);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    bool IsChildOf(const Node* ancestor) const;

    // Finds a descendant by a path of names joined by "/" ("mainMenu/gameBtn").
    Node* Find(std::string_view path) const;
    // The path of names from the root, joined by "/".
    std::string Path() const;

    // Local transform.
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};

    glm::vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    // World transform.
    glm::mat4 LocalToWorldMatrix() const;
    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& worldPosition);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& worldRotation);
    glm::vec3 LossyScale() const;
    glm::vec3 Forward() const;  // world +Z of this node
    glm::vec3 Up() const;       // world +Y
    glm::vec3 Right() const;    // world +X

    // Components.
    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return componentList; }

    // Destruction is deferred to the end of the frame.
    static void Destroy(Node* node);
    bool IsDestroyPending() const { return destroyPending; }

    NodeRef Ref() const { return NodeRef(this); }

private:
    friend class World;
    friend class NodeRef;
    friend class Component;

    Component& Attach(std::unique_ptr<Component> component);
    void AttachToWorld(World* newWorld);
    void PropagateActivation(bool nowActive);
    void ActivateComponents();
    void DeactivateComponents();

    World* worldOwner = nullptr;
    Node* parentNode = nullptr;
    std::vector<std::unique_ptr<Node>> childNodes;
    std::vector<std::unique_ptr<Component>> componentList;
    std::shared_ptr<NodeLife> life;
    // The Euler angles last set, returned while the rotation is unchanged, so
    // angles accumulated by game code (a turret heading past 360) read back
    // as they were written.
    glm::vec3 eulerHint{0.0f};
    glm::quat eulerHintRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool isActiveSelf = true;
    bool destroyPending = false;
};

// Euler angles in degrees to a rotation and back (Z, then X, then Y).
glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& rotation);
// The rotation that looks along forward (+Z) with the given up.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));

// ---------------------------------------------------------------------------

template <class T, class... Args>
T& Node::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
    return static_cast<T&>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T>
T* Node::GetComponent() const {
    for (const auto& component : componentList)
        if (auto* found = dynamic_cast<T*>(component.get())) return found;
    return nullptr;
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* found = GetComponent<T>()) return found;
    for (const auto& child : childNodes)
        if (auto* found = child->GetComponentInChildren<T>(includeInactive)) return found;
    return nullptr;
}

template <class T>
void Node::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (const auto& component : componentList)
        if (auto* found = dynamic_cast<T*>(component.get())) out.push_back(found);
    for (const auto& child : childNodes) child->GetComponentsInChildren<T>(out, includeInactive);
}

}  // namespace sky
