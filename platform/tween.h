// Tweens: values that move to a target over time on the frame loop.
//
// Provides: value tweens of float, int, vec2, vec3, vec4 (colours) and
// rotations between a getter and a setter, with easing, update and
// completion callbacks, loops (restart, or incremental so that each loop
// continues from where the last ended: endless rotation loops), complete-now
// and kill; a link to a node so that a tween ends silently when its target
// is destroyed; and custom drivers (a path).
//
// Timing: a tween reads its start value from the getter when it first runs
// (its first step, or Complete before that), is first advanced in the tween
// phase of the frame after the one that created it, and reaches its end value
// on the frame where durationSec of scaled time have passed. On every step the
// setter runs, then the update callback; on the last step the completion
// callback follows. Complete() jumps to the end value and runs both callbacks
// at once; Kill() stops it where it is, running nothing.
//
// Allocation: getters, setters and drivers live inside the tween's slot and
// the callbacks are InplaceFunctions, so starting a tween allocates nothing
// once the runner has as many slots as the game uses at a time. A driver or
// callback too large for its place is a compile-time error.
//
// The default easing is Ease::OutQuad, as the game's tweens assume.
//
// Threading: main loop only.
#pragma once

#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/inplace_function.h"
#include "platform/scene.h"

namespace sky {

class GameTime;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    OutBack,
};
inline constexpr Ease kDefaultEase = Ease::OutQuad;

float Evaluate(Ease ease, float t01);

enum class LoopType { Restart, Incremental };

class TweenRunner;

using TweenCallback = InplaceFunction<void(), 48>;

// A handle to a tween; stale handles are harmless (IsActive() false, the
// operations do nothing).
class Tween {
public:
    Tween() = default;

    bool IsActive() const;
    void Complete();
    void Kill();

    Tween& SetEase(Ease ease);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: forever
    Tween& SetDelay(float delaySec);
    Tween& SetLink(const Node& node);
    Tween& OnUpdate(TweenCallback fn);
    Tween& OnComplete(TweenCallback fn);

    // Progress of the current loop, 0 to 1 (before easing).
    float ElapsedFraction() const;

private:
    friend class TweenRunner;
    Tween(TweenRunner* r, std::uint32_t i, std::uint32_t g) : runner(r), index(i), generation(g) {}
    TweenRunner* runner = nullptr;
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
};

class TweenRunner {
public:
    // The room a driver has in its slot.
    static constexpr std::size_t kDriverBytes = 256;

    // Starts a tween of `driver`, an object with Begin() (capture the start),
    // Apply(float eased) and NextLoop() (move the start for incremental
    // loops).
    template <class Driver>
    Tween Start(Driver driver, float durationSec, long long frame);

    void Step(const GameTime& time);
    void KillAll();
    std::size_t ActiveCount() const;
    ~TweenRunner();

private:
    friend class Tween;
    struct DriverOps {
        void (*begin)(void*);
        void (*apply)(void*, float);
        void (*nextLoop)(void*);
        void (*destroy)(void*);
    };
    template <class Driver>
    static constexpr DriverOps OpsFor = {
        [](void* d) { static_cast<Driver*>(d)->Begin(); },
        [](void* d, float t) { static_cast<Driver*>(d)->Apply(t); },
        [](void* d) { static_cast<Driver*>(d)->NextLoop(); },
        [](void* d) { static_cast<Driver*>(d)->~Driver(); },
    };
    struct Slot {
        std::uint32_t generation = 1;
        bool active = false;
        bool begun = false;
        alignas(std::max_align_t) unsigned char driver[kDriverBytes];
        const DriverOps* ops = nullptr;
        TweenCallback onUpdate;
        TweenCallback onComplete;
        NodeRef link;
        bool linked = false;
        double durationSec = 0.0;
        double elapsedSec = 0.0;
        double delaySec = 0.0;
        long long createdFrame = 0;
        Ease ease = kDefaultEase;
        int loopsLeft = 1;  // -1 forever
        LoopType loopType = LoopType::Restart;
    };

