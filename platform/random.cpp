/*
 * Expands a 64-bit seed into the four state words of a xoshiro128** generator and maps its 32-bit
 * outputs to bounded integers and floats. The static Random calls go to the generator of the
 * current world, or to one shared fallback when there is none. Each draw advances the state, so
 * results depend on the order and number of draws since seeding.
 */
#include "platform/random.h"

#include "platform/world.h"

namespace sky {
namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

RandomGenerator::RandomGenerator(std::uint64_t seed) { Seed(seed); }

void RandomGenerator::Seed(std::uint64_t seed) {
    std::uint64_t x = seed;
    std::uint64_t a = SplitMix64(x);
    std::uint64_t b = SplitMix64(x);
    state[0] = static_cast<std::uint32_t>(a);
    state[1] = static_cast<std::uint32_t>(a >> 32);
    state[2] = static_cast<std::uint32_t>(b);
    state[3] = static_cast<std::uint32_t>(b >> 32);
    // From an all-zero state the xors, shifts and rotations would give zero forever.
    if ((state[0] | state[1] | state[2] | state[3]) == 0) state[0] = 1;
}

// xoshiro128**
std::uint32_t RandomGenerator::NextU32() {
    const std::uint32_t result = Rotl(state[1] * 5, 7) * 9;
    const std::uint32_t t = state[1] << 9;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = Rotl(state[3], 11);
    return result;
}

int RandomGenerator::Range(int a, int b) {
    if (b <= a) return a;
    // Widened first, because b - a can pass int's range: INT_MIN to INT_MAX spans 2^32 - 1.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    // Lemire's unbiased bounded draw.
    std::uint64_t product = static_cast<std::uint64_t>(NextU32()) * span;
    std::uint32_t low = static_cast<std::uint32_t>(product);
    // The high half of the product is the offset, the low half decides rejection. For Range(0, 6)
    // the threshold is 2^32 % 6 = 4, so low halves 0 to 3 are drawn again; a draw of 0x90000000
    // gives 3.375 * 2^32, hence 3.
    if (low < span) {
        const std::uint32_t threshold = static_cast<std::uint32_t>((0x100000000ULL - span) % span);
        while (low < threshold) {
            product = static_cast<std::uint64_t>(NextU32()) * span;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(product >> 32));
}

float RandomGenerator::Range(float a, float b) {
    // 24 bits over [0, 2^24 - 1], so both ends can come up.
    const float u = static_cast<float>(NextU32() >> 8) / 16777215.0f;
    const float value = a + (b - a) * u;
    const float low = a < b ? a : b;
    const float high = a < b ? b : a;
    // Rounding in the sum above can step just past an end.
    return value < low ? low : (value > high ? high : value);
}

namespace {
RandomGenerator& Generator() {
    static RandomGenerator fallback(1);
    World* world = World::Current();
    return world ? world->random() : fallback;
}
}  // namespace

int Random::Range(int a, int b) { return Generator().Range(a, b); }
float Random::Range(float a, float b) { return Generator().Range(a, b); }
float Random::Value() { return Generator().Value(); }
void Random::InitState(std::uint64_t seed) { Generator().Seed(seed); }

}  // namespace sky
