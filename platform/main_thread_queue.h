// The main-thread queue: network and ad threads post their results here, and
// the World drains it at the start of a frame.
//
// Threading: Post from any thread; Drain on the main loop only.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace sky {

// Posts work from other threads onto the main loop; drained at the start of a
// frame, so every callback runs on the main loop.
class MainThreadQueue {
public:
    void Post(std::function<void()> fn);
    void Drain();
    // How many posted functions wait for the next drain.
    std::size_t Waiting() const;

private:
    mutable std::mutex mutex;
    std::vector<std::function<void()>> pending;
    std::vector<std::function<void()>> running;
};

}  // namespace sky
