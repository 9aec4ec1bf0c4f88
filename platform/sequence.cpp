#include "platform/sequence.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "platform/log.h"
#include "platform/world.h"

namespace sky {
namespace {

// Coroutine frames of up to kLargestClass bytes are recycled in classes of
// kClassBytes; larger ones go to the general heap.
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kLargestClass = 4096;
constexpr std::size_t kClassCount = kLargestClass / kClassBytes;

struct FrameFreeLists {
    std::array<std::vector<void*>, kClassCount> lists;
    std::size_t live = 0;
    ~FrameFreeLists() {
        for (auto& list : lists)
            for (void* frame : list) ::operator delete(frame);
    }
};

FrameFreeLists& FreeLists() {
    static FrameFreeLists lists;
    return lists;
}

std::size_t ClassOf(std::size_t size) { return (size + kClassBytes - 1) / kClassBytes - 1; }

}  // namespace

void* AllocateSequenceFrame(std::size_t size) {
    auto& lists = FreeLists();
    ++lists.live;
    if (size > kLargestClass) return ::operator new(size);
    auto& list = lists.lists[ClassOf(size)];
    if (!list.empty()) {
        void* frame = list.back();
        list.pop_back();
        return frame;
    }
    return ::operator new((ClassOf(size) + 1) * kClassBytes);
}

void FreeSequenceFrame(void* frame, std::size_t size) {
    auto& lists = FreeLists();
    --lists.live;
    if (size > kLargestClass) {
        ::operator delete(frame);
        return;
    }
    lists.lists[ClassOf(size)].push_back(frame);
}

std::size_t LiveSequenceFrames() { return FreeLists().live; }

void Sequence::promise_type::unhandled_exception() {
    // Game code does not throw; a sequence that does is a bug. End the
    // sequence, say so, and keep the game running.
    try {
        throw;
    } catch (const std::exception& e) {
        Debug::Diagnostic(LogLevel::Error, std::string("a timed sequence threw: ") + e.what());
    } catch (...) {
        Debug::Diagnostic(LogLevel::Error, "a timed sequence threw");
    }
    finished = true;
}

Sequence& Sequence::operator=(Sequence&& other) noexcept {
    if (this != &other) {
        if (handle) handle.destroy();
        handle = other.handle;
        other.handle = {};
    }
    return *this;
}

Sequence::~Sequence() {
    if (handle) handle.destroy();
}

namespace {
long long CurrentFrame() {
    World* world = World::Current();
    return world ? world->time().FrameCount() : 0;
}
double CurrentTime() {
    World* world = World::Current();
    return world ? world->time().Now() : 0.0;
}
}  // namespace

void Wait::await_suspend(std::coroutine_handle<Sequence::promise_type> h) const noexcept {
    auto& p = h.promise();
    p.waitKind = WaitKind::Seconds;
    p.wakeAtSec = CurrentTime() + static_cast<double>(durationSec);
    p.suspendedFrame = CurrentFrame();
}

void NextFrame::await_suspend(std::coroutine_handle<Sequence::promise_type> h) const noexcept {
    auto& p = h.promise();
    p.waitKind = WaitKind::NextFrame;
    p.suspendedFrame = CurrentFrame();
}

void WaitUntil::await_suspend(std::coroutine_handle<Sequence::promise_type> h) {
    auto& p = h.promise();
    p.waitKind = WaitKind::Until;
    p.until = std::move(predicate);
    p.suspendedFrame = CurrentFrame();
}

}  // namespace sky
