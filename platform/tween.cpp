/*
 * Advances values towards their targets once per frame and hands out handles to control them. Each
 * tween lives in a reusable slot holding a type-erased driver, its timing and its callbacks. Step
 * adds the frame's time, ApplyAt eases the progress and passes it to the driver, and Finish frees
 * the slot. A handle is an index plus a generation, and Get turns it into a slot only while both
 * still match. Setters and callbacks may end or start tweens, so Step looks its slot up again
 * after running them wherever it goes on using it.
 */
#include "platform/tween.h"

#include <cmath>
#include <memory>

#include "platform/world.h"

namespace sky {

// Each curve maps 0 to 0 and 1 to 1, up to rounding. An unknown value falls through to linear.
float Evaluate(Ease ease, float t) {
    constexpr float kPi = 3.14159265358979323846f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        // Fast start, slow end: t = 0.5 gives 0.75.
        case Ease::OutQuad: return -t * (t - 2.0f);
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1.0f;
            return u * u * u + 1.0f;
        }
        case Ease::InOutCubic:
            return t < 0.5f ? 4.0f * t * t * t : (t - 1.0f) * (2.0f * t - 2.0f) * (2.0f * t - 2.0f) + 1.0f;
        case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine: return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
        // Goes past the target before settling: t = 0.5 gives about 1.088, so a setter can receive
        // values beyond the end.
        case Ease::OutBack: {
            constexpr float s = 1.70158f;
            float u = t - 1.0f;
            return u * u * ((s + 1.0f) * u + s) + 1.0f;
        }
    }
    return t;
}

// ---------------------------------------------------------------- Tween handle

bool Tween::IsActive() const { return runner && runner->Get(index, generation) != nullptr; }

void Tween::Complete() {
    if (!runner) return;
    auto* slot = runner->Get(index, generation);
    if (!slot) return;
    if (slot->loopsLeft < 0) {  // an endless tween has no end to jump to
        runner->Finish(index, false);
        return;
    }
    // Jumps to the end of the current loop; loops still left are dropped.
    runner->ApplyAt(*slot, slot->durationSec);
    runner->Finish(index, true);
}

void Tween::Kill() {
    if (runner && runner->Get(index, generation)) runner->Finish(index, false);
}

Tween& Tween::SetEase(Ease ease) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) slot->ease = ease;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) {
        // Any negative count becomes -1 and 0 becomes 1. Step lowers only positive counts, so -1
        // never runs out.
        slot->loopsLeft = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
        slot->loopType = type;
    }
    return *this;
}

// Replaces what is left of the delay. Set on a tween already under way, it pauses it for that
// long.
Tween& Tween::SetDelay(float delaySec) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) slot->delaySec = delaySec;
    return *this;
}

Tween& Tween::SetLink(const Node& node) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) {
        slot->link = node.Ref();
        // An empty reference alone could not tell a tween that was never linked from one whose
        // node is gone.
        slot->linked = true;
    }
    return *this;
}

Tween& Tween::OnUpdate(TweenCallback fn) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) slot->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnComplete(TweenCallback fn) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) slot->onComplete = std::move(fn);
    return *this;
}

float Tween::ElapsedFraction() const {
    auto* slot = runner ? runner->Get(index, generation) : nullptr;
    // A live tween without duration reads as done, a stale handle as 0.
    if (!slot || slot->durationSec <= 0.0) return slot ? 1.0f : 0.0f;
    return static_cast<float>(std::min(1.0, slot->elapsedSec / slot->durationSec));
}

// ---------------------------------------------------------------- TweenRunner

TweenRunner::~TweenRunner() { KillAll(); }

TweenRunner::Slot* TweenRunner::Get(std::uint32_t i, std::uint32_t generation) {
    if (i >= slots.size()) return nullptr;
    Slot& slot = *slots[i];
    return slot.active && slot.generation == generation ? &slot : nullptr;
}

// The slot stays inactive here; Start builds the driver in it before Activate switches it on.
TweenRunner::Slot& TweenRunner::Acquire(std::uint32_t& index) {
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots.size());
        slots.push_back(std::make_unique<Slot>());
    }
    return *slots[index];
}

// Resets what the slot's last tween left behind, except the generation, which must keep counting
// so that old handles stay stale.
Tween TweenRunner::Activate(std::uint32_t i, float durationSec, long long frame) {
    Slot& slot = *slots[i];
    slot.active = true;
    slot.begun = false;
    slot.onUpdate.Reset();
    slot.onComplete.Reset();
    slot.link = NodeRef();
    slot.linked = false;
    // Zero, negative and NaN durations become 0, which ends a loop on its first step.
    slot.durationSec = durationSec > 0.0f ? durationSec : 0.0;
    slot.elapsedSec = 0.0;
    slot.delaySec = 0.0;
    slot.createdFrame = frame;
    slot.ease = kDefaultEase;
    slot.loopsLeft = 1;
    slot.loopType = LoopType::Restart;
    ++activeCount;
    return Tween(this, i, slot.generation);
}

