/*
 * Runs three node components: a clock for a particle effect, a trail of past positions in a ring
 * buffer, and a timer that sends a node back to its pool. PooledEffect clears a ParticleEffect on
 * its node before the return, so the next use starts from rest.
 */
#include "platform/effects.h"

#include "platform/pool.h"
#include "platform/render_data.h"
#include "platform/world.h"

namespace sky {

void ParticleEffect::Awake() { variation = NextDrawVariation(world()); }

void ParticleEffect::Play() {
    playing = true;
    timeSec = 0.0f;
    ++plays;
}

void ParticleEffect::Stop() { playing = false; }

void ParticleEffect::Clear() {
    playing = false;
    timeSec = 0.0f;
}

void ParticleEffect::OnEnable() {
    if (playOnEnable) Play();
}

void ParticleEffect::OnDisable() { Clear(); }

void ParticleEffect::Update() {
    if (!playing) return;
    timeSec += Time::DeltaTime();
    if (!looping && timeSec >= durationSec) playing = false;
}

void TrailEffect::Clear() {
    head = 0;
    count = 0;
}

glm::vec3 TrailEffect::Point(int i) const {
    // i counts back from the newest sample, which sits just before head. Adding twice the capacity
    // keeps the dividend from going negative: head 0 and i 0 give the last slot.
    int index = (head - 1 - i + kMaxPoints * 2) % kMaxPoints;
    return samples[static_cast<size_t>(index)].position;
}

void TrailEffect::Update() {
    const double now = Time::Now();
    samples[static_cast<size_t>(head)] = Sample{node().Position(), now};
    head = (head + 1) % kMaxPoints;
    if (count < kMaxPoints) ++count;
    // Drop the points older than the trail's time.
    while (count > 1) {
        int oldest = (head - count + kMaxPoints * 2) % kMaxPoints;
        if (now - samples[static_cast<size_t>(oldest)].atSec <= timeSec) break;
        --count;
    }
}

void PooledEffect::OnEnable() {
    if (lifeSec > 0.0f) StartSequence(ReturnLater());
}

Sequence PooledEffect::ReturnLater() {
    co_await Wait(lifeSec);
    Recycle();
}

void PooledEffect::Recycle() {
    StopAllSequences();
    if (auto* effect = node().GetComponent<ParticleEffect>()) effect->Clear();
    // An inactive node, or one outside a world, is not returned.
    if (node().activeSelf() && node().world()) node().world()->pools().Return(poolId, node());
}

}  // namespace sky
