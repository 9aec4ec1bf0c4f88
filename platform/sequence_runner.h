// The runner of timed sequences and delayed calls: the World owns one and
// resumes what is due in the timed-sequence step of every frame.
//
// Provides: SequenceRunner (start, stop, stop all of a component, delayed
// calls, RunDue). A sequence resumes only in a frame after the one in which it
// began waiting; a delayed call runs at the earliest in the frame after the
// one that made it.
//
// Threading: main loop only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/game_time.h"
#include "platform/sequence.h"

namespace sky {

class Component;

// Runs started sequences and delayed calls.
class SequenceRunner {
public:
    SequenceRunner() = default;
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    SequenceHandle Start(Component& owner, Sequence sequence, const GameTime& time);
    void Stop(std::uint32_t id);
    void StopAll(const Component& owner);
    void StopEverything();

    void Invoke(Component& owner, std::function<void()> fn, double atSec);
    void CancelInvokes(const Component& owner);

    // Resumes every sequence whose wait is over and runs due delayed calls.
    void RunDue(const GameTime& time);

    std::size_t RunningCount() const;
    bool IsRunning(std::uint32_t id) const;

private:
    using Handle = std::coroutine_handle<Sequence::promise_type>;
    struct Entry {
        Handle handle;
        std::uint32_t id;
    };
    struct Delayed {
        Component* owner;
        std::function<void()> fn;
        double atSec;
        long long createdFrame;
        bool cancelled;
    };

    void Resume(Handle handle, const GameTime& time);
    void Destroy(Handle handle);
    void Compact();

    std::vector<Entry> entries;
    std::vector<Delayed> delayed;
    std::vector<Delayed> dueCalls;
    std::uint32_t nextId = 1;
    bool compactNeeded = false;
    const GameTime* currentTime = nullptr;
};

}  // namespace sky
