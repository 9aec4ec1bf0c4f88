// Object pools addressed by integer identifier.
//
// Provides: pools of prebuilt nodes. A pool is registered with a template, a
// function that builds one object, and a number of objects to build at once.
// Take activates an object (its OnEnable runs, as for a new object) and hands
// it out from under the pool's container; Return deactivates it (its timed
// sequences end) and puts it back under the container. A pool that runs dry
// builds one more object and writes an engine diagnostic, so a game that is
// short of objects keeps running and the shortfall shows in the log.
//
// Returning an object that is not handed out (already returned, or never
// taken from a pool) does nothing but write a diagnostic: a double return
// cannot put one object into the pool twice.
//
// Threading: main loop only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/scene.h"

namespace sky {

class Pools {
public:
    // Builds one object; the pool gives it its container as parent.
    using Factory = std::function<std::unique_ptr<Node>()>;

    explicit Pools(World& world);

    // Registers pool `id` under `container` and builds `prewarm` objects,
    // inactive. Registering an id twice replaces nothing and returns false.
    bool Register(int id, Node& container, Factory factory, int prewarm);
    bool Has(int id) const;

    // An active object of pool `id`, or null when no such pool is registered.
    Node* Take(int id);
    // Back into pool `id`.
    void Return(int id, Node& object);
    // Back into whichever pool handed it out.
    void Return(Node& object);

    int InUse(int id) const;
    int Size(int id) const;
    std::vector<int> Ids() const;

    // Every handed-out object goes back (end of a battle, tests).
    void ReturnAll(int id);

    // Wakes every idle object once (activated and deactivated again), so
    // their first use in a battle does not run Awake and make what Awake
    // makes. Call after the scene has loaded.
    void WakeAll();

private:
    struct Pool {
        Node* container = nullptr;
        Factory factory;
        std::vector<Node*> idle;
        std::vector<Node*> all;
        int inUse = 0;
    };
    struct Membership {
        int id = 0;
        bool handedOut = false;
    };
    Node* Build(int id, Pool& pool);

    World& world;
    std::map<int, Pool> pools;
    std::unordered_map<const Node*, Membership> members;
};

}  // namespace sky
