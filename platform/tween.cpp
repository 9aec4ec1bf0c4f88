#include "platform/tween.h"

#include <cmath>
#include <memory>

#include "platform/world.h"

namespace sky {

float Evaluate(Ease ease, float t) {
    constexpr float kPi = 3.14159265358979323846f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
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
        slot->loopsLeft = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
        slot->loopType = type;
    }
    return *this;
}

Tween& Tween::SetDelay(float delaySec) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) slot->delaySec = delaySec;
    return *this;
}

Tween& Tween::SetLink(const Node& node) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) {
        slot->link = node.Ref();
        slot->linked = true;
    }
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) slot->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (auto* slot = runner ? runner->Get(index, generation) : nullptr) slot->onComplete = std::move(fn);
    return *this;
}

float Tween::ElapsedFraction() const {
    auto* slot = runner ? runner->Get(index, generation) : nullptr;
    if (!slot || slot->durationSec <= 0.0) return slot ? 1.0f : 0.0f;
    return static_cast<float>(std::min(1.0, slot->elapsedSec / slot->durationSec));
}

// ---------------------------------------------------------------- TweenRunner

TweenRunner::Slot* TweenRunner::Get(std::uint32_t i, std::uint32_t generation) {
    if (i >= slots.size()) return nullptr;
    Slot& slot = slots[i];
    return slot.active && slot.generation == generation ? &slot : nullptr;
}