void TweenRunner::ApplyAt(Slot& slot, double elapsedSec) {
    // The start value is read only now, so a delayed tween starts from the value found after its
    // delay.
    if (!slot.begun) {
        slot.begun = true;
        slot.ops->begin(slot.driver);
    }
    double fraction = slot.durationSec > 0.0 ? std::min(1.0, elapsedSec / slot.durationSec) : 1.0;
    // The end bypasses the curve and passes exactly 1, so rounding in the easing cannot miss the
    // target.
    slot.ops->apply(slot.driver, fraction >= 1.0 ? 1.0f : Evaluate(slot.ease, static_cast<float>(fraction)));
}

void TweenRunner::Finish(std::uint32_t i, bool runCallbacks) {
    Slot& slot = *slots[i];
    if (!slot.active) return;
    // The slot is released before the callbacks run, so a callback may start
    // new tweens (which may reuse it) or touch this one's handle safely.
    TweenCallback onUpdate = std::move(slot.onUpdate);
    TweenCallback onComplete = std::move(slot.onComplete);
    slot.active = false;
    // Makes every handle to the ended tween stale, even once the slot is reused.
    ++slot.generation;
    slot.ops->destroy(slot.driver);
    slot.ops = nullptr;
    slot.link = NodeRef();
    freeSlots.push_back(i);
    --activeCount;
    if (runCallbacks) {
        // The last step leaves its update callback to this place, so it runs once, before the
        // completion callback.
        if (onUpdate) onUpdate();
        if (onComplete) onComplete();
    }
}

void TweenRunner::Step(const GameTime& time) {
    const long long frame = time.FrameCount();
    const double step = time.DeltaTime();
    // Tweens started during this pass are not advanced until the next frame.
    const std::size_t count = slots.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        Slot& slot = *slots[i];
        if (!slot.active || slot.createdFrame >= frame) continue;
        // The node is gone, so the tween ends before its setter can run again.
        if (slot.linked && !slot.link) {
            Finish(i, false);
            continue;
        }
        double advance = step;
        if (slot.delaySec > 0.0) {
            slot.delaySec -= advance;
            if (slot.delaySec > kTimeEpsilonSec) continue;
            // Time beyond the delay counts towards the tween: a delay of 0.05 with steps of 0.02
            // leaves 0.03, 0.01, then -0.01, so the tween advances by 0.01.
            advance = -slot.delaySec;
            slot.delaySec = 0.0;
        }
        slot.elapsedSec += advance;
        const std::uint32_t generation = slot.generation;
        // The tolerance lets a loop end on the intended frame when summed steps fall just short
        // through rounding.
        if (slot.elapsedSec + kTimeEpsilonSec < slot.durationSec) {
            ApplyAt(slot, slot.elapsedSec);
            if (!Get(i, generation)) continue;  // the setter ended it
            if (slot.onUpdate) slot.onUpdate();
            continue;
        }
        // The loop is over.
        ApplyAt(slot, slot.durationSec);
        if (!Get(i, generation)) continue;
        if (slot.loopsLeft > 0) --slot.loopsLeft;
        if (slot.loopsLeft == 0) {
            Finish(i, true);
            continue;
        }
        if (slot.onUpdate) {
            slot.onUpdate();
            if (!Get(i, generation)) continue;
        }
        // The surplus carries into the next loop to keep its rhythm: 1.03 s into a 1 s loop, the
        // next starts at 0.03.
        const double overshoot = slot.elapsedSec - slot.durationSec;
        slot.elapsedSec = overshoot > 0.0 ? overshoot : 0.0;
        // For a value tween from 0 to 90, the next loop runs from 90 to 180. Restart keeps the
        // same start and end.
        if (slot.loopType == LoopType::Incremental) slot.ops->nextLoop(slot.driver);
    }
}

void TweenRunner::KillAll() {
    for (std::uint32_t i = 0; i < slots.size(); ++i)
        if (slots[i]->active) Finish(i, false);
}

std::size_t TweenRunner::ActiveCount() const { return activeCount; }

namespace tween_detail {

// Without a current world `frame` is left alone and the null result makes the Tweens functions
// return an inactive handle.
TweenRunner* CurrentRunner(long long& frame) {
    World* world = World::Current();
    if (!world) return nullptr;
    frame = world->time().FrameCount();
    return &world->tweens();
}

}  // namespace tween_detail

}  // namespace sky
