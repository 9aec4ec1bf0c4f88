// The renderer's own textures, drawn in code rather than shipped as
// pictures: the cloud puffs, particle sprites and the sky's high streaks
// and stars; and the tiling noise they are drawn with, which the
// content tools paint with too. Every other texture is a content picture
// (see gl::TextureCache::Get).
//
// Provides:
//   GeneratedTextureNames(): every name below.
//     "puffs/cumulus", "puffs/haze", "puffs/storm"
//                         cloud puffs: a 2 x 2 atlas of four variants each,
//                         transparent around the puff (see kPuffVariants)
//     "fx/dot", "fx/smoke"  particle sprites, white with soft alpha
//     "sky/detail"        red: high streaks, green: stars; tiles
//   MakeGeneratedTexture(name): the pixels (CPU only, deterministic).
//   RegisterGeneratedTextures(cache): puts every one in the cache under its
//     name unless the content folder has a picture of that name, which wins.
//
//   procedural::Paint(width, height, repeat, shader): an image whose every
//     pixel is the shader at the pixel's centre (u, v in (0, 1)) and its
//     column and row, clamped to 0..1 and rounded to bytes.
//   procedural::Fbm and the rest: value noise that tiles over u, v in
//     [0, 1), a hash of lattice points and the easing helpers.
//
// Rows run from texture coordinate v = 0 upwards (row 0 is v = 0).
//
// Threading: RegisterGeneratedTextures on the thread of the current GL
// context; the rest anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/sdl/gl_base.h"

namespace sky {

struct GeneratedImage {
    int widthPx = 0;
    int heightPx = 0;
    std::vector<std::uint8_t> rgba;
    bool repeat = true;  // tiles (false: clamped at the edges)

    glm::vec4 At(int x, int y) const;  // 0 to 1
};

// Cloud puff textures hold this many variants, as a 2 x 2 atlas.
constexpr int kPuffVariants = 4;

namespace procedural {

using Shader = std::function<glm::vec4(float u, float v, int x, int y)>;

GeneratedImage Paint(int width, int height, bool repeat, const Shader& shade);
// A well-mixed 32-bit hash of a lattice point.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed);
// A hash as a number in [0, 1).
float Unit(std::uint32_t h);
// `value` modulo `period`, never negative.
int Wrap(int value, int period);
// Octaves of value noise at u, v in [0, 1), starting at `basePeriod` cells
// across and doubling; tiles; 0 to 1.
float Fbm(float u, float v, int basePeriod, int octaves, std::uint32_t seed);
// Smoothstep from edge0 to edge1 (either way round).
float Smooth(float edge0, float edge1, float x);
glm::vec3 Mix(glm::vec3 a, glm::vec3 b, float t);

}  // namespace procedural

std::span<const std::string_view> GeneratedTextureNames();
// Empty (0 x 0) for a name that is not generated.
GeneratedImage MakeGeneratedTexture(std::string_view name);
void RegisterGeneratedTextures(gl::TextureCache& cache);

}  // namespace sky
