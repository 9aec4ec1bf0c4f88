// A list of registered components that may change while it is being walked.
//
// Provides: RegisteredList<T>, the membership list a frame system keeps of the
// components that registered with it in OnEnable and left in OnDisable. A
// component walked by ForEach may enable or disable others (an animation
// track that hides a node, a camera that switches shots): one removed during
// the walk is skipped from then on, one added during the walk waits for the
// next walk, and nothing is visited twice or after it left.
//
// The list holds plain pointers and owns nothing; a component must leave
// before it is freed (OnDisable always runs first in the scene's lifecycle).
//
// Threading: main loop only. Adding reuses the list's capacity once warm;
// walking allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sky {

template <class T>
class RegisteredList {
public:
    // Adding a member already present does nothing.
    void Add(T& item) {
        if (std::find(items.begin(), items.end(), &item) == items.end()) items.push_back(&item);
    }

    void Remove(T& item) {
        auto it = std::find(items.begin(), items.end(), &item);
        if (it == items.end()) return;
        if (walking > 0) {
            *it = nullptr;  // the walk's indexes stay valid; compacted when it ends
            holes = true;
        } else {
            items.erase(it);
        }
    }

    bool Contains(const T& item) const { return std::find(items.begin(), items.end(), &item) != items.end(); }

    std::size_t Count() const {
        return static_cast<std::size_t>(
            std::count_if(items.begin(), items.end(), [](const T* p) { return p != nullptr; }));
    }

    // Calls fn(T&) on every member present when the walk began and still
    // present when its turn comes.
    template <class Fn>
    void ForEach(Fn&& fn) {
        ++walking;
        const std::size_t count = items.size();
        for (std::size_t i = 0; i < count && i < items.size(); ++i)
            if (T* item = items[i]) fn(*item);
        --walking;
        if (walking == 0 && holes) {
            items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
            holes = false;
        }
    }

private:
    std::vector<T*> items;
    int walking = 0;
    bool holes = false;
};

}  // namespace sky
