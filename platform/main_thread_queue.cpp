/*
 * Queues functions under a mutex and runs them in posting order.
 */
#include "platform/main_thread_queue.h"

namespace sky {

void MainThreadQueue::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back(std::move(fn));
}

std::size_t MainThreadQueue::Waiting() const {
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

void MainThreadQueue::Drain() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        running.swap(pending);
    }
    // Runs unlocked, so a function may Post; what it posts waits for the next Drain.
    for (auto& fn : running)
        if (fn) fn();
    running.clear();
}

}  // namespace sky
