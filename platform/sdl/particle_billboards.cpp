/*
 * Turns an effect's definition and its elapsed time into billboards, without keeping any particle
 * between calls. EffectSeed gives a play its seed and ParticleCount the number of particles;
 * EmitParticles then works out each one's age, draws its random numbers from seed, index and
 * generation, and places it by formula. The same inputs give the same picture, so seed and count
 * must stay fixed while an effect runs or its particles jump.
 */
#include "platform/sdl/particle_billboards.h"

#include <algorithm>
#include <cmath>

namespace sky {
namespace {

constexpr float kGravityUnitsPerSec2 = 9.8f;
// One-shot bursts emit over this share of a particle's life, so they do not
// all die in the same frame.
constexpr float kBurstShare = 0.25f;

std::uint32_t Mix32(std::uint32_t h) {
    // Each step is reversible in 32 bits, so different inputs give different results; 0 stays 0.
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Six numbers in [0, 1) for one particle's one life.
struct Draws {
    float r[6];
};

Draws DrawFor(std::uint32_t seed, int particle, int generation) {
    Draws d{};
    std::uint32_t h = Mix32(seed ^ Mix32(static_cast<std::uint32_t>(particle) * 0x9e3779b9u +
                                         static_cast<std::uint32_t>(generation) * 0x85ebca6bu));
    for (float& value : d.r) {
        h = Mix32(h + 0x6d2b79f5u);
        // The top 24 bits fit a float exactly, so the largest value is 16777215 / 16777216;
        // converting all 32 bits could round up to 1.
        value = static_cast<float>(h >> 8) / static_cast<float>(1u << 24);
    }
    return d;
}

glm::vec3 UnitVector(float a, float b) {
    // Equal steps in z cut equal areas from a sphere, so a uniform z and a uniform angle spread
    // the directions evenly. Inputs 0.5 and 0 give (1, 0, 0).
    const float z = 2.0f * a - 1.0f;
    const float angle = 6.2831853f * b;
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

}  // namespace

std::uint32_t EffectSeed(std::uint32_t variation, int playCount) {
    // Both are mixed before they are combined; a bare xor would give the pairs 1, 1 and 2, 2 the
    // same seed.
    return Mix32(Mix32(variation + 0x2545f491u) ^ Mix32(static_cast<std::uint32_t>(playCount) + 0x51ed27u));
}

int ParticleCount(const EffectDefinition& definition, int qualityLevel) {
    // Halves rounding up: 5 becomes 3 and 1 stays 1.
    return qualityLevel <= 0 ? std::max(1, (definition.count + 1) / 2) : definition.count;
}

// Appends to out without clearing it, so several emitters can fill one list. lifeSec must be above
// 0, as ages are divided by it.
void EmitParticles(const EffectDefinition& def, const ParticleEmitter& emitter, int count,
                   std::vector<Billboard>& out) {
    const float life = def.lifeSec;
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 forward = emitter.forward;
    for (int i = 0; i < count; ++i) {
        float age = 0.0f;
        int generation = 0;
        const float phase = static_cast<float>(i) / static_cast<float>(count);
        if (emitter.looping) {
            // Evenly staggered births, one particle every life / count.
            const float sinceBirth = emitter.timeSec - phase * life;
            if (sinceBirth < 0.0f) continue;
            // With a life of 2 s and 4 particles, particle 1 is first born at 0.5 s; at 3 s that
            // is 2.5 s ago, so it is in generation 1 at age 0.5. The new generation changes the
            // draws, so the particle takes another path.
            generation = static_cast<int>(std::floor(sinceBirth / life));
            age = sinceBirth - static_cast<float>(generation) * life;
        } else {
            // The last birth comes before a quarter of a life has passed, so the burst is over by
            // 1.25 lives.
            age = emitter.timeSec - phase * kBurstShare * life;
            if (age < 0.0f || age >= life) continue;
        }
        const float f = age / life;  // 0 at birth, 1 at death
        const Draws d = DrawFor(emitter.seed, i, generation);
        const glm::vec3 scatter = UnitVector(d.r[0], d.r[1]);
        Billboard b;
        b.color = def.color;
        switch (def.kind) {
            case EffectDefinition::Kind::Flash: {
                // A core at the muzzle and petals ahead of it.
                const float ahead = i == 0 ? 0.0f : def.sizeUnits * (0.25f + 0.9f * d.r[2]);
                b.position =
                    emitter.position + forward * (ahead + def.speedUnitsPerSec * age) + scatter * def.sizeUnits * 0.2f;
                b.sizeUnits = def.sizeUnits * (i == 0 ? 1.3f : 0.5f + 0.6f * d.r[3]) * (1.0f - 0.5f * f);
                b.color.a *= 1.0f - f;
                b.additive = true;
                break;
            }
            case EffectDefinition::Kind::Sparks: {
                // The scatter is shorter than a forward of unit length, so each spark keeps some
                // forward motion.
                const glm::vec3 direction = glm::normalize(forward + scatter * 0.8f + glm::vec3(0.0f, 1e-4f, 0.0f));
                const glm::vec3 velocity = direction * def.speedUnitsPerSec * (0.4f + 0.6f * d.r[2]);
                // The velocity at this age, gravity included, so the streak lies along the path.
                const glm::vec3 fallen = velocity - up * (kGravityUnitsPerSec2 * age);
                b.position = emitter.position + velocity * age - up * (0.5f * kGravityUnitsPerSec2 * age * age);
                b.streak = fallen * 0.02f;  // the distance covered in a fiftieth of a second
                b.sizeUnits = def.sizeUnits * (0.6f + 0.4f * d.r[3]) * (1.0f - 0.6f * f);
                b.color = glm::vec4(glm::mix(glm::vec3(1.0f), glm::vec3(def.color), std::min(1.0f, f * 2.0f)),
                                    def.color.a * (1.0f - f));
                b.additive = true;
                break;
            }
            case EffectDefinition::Kind::Smoke: {
                const glm::vec3 drift = -forward * def.speedUnitsPerSec + up * (def.speedUnitsPerSec * 0.15f + 1.0f);
                b.position = emitter.position + drift * age + scatter * (def.sizeUnits * 0.6f * f);
                b.sizeUnits = def.sizeUnits * (0.6f + 1.6f * f) * (0.8f + 0.4f * d.r[2]);
                const float shade = 0.8f + 0.2f * d.r[3];
                // Smoke fades in over its first eighth, so it does not appear at full strength at
                // once.
                b.color = glm::vec4(glm::vec3(def.color) * shade, def.color.a * (1.0f - f) * std::min(1.0f, f * 8.0f));
                b.additive = false;
                break;
            }
            case EffectDefinition::Kind::Fire: {
                b.position = emitter.position - forward * (def.speedUnitsPerSec * 0.6f * age) +
                             up * (def.speedUnitsPerSec * 0.5f * age) + scatter * (def.sizeUnits * 0.3f);
                b.sizeUnits = def.sizeUnits * (1.0f - 0.6f * f) * (0.7f + 0.5f * d.r[2]);
                const glm::vec3 hot(1.0f, 0.9f, 0.55f);
                b.color =
                    glm::vec4(glm::mix(hot, glm::vec3(def.color), std::min(1.0f, f * 2.0f)), def.color.a * (1.0f - f));
                b.additive = true;
                break;
            }
        }
        out.push_back(b);
    }
}

}  // namespace sky
