/*
 * Lends out prebuilt nodes and takes them back, so that objects are reused instead of built anew.
 * The containers own the nodes; a pool keeps plain pointers in its idle and all lists, and members
 * records for each node its pool and whether it is handed out. Take and Return keep these records,
 * the counts and the active state in step.
 */
#include "platform/pool.h"

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace sky {

Pools::Pools(World& w) : world(w) {}

bool Pools::Register(int id, Node& container, Factory factory, int prewarm) {
    if (pools.count(id)) {
        Debug::Diagnostic(LogLevel::Error, "pool " + std::to_string(id) + " is registered twice");
        return false;
    }
    Pool& pool = pools[id];
    pool.container = &container;
    pool.factory = std::move(factory);
    // A factory that yields nothing ends the prewarming early, but the pool stays registered and
    // Take tries the factory again.
    for (int i = 0; i < prewarm; ++i) {
        Node* object = Build(id, pool);
        if (!object) break;
        pool.idle.push_back(object);
    }
    return true;
}

bool Pools::Has(int id) const { return pools.count(id) != 0; }

Node* Pools::Build(int id, Pool& pool) {
    std::unique_ptr<Node> made = pool.factory ? pool.factory() : nullptr;
    if (!made) return nullptr;
    // Switched off before it joins the container, so it enters the scene inactive.
    made->SetActive(false);
    Node& object = pool.container->AddChild(std::move(made));
    pool.all.push_back(&object);
    members[&object] = Membership{id, false};
    return &object;
}

Node* Pools::Take(int id) {
    auto it = pools.find(id);
    if (it == pools.end()) {
        Debug::Diagnostic(LogLevel::Error, "no pool " + std::to_string(id));
        return nullptr;
    }
    Pool& pool = it->second;
    Node* object = nullptr;
    // The object returned last is reused first. One that is about to be destroyed is dropped from
    // idle, though it still counts in Size.
    while (!pool.idle.empty() && !object) {
        object = pool.idle.back();
        pool.idle.pop_back();
        if (object->IsDestroyPending()) object = nullptr;
    }
    if (!object) {
        object = Build(id, pool);
        if (!object) return nullptr;
        Debug::Diagnostic(LogLevel::Warning,
                          "pool " + std::to_string(id) + " grew to " + std::to_string(pool.all.size()) + " objects");
    }
    // Recorded before activation, so code run by SetActive can already return the object.
    members[object] = Membership{id, true};
    ++pool.inUse;
    object->SetActive(true);
    return object;
}

void Pools::Return(int id, Node& object) {
    auto pool = pools.find(id);
    auto member = members.find(&object);
    if (pool == pools.end()) {
        Debug::Diagnostic(LogLevel::Error, "return to a pool that does not exist: " + std::to_string(id));
        return;
    }
    if (member == members.end() || !member->second.handedOut) {
        Debug::Diagnostic(LogLevel::Warning,
                          "object returned to pool " + std::to_string(id) + " is not handed out: " + object.Path());
        return;
    }
    // The object joins the pool it is returned to, as the caller says.
    auto from = pools.find(member->second.id);
    // The count falls in the pool that lent the object. If pool 1 lent it and it is returned to
    // pool 2, pool 1 loses one in use and one in size, and pool 2 gains one in size.
    if (from != pools.end()) --from->second.inUse;
    if (member->second.id != id) {
        if (from != pools.end()) std::erase(from->second.all, &object);
        pool->second.all.push_back(&object);
    }
    // Marked as returned before deactivation, so a second Return made from its disable code is
    // refused. The object becomes idle last, so a Take at that moment cannot pick it.
    member->second = Membership{id, false};
    object.SetActive(false);
    if (object.parent() != pool->second.container) object.SetParent(pool->second.container, false);
    pool->second.idle.push_back(&object);
}

void Pools::Return(Node& object) {
    auto member = members.find(&object);
    if (member == members.end()) {
        Debug::Diagnostic(LogLevel::Warning, "object returned to no pool: " + object.Path());
        return;
    }
    Return(member->second.id, object);
}

int Pools::InUse(int id) const {
    auto it = pools.find(id);
    return it == pools.end() ? 0 : it->second.inUse;
}

int Pools::Size(int id) const {
    auto it = pools.find(id);
    return it == pools.end() ? 0 : static_cast<int>(it->second.all.size());
}

std::vector<int> Pools::Ids() const {
    std::vector<int> ids;
    for (const auto& [id, pool] : pools) ids.push_back(id);
    return ids;
}

void Pools::WakeAll() {
    // Each object ends as it began, switched off: its colliders and bodies
    // need no refresh of shape, filter and pairs for the blink.
    PhysicsWorld* physics = PhysicsWorld::Of(world);
    if (physics) physics->HoldRefreshes();
    // Awake and enable code runs while idle is being walked, so it must not take from or return to
    // that pool.
    for (auto& [id, pool] : pools)
        for (Node* object : pool.idle) {
            if (object->activeSelf()) continue;
            object->SetActive(true);
            object->SetActive(false);
        }
    if (physics) physics->ReleaseRefreshes();
}

void Pools::ReturnAll(int id) {
    auto it = pools.find(id);
    if (it == pools.end()) return;
    // Works on a copy, because deactivation runs component code that may change the list. The
    // handedOut check skips objects that were returned in the meantime.
    std::vector<Node*> all = it->second.all;
    for (Node* object : all) {
        auto member = members.find(object);
        if (member != members.end() && member->second.handedOut) Return(member->second.id, *object);
    }
}

}  // namespace sky