Tween TweenRunner::Start(TweenDriver driver, float durationSec, long long frame) {
    std::uint32_t i;
    if (!freeSlots.empty()) {
        i = freeSlots.back();
        freeSlots.pop_back();
    } else {
        i = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    Slot& slot = slots[i];
    std::uint32_t generation = slot.generation;
    slot = Slot{};
    slot.generation = generation;
    slot.active = true;
    slot.driver = std::move(driver);
    slot.durationSec = durationSec > 0.0f ? durationSec : 0.0;
    slot.createdFrame = frame;
    ++activeCount;
    return Tween(this, i, generation);
}

void TweenRunner::ApplyAt(Slot& slot, double elapsedSec) {
    if (!slot.begun) {
        slot.begun = true;
        if (slot.driver.begin) slot.driver.begin();
    }
    double fraction = slot.durationSec > 0.0 ? std::min(1.0, elapsedSec / slot.durationSec) : 1.0;
    if (slot.driver.apply) slot.driver.apply(fraction >= 1.0 ? 1.0f : Evaluate(slot.ease, static_cast<float>(fraction)));
}

void TweenRunner::Finish(std::uint32_t i, bool runCallbacks) {
    Slot& slot = slots[i];
    if (!slot.active) return;
    // The slot is released before the callbacks run, so a callback may start
    // new tweens (which may reuse it) or touch this one's handle safely.
    auto onUpdate = std::move(slot.onUpdate);
    auto onComplete = std::move(slot.onComplete);
    slot.active = false;
    ++slot.generation;
    slot.driver = {};
    slot.link = {};
    freeSlots.push_back(i);
    --activeCount;
    if (runCallbacks) {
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
        Slot* slot = &slots[i];
        if (!slot->active || slot->createdFrame >= frame) continue;
        if (slot->linked && !slot->link) {
            Finish(i, false);
            continue;
        }
        double advance = step;
        if (slot->delaySec > 0.0) {
            slot->delaySec -= advance;
            if (slot->delaySec > kTimeEpsilonSec) continue;
            advance = -slot->delaySec;
            slot->delaySec = 0.0;
        }
        slot->elapsedSec += advance;
        const std::uint32_t generation = slot->generation;
        if (slot->elapsedSec + kTimeEpsilonSec < slot->durationSec) {
            ApplyAt(*slot, slot->elapsedSec);
            slot = Get(i, generation);  // the setter may have started tweens
            if (!slot) continue;
            if (slot->onUpdate) {
                auto onUpdate = slot->onUpdate;  // the callback may kill this tween
                onUpdate();
            }
            continue;
        }
        // The loop is over.
        ApplyAt(*slot, slot->durationSec);
        slot = Get(i, generation);
        if (!slot) continue;
        if (slot->loopsLeft > 0) --slot->loopsLeft;
        if (slot->loopsLeft == 0) {
            Finish(i, true);
            continue;
        }
        if (slot->onUpdate) {
            auto onUpdate = slot->onUpdate;
            onUpdate();
            slot = Get(i, generation);
            if (!slot) continue;
        }
        double overshoot = slot->elapsedSec - slot->durationSec;
        slot->elapsedSec = overshoot > 0.0 ? overshoot : 0.0;
        if (slot->loopType == LoopType::Incremental && slot->driver.nextLoop) slot->driver.nextLoop();
    }
}

void TweenRunner::KillAll() {
    for (std::uint32_t i = 0; i < slots.size(); ++i)
        if (slots[i].active) Finish(i, false);
}

std::size_t TweenRunner::ActiveCount() const { return activeCount; }

// ---------------------------------------------------------------- Tweens

namespace {

template <class T, class Lerp>
Tween StartValueTween(std::function<T()> get, std::function<void(T)> set, T end, float durationSec, Lerp lerp) {
    World* world = World::Current();
    if (!world) return Tween();
    struct State {
        std::function<T()> get;
        std::function<void(T)> set;
        T start{};
        T end{};
    };
    auto state = std::make_shared<State>(State{std::move(get), std::move(set), T{}, end});
    TweenDriver driver;
    driver.begin = [state] { state->start = state->get(); };
    driver.apply = [state, lerp](float t) { state->set(lerp(state->start, state->end, t)); };
    driver.nextLoop = [state] {
        T change = state->end - state->start;
        state->start = state->end;
        state->end = state->end + change;
    };
    return world->tweens().Start(std::move(driver), durationSec, world->time().FrameCount());
}

}  // namespace

Tween Tweens::To(std::function<float()> get, std::function<void(float)> set, float end, float durationSec) {
    return StartValueTween<float>(std::move(get), std::move(set), end, durationSec,
                                  [](float a, float b, float t) { return a + (b - a) * t; });
}

Tween Tweens::To(std::function<int()> get, std::function<void(int)> set, int end, float durationSec) {
    return StartValueTween<int>(std::move(get), std::move(set), end, durationSec, [](int a, int b, float t) {
        return static_cast<int>(std::lround(static_cast<double>(a) + (static_cast<double>(b) - a) * t));
    });
}

Tween Tweens::To(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 end, float durationSec) {
    return StartValueTween<glm::vec2>(std::move(get), std::move(set), end, durationSec,
                                      [](glm::vec2 a, glm::vec2 b, float t) { return a + (b - a) * t; });
}

Tween Tweens::To(std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, glm::vec3 end, float durationSec) {
    return StartValueTween<glm::vec3>(std::move(get), std::move(set), end, durationSec,
                                      [](glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; });
}

Tween Tweens::To(std::function<glm::vec4()> get, std::function<void(glm::vec4)> set, glm::vec4 end, float durationSec) {
    return StartValueTween<glm::vec4>(std::move(get), std::move(set), end, durationSec,
                                      [](glm::vec4 a, glm::vec4 b, float t) { return a + (b - a) * t; });
}

Tween Tweens::ToRotation(std::function<glm::quat()> get, std::function<void(glm::quat)> set, glm::quat end, float durationSec) {
    World* world = World::Current();
    if (!world) return Tween();
    struct State {
        std::function<glm::quat()> get;
        std::function<void(glm::quat)> set;
        glm::quat start{1, 0, 0, 0};
        glm::quat end{1, 0, 0, 0};
    };
    auto state = std::make_shared<State>(State{std::move(get), std::move(set), {}, end});
    TweenDriver driver;
    driver.begin = [state] { state->start = state->get(); };
    driver.apply = [state](float t) { state->set(glm::slerp(state->start, state->end, t)); };
    return world->tweens().Start(std::move(driver), durationSec, world->time().FrameCount());
}

Tween Tweens::Custom(TweenDriver driver, float durationSec) {
    World* world = World::Current();
    if (!world) return Tween();
    return world->tweens().Start(std::move(driver), durationSec, world->time().FrameCount());
}

}  // namespace sky
