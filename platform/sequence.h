// Timed sequences: C++20 coroutines owned by a component.
//
// Provides: the coroutine type Sequence and the things it can await:
//
//   co_await Wait(0.2f);          // 0.2 s of scaled game time
//   co_await NextFrame();         // the sequence phase of the next frame
//   co_await WaitUntil(predicate) // checked once per frame
//
// A sequence starts with Component::StartSequence, which runs it at once up to
// its first wait, as the step lists of the game read ("the first shot leaves
// at once"). Afterwards it resumes in the timed-sequence phase of the frame in
// which its wait is over, never in the frame in which it began waiting.
//
// Ownership: the World's SequenceRunner owns every started sequence's
// coroutine frame. Stopping a sequence (StopSequence, StopAllSequences, the
// owner's node deactivating, the owner being destroyed) destroys its frame,
// with the locals in it; a sequence that stops itself is destroyed as soon as
// it suspends. Coroutine frames come from a recycling allocator, so a running
// game does not allocate for them once warm.
//
// Threading: main loop only.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace sky {

class Component;
class SequenceRunner;

enum class WaitKind : std::uint8_t { None, Seconds, NextFrame, Until };

// The state every sequence keeps beside its coroutine frame.
struct SequencePromiseBase {
    Component* owner = nullptr;
    SequenceRunner* runner = nullptr;
    std::uint32_t id = 0;
    WaitKind waitKind = WaitKind::None;
    double wakeAtSec = 0.0;
    long long suspendedFrame = 0;
    std::function<bool()> until;
    bool running = false;
    bool cancelled = false;
    bool finished = false;
};

// Recycles coroutine frames by size class (main loop only).
void* AllocateSequenceFrame(std::size_t size);
void FreeSequenceFrame(void* frame, std::size_t size);
// Frames handed out and not yet returned (tests and benchmarks).
std::size_t LiveSequenceFrames();
// Makes a first chunk of frames for every size class up to `largestBytes`,
// so the first sequences of a battle do not allocate either.
void PrimeSequenceFrames(std::size_t largestBytes);

class [[nodiscard]] Sequence {
public:
    struct promise_type : SequencePromiseBase {
        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();

        static void* operator new(std::size_t size) { return AllocateSequenceFrame(size); }
        static void operator delete(void* frame, std::size_t size) { FreeSequenceFrame(frame, size); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    Sequence(Sequence&& other) noexcept : handle(other.handle) { other.handle = {}; }
    Sequence& operator=(Sequence&& other) noexcept;
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    // Hands the frame over to a runner.
    Handle Release() {
        Handle released = handle;
        handle = {};
        return released;
    }

private:
    explicit Sequence(Handle h) : handle(h) {}
    Handle handle;
};

// Identifies one started sequence; stale once it ended.
struct SequenceHandle {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
};

struct Wait {
    explicit Wait(float seconds) : durationSec(seconds) {}
    float durationSec;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Sequence::promise_type> h) const noexcept;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Sequence::promise_type> h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> condition) : predicate(std::move(condition)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate && predicate(); }
    void await_suspend(std::coroutine_handle<Sequence::promise_type> h);
    void await_resume() const noexcept {}
};

}  // namespace sky
