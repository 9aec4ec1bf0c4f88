// Tweens: values that move to a target over time on the frame loop.
//
// Provides: value tweens of float, int, vec2, vec3, quat and colour between a
// getter and a setter, with easing, update and completion callbacks, loops
// (restart, or incremental so that each loop continues from where the last
// ended: endless rotation loops), complete-now and kill; a link to a node so
// that a tween ends silently when its target is destroyed.
//
// Timing: a tween reads its start value from the getter when it first runs
// (its first step, or Complete before that), is first advanced in the tween
// phase of the frame after the one that created it, and reaches its end value
// on the frame where durationSec of scaled time have passed. On every step the
// setter runs, then the update callback; on the last step the completion
// callback follows. Complete() jumps to the end value and runs both callbacks
// at once; Kill() stops it where it is, running nothing.
//
// The default easing is Ease::OutQuad, as the game's tweens assume.
//
// Threading: main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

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
    Tween& OnUpdate(std::function<void()> fn);
    Tween& OnComplete(std::function<void()> fn);

    // Progress of the current loop, 0 to 1 (before easing).
    float ElapsedFraction() const;

private:
    friend class TweenRunner;
    Tween(TweenRunner* r, std::uint32_t i, std::uint32_t g) : runner(r), index(i), generation(g) {}
    TweenRunner* runner = nullptr;
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
};

// The interpolation of one tween: called with the eased progress (0 at the
// start, 1 at the end; OutBack may leave that range). `Begin` captures the
// start value, `NextLoop` shifts the start for incremental loops.
struct TweenDriver {
    std::function<void()> begin;
    std::function<void(float)> apply;
    std::function<void()> nextLoop;
};

class TweenRunner {
public:
    Tween Start(TweenDriver driver, float durationSec, long long frame);
    void Step(const GameTime& time);
    void KillAll();
    std::size_t ActiveCount() const;

private:
    friend class Tween;
    struct Slot {
        std::uint32_t generation = 1;
        bool active = false;
        bool begun = false;
        TweenDriver driver;
        std::function<void()> onUpdate;
        std::function<void()> onComplete;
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

    Slot* Get(std::uint32_t index, std::uint32_t generation);
    void Finish(std::uint32_t index, bool runCallbacks);
    void ApplyAt(Slot& slot, double elapsedSec);

    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::size_t activeCount = 0;
};

// Tweens of values behind a getter and a setter, on the current world.
class Tweens {
public:
    static Tween To(std::function<float()> get, std::function<void(float)> set, float end, float durationSec);
    static Tween To(std::function<int()> get, std::function<void(int)> set, int end, float durationSec);
    static Tween To(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 end, float durationSec);
    static Tween To(std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, glm::vec3 end, float durationSec);
    static Tween To(std::function<glm::vec4()> get, std::function<void(glm::vec4)> set, glm::vec4 end, float durationSec);
    // Rotation by shortest arc (spherical interpolation).
    static Tween ToRotation(std::function<glm::quat()> get, std::function<void(glm::quat)> set, glm::quat end, float durationSec);
    static Tween Custom(TweenDriver driver, float durationSec);
};

}  // namespace sky
