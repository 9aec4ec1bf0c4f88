// Seeded random numbers.
//
// Provides: one generator per world (xoshiro128**, our own range mapping, so
// a seed gives the same numbers on every machine and standard library), and
// the two ranges the game uses:
//
//   Random::Range(int a, int b)     uniform in [a, b); a when the range is empty
//   Random::Range(float a, float b) uniform between a and b, both included
//                                   (between b and a when b < a)
//   Random::Value()                 Range(0.0f, 1.0f)
//
// Threading: main loop only.
#pragma once

#include <cstdint>

namespace sky {

class RandomGenerator {
public:
    explicit RandomGenerator(std::uint64_t seed = 1);
    void Seed(std::uint64_t seed);

    std::uint32_t NextU32();
    int Range(int a, int b);
    float Range(float a, float b);
    float Value() { return Range(0.0f, 1.0f); }

private:
    std::uint32_t state[4];
};

class Random {
public:
    static int Range(int a, int b);
    static float Range(float a, float b);
    static float Value();
    static void InitState(std::uint64_t seed);
};

}  // namespace sky