    Slot& Acquire(std::uint32_t& index);
    Tween Activate(std::uint32_t index, float durationSec, long long frame);
    Slot* Get(std::uint32_t index, std::uint32_t generation);
    void Finish(std::uint32_t index, bool runCallbacks);
    void ApplyAt(Slot& slot, double elapsedSec);

    // Slots are allocated once and kept: their addresses never change, so
    // drivers live in place.
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<std::uint32_t> freeSlots;
    std::size_t activeCount = 0;
};

template <class Driver>
Tween TweenRunner::Start(Driver driver, float durationSec, long long frame) {
    static_assert(sizeof(Driver) <= kDriverBytes, "the tween's driver does not fit its slot");
    static_assert(alignof(Driver) <= alignof(std::max_align_t), "over-aligned tween driver");
    std::uint32_t index = 0;
    Slot& slot = Acquire(index);
    new (slot.driver) Driver(std::move(driver));
    slot.ops = &OpsFor<Driver>;
    return Activate(index, durationSec, frame);
}

namespace tween_detail {

TweenRunner* CurrentRunner(long long& frame);

template <class T>
T Lerp(const T& a, const T& b, float t) {
    if constexpr (std::is_same_v<T, int>) {
        return static_cast<int>(std::lround(static_cast<double>(a) + (static_cast<double>(b) - a) * t));
    } else {
        return a + (b - a) * t;
    }
}

// A value between a getter and a setter.
template <class T, class Get, class Set>
struct ValueDriver {
    Get get;
    Set set;
    T start{};
    T end{};
    void Begin() { start = get(); }
    void Apply(float t) { set(Lerp(start, end, t)); }
    void NextLoop() {
        const T change = end - start;
        start = end;
        end = end + change;
    }
};

// A rotation by the shortest arc.
template <class Get, class Set>
struct RotationDriver {
    Get get;
    Set set;
    glm::quat start{1, 0, 0, 0};
    glm::quat end{1, 0, 0, 0};
    void Begin() { start = get(); }
    void Apply(float t) { set(glm::slerp(start, end, t)); }
    void NextLoop() {}
};

}  // namespace tween_detail

// Tweens of values behind a getter and a setter, on the current world. The
// value type follows the end value: float, int, glm::vec2, glm::vec3 or
// glm::vec4.
class Tweens {
public:
    template <class T, class Get, class Set>
    static Tween To(Get get, Set set, T end, float durationSec) {
        static_assert(std::is_invocable_r_v<T, Get&>, "the getter returns the tween's value type");
        static_assert(std::is_invocable_v<Set&, T>, "the setter takes the tween's value type");
        long long frame = 0;
        TweenRunner* runner = tween_detail::CurrentRunner(frame);
        if (!runner) return Tween();
        return runner->Start(tween_detail::ValueDriver<T, Get, Set>{std::move(get), std::move(set), T{}, end},
                             durationSec, frame);
    }

    // Rotation by shortest arc (spherical interpolation).
    template <class Get, class Set>
    static Tween ToRotation(Get get, Set set, glm::quat end, float durationSec) {
        long long frame = 0;
        TweenRunner* runner = tween_detail::CurrentRunner(frame);
        if (!runner) return Tween();
        return runner->Start(tween_detail::RotationDriver<Get, Set>{std::move(get), std::move(set), {1, 0, 0, 0}, end},
                             durationSec, frame);
    }

    // A tween of a custom driver (see TweenRunner::Start).
    template <class Driver>
    static Tween Custom(Driver driver, float durationSec) {
        long long frame = 0;
        TweenRunner* runner = tween_detail::CurrentRunner(frame);
        if (!runner) return Tween();
        return runner->Start(std::move(driver), durationSec, frame);
    }
};

}  // namespace sky
