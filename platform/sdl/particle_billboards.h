// Particles as a pure function of an effect's definition and its play time:
// the billboards a playing effect shows at one instant, generated afresh each
// frame, so drawing keeps no particle state and changes nothing in the game.
//
// Provides:
//   ParticleEmitter: where an effect plays (its node's world position and
//     axes), its play time and a seed that is stable for the effect object
//     (EffectSeed of its draw variation and play count: each play looks
//     different, the same play looks the same every frame it is drawn, and
//     every run of the game the same).
//   EmitParticles: appends the billboards alive at the emitter's time. A
//     looping effect keeps `count` particles in flight, each reborn every
//     lifeSec; a one-shot effect emits its particles once near its start.
//     Flash: a burst along the emitter's forward axis. Sparks: streaks thrown
//     forward and falling. Smoke: puffs left behind (against forward), rising
//     and growing. Fire: flames rising and shrinking, yellow to the effect's
//     colour.
//   ParticleCount: the particles of an effect at a quality level (level 0
//     halves them).
//
// Units: world units and seconds. Threading: any; no shared state.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/sdl/render_content.h"

namespace sky {

struct ParticleEmitter {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};  // unit
    float timeSec = 0.0f;                 // since the effect started playing
    bool looping = false;
    std::uint32_t seed = 0;
};

struct Billboard {
    glm::vec3 position{0.0f};
    float sizeUnits = 1.0f;  // width across the view
    glm::vec3 streak{0.0f};  // half its length along this world direction; 0 for a round sprite
    glm::vec4 color{1.0f};   // straight alpha
    bool additive = true;    // light added (flash, sparks, fire) or blended over (smoke)
};

std::uint32_t EffectSeed(std::uint32_t variation, int playCount);
int ParticleCount(const EffectDefinition& definition, int qualityLevel);
void EmitParticles(const EffectDefinition& definition, const ParticleEmitter& emitter, int count,
                   std::vector<Billboard>& out);

}  // namespace sky
