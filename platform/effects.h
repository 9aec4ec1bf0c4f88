// Particle effects and trails as data, and pooled effects that return
// themselves.
//
// Provides:
//   ParticleEffect: an effect by content name (muzzle flash, impact, smoke,
//     fire) that plays for durationSec (or loops), with Play, Stop, Clear and
//     a play counter. The renderer draws what is playing; headless it is the
//     record of what would be seen.
//   TrailEffect: the last positions of its node over timeSec, sampled every
//     frame into a fixed ring, cleared with Clear (a shell fired again).
//   PooledEffect: an effect object of a pool that goes back to its pool
//     lifeSec after it is taken; Recycle() stops that timer, clears its
//     particles and returns it at once (an effect attached to an aircraft
//     that itself goes back to a pool).
//
// Threading: main loop only. No allocation while running.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>

#include "platform/scene.h"

namespace sky {

class ParticleEffect : public Component {
public:
    std::string effect;  // content name
    float durationSec = 0.5f;
    bool looping = false;
    bool playOnEnable = false;

    void Play();
    void Stop();
    void Clear();
    bool IsPlaying() const { return playing; }
    int PlayCount() const { return plays; }
    float TimeSec() const { return timeSec; }
    std::uint32_t Variation() const { return variation; }  // see NextDrawVariation

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool playing = false;
    float timeSec = 0.0f;
    int plays = 0;
    std::uint32_t variation = 0;
};

class TrailEffect : public Component {
public:
    static constexpr int kMaxPoints = 32;
    float timeSec = 0.15f;  // how long a point stays in the trail

    void Clear();
    int PointCount() const { return count; }
    glm::vec3 Point(int i) const;  // 0 is the newest

protected:
    void Update() override;

private:
    struct Sample {
        glm::vec3 position;
        double atSec;
    };
    std::array<Sample, kMaxPoints> samples{};
    int head = 0;
    int count = 0;
};

class PooledEffect : public Component {
public:
    int poolId = 0;
    float lifeSec = 1.0f;

    void Recycle();

protected:
    void OnEnable() override;

private:
    Sequence ReturnLater();
};

}  // namespace sky
