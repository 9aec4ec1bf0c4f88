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
// kClassBytes; larger ones go to the general heap. A class that runs dry gets
// a chunk of kFramesPerChunk frames at once, so a game that runs more
// sequences at a time than ever before allocates once per chunk, not once
// per sequence.
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kLargestClass = 4096;
constexpr std::size_t kClassCount = kLargestClass / kClassBytes;
constexpr std::size_t kFramesPerChunk = 64;

struct FrameFreeLists {
    std::array<std::vector<void*>, kClassCount> lists;
    std::vector<void*> chunks;
    std::size_t live = 0;
    ~FrameFreeLists() {
        for (void* chunk : chunks) ::operator delete(chunk);
    }
};

FrameFreeLists& FreeLists() {
    static FrameFreeLists lists;
    return lists;
}

std::size_t ClassOf(std::size_t size) { return (size + kClassBytes - 1) / kClassBytes - 1; }

void Refill(FrameFreeLists& lists, std::size_t sizeClass) {
    const std::size_t frameBytes = (sizeClass + 1) * kClassBytes;
    auto* chunk = static_cast<unsigned char*>(::operator new(frameBytes* kFramesPerChunk));
    lists.chunks.push_back(chunk);
    auto& list = lists.lists[sizeClass];
    // Room for every frame of the class, handed out or not, so that giving
    // one back never grows the list.
    list.reserve(list.capacity() + kFramesPerChunk);
    for (std::size_t i = 0; i < kFramesPerChunk; ++i) list.push_back(chunk + i * frameBytes);
}

}  // namespace

void* AllocateSequenceFrame(std::size_t size) {
    auto& lists = FreeLists();
    ++lists.live;
    if (size > kLargestClass) return ::operator new(size);
    const std::size_t sizeClass = ClassOf(size);
    auto& list = lists.lists[sizeClass];
    if (list.empty()) Refill(lists, sizeClass);
    void* frame = list.back();
    list.pop_back();
    return frame;
}

void PrimeSequenceFrames(std::size_t largestBytes) {
    auto& lists = FreeLists();
    for (std::size_t sizeClass = 0; sizeClass < kClassCount && sizeClass * kClassBytes < largestBytes; ++sizeClass)
        if (lists.lists[sizeClass].empty()) Refill(lists, sizeClass);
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
