/*
 * Paints small RGBA images in memory from formulas and hands them to the texture cache under fixed
 * names. RegisterGeneratedTextures walks the name list, skips names the cache already has, and
 * asks MakeGeneratedTexture for the rest, which picks one painter by name. A painter passes Paint
 * a function from pixel position to colour, and Paint calls it once per pixel and converts the
 * result to bytes. Variation comes from Hash with fixed seeds and no stored state, so a name gives
 * the same picture on each call.
 */
#include "platform/sdl/generated_textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace sky {
namespace {

// Each name needs its own branch in MakeGeneratedTexture; a name without one would be registered
// as an image without pixels.
constexpr std::array<std::string_view, 6> kNames = {"puffs/cumulus", "puffs/haze", "puffs/storm",
                                                    "fx/dot",        "fx/smoke",   "sky/detail"};

}  // namespace

// ---------------------------------------------------------------- noise that tiles

namespace procedural {

// The products wrap modulo 2^32, which is well defined for unsigned types. Adding 1 to the seed
// keeps the input (0, 0, 0) from hashing to 0.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ (seed + 1u) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    h *= 0xc2b2ae35u;
    h ^= h >> 15;
    return h;
}

// Drops the low 8 bits because a float holds 24-bit integers exactly; the largest result is (2^24
// - 1) / 2^24, so 1 is never reached.
float Unit(std::uint32_t h) { return static_cast<float>(h >> 8) / static_cast<float>(1u << 24); }

// C++ remainders take the sign of the dividend, hence the second step: Wrap(-1, 4) goes -1, 3, 3.
// The period must be positive.
int Wrap(int value, int period) { return ((value % period) + period) % period; }

namespace {

// Value noise on a lattice of `period` cells that wraps, so x in [0, period)
// tiles seamlessly; 0 to 1.
float ValueNoise(float x, float y, int period, std::uint32_t seed) {
    // floor, not a plain cast, so that a negative coordinate lands in the cell to its left and the
    // fraction stays in 0 to 1.
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix);
    float fy = y - static_cast<float>(iy);
    // Easing the fractions makes the slope zero at the lattice points, which hides the cell
    // borders.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    // The last cell's right neighbour wraps to column 0, which makes the opposite edges meet.
    auto at = [&](int dx, int dy) {
        return Unit(Hash(static_cast<std::uint32_t>(Wrap(ix + dx, period)),
                         static_cast<std::uint32_t>(Wrap(iy + dy, period)), seed));
    };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

}  // namespace

// Octaves of value noise at u, v in [0, 1), tiling; 0 to 1.
float Fbm(float u, float v, int basePeriod, int octaves, std::uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        // Each octave doubles the period, which stays whole and so keeps the tiling; its own seed
        // stops the octaves from repeating one lattice.
        sum += amplitude * ValueNoise(u * static_cast<float>(period), v * static_cast<float>(period), period,
                                      seed + static_cast<std::uint32_t>(o) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        period *= 2;
    }
    // Dividing by the summed amplitudes restores the 0 to 1 range: three octaves add up to only
    // 0.875. At least one octave is needed, or this is 0 / 0.
    return sum / total;
}

// The edges may be given in falling order, which reverses the ramp (SmokeSprite does so), but they
// must differ.
float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

glm::vec3 Mix(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; }

GeneratedImage Paint(int width, int height, bool repeat, const Shader& shade) {
    GeneratedImage image;
    image.widthPx = width;
    image.heightPx = height;
    image.repeat = repeat;
    image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Samples at pixel centres, so a 64-pixel row runs from 0.5/64 to 63.5/64. The clamp
            // keeps the rounded value inside a byte.
            const glm::vec4 c = glm::clamp(shade((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                                 (static_cast<float>(y) + 0.5f) / static_cast<float>(height), x, y),
                                           glm::vec4(0.0f), glm::vec4(1.0f));
            std::uint8_t* px =
                &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            for (int i = 0; i < 4; ++i) px[i] = static_cast<std::uint8_t>(std::lround(c[i] * 255.0f));
        }
    return image;
}

}  // namespace procedural

namespace {

using namespace procedural;

// ---------------------------------------------------------------- the sky

GeneratedImage SkyDetail() {
    return Paint(256, 256, true, [](float u, float v, int x, int y) {
        // Streaks: noise three times finer across v than along u (a whole
        // multiple, so the texture still tiles), bent a little and
        // thresholded into wisps.
        const float n = Fbm(u, v * 3.0f + 0.37f * Fbm(u, v, 4, 2, 21), 4, 5, 23);
        // Noise below 0.45 leaves clear sky; 0.625 gives half strength.
        const float streak = Smooth(0.45f, 0.8f, n);
        // Stars: a few single bright pixels.
        const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 29);
        // The low 8 bits choose about 3 pixels in 256, and Unit reads the other 24, so brightness
        // (0.5 to 1) does not depend on the choice.
        const float star = (h & 0xff) < 3 ? 0.5f + 0.5f * Unit(h) : 0.0f;
        // The channels are separate masks: streaks in red, stars in green.
        return glm::vec4(streak, star, 0.0f, 1.0f);
    });
}

// ---------------------------------------------------------------- clouds and particles

// One puff per atlas cell: overlapping soft blobs, flat at the bottom, lit
// from above.
GeneratedImage Puffs(int style) {
    // The image is a 2 by 2 grid of cells, so the cell index below runs from 0 to 3 and
    // kPuffVariants must cover it.
    constexpr int kSize = 256;
    constexpr int kCell = kSize / 2;
    struct Blob {
        glm::vec2 centre;
        glm::vec2 radius;
    };
    std::array<std::vector<Blob>, kPuffVariants> cells;
    for (int cell = 0; cell < kPuffVariants; ++cell) {
        // Steps of 16 per style keep the seeds of different styles apart for up to 16 cells.
        const std::uint32_t seed = static_cast<std::uint32_t>(style * 16 + cell);
        const int blobs = style == 1 ? 7 : 9;
        for (int b = 0; b < blobs; ++b) {
            const float r1 = Unit(Hash(static_cast<std::uint32_t>(b), 1, seed));
            const float r2 = Unit(Hash(static_cast<std::uint32_t>(b), 2, seed));
            const float r3 = Unit(Hash(static_cast<std::uint32_t>(b), 3, seed));
            const float along = (static_cast<float>(b) + 0.5f) / static_cast<float>(blobs);  // left to right
            Blob blob;
            if (style == 1) {  // haze: long thin wisps
                blob.centre = {0.12f + 0.76f * along, 0.35f + 0.3f * r1};
                blob.radius = {0.16f + 0.1f * r2, 0.07f + 0.05f * r3};
            } else {
                // Heaped in the middle, lower at the sides.
                const float heap = 1.0f - std::abs(along - 0.5f) * 2.0f;
                // With 9 blobs the middle one has heap 1 and a centre height of 0.35 to 0.57; the
                // outermost have heap 0.11 and stay below 0.38.
                blob.centre = {0.15f + 0.7f * along + 0.05f * (r1 - 0.5f), 0.3f + 0.22f * heap * r2 + 0.05f};
                const float size = (style == 2 ? 0.16f : 0.12f) + 0.1f * heap + 0.05f * r3;
                blob.radius = {size, size * 0.9f};
            }
            cells[static_cast<size_t>(cell)].push_back(blob);
        }
    }
    return Paint(kSize, kSize, false, [&](float, float, int x, int y) {
        // Pixel (200, 50) falls in cell 1, at x 72 and y 50 within it.
        const int cell = (y / kCell) * 2 + x / kCell;
        const glm::vec2 p((static_cast<float>(x % kCell) + 0.5f) / kCell,
                          (static_cast<float>(y % kCell) + 0.5f) / kCell);
        float density = 0.0f;
        float top = 0.0f;
        for (const Blob& blob : cells[static_cast<size_t>(cell)]) {
            const glm::vec2 d = (p - blob.centre) / blob.radius;
            const float w = std::exp(-2.2f * glm::dot(d, d));
            density += w;
            // The height inside the blob runs from 0 at its bottom to 1 at its top, weighted by w
            // so that faint outskirts add little light. Larger y is up here: row 0 is a cell's
            // underside.
            top = std::max(top, w * (p.y - blob.centre.y + blob.radius.y) / (2.0f * blob.radius.y));
        }
        const float grain = Fbm(p.x, p.y, 8, 3, static_cast<std::uint32_t>(40 + style * 4 + cell));
        density *= 0.75f + 0.5f * grain;
        // Flat undersides: fade out below the lowest blobs.
        density *= Smooth(0.12f, 0.28f, p.y);
        // No puff reaches its cell's border, so the atlas never bleeds.
        const glm::vec2 edge = glm::min(p, 1.0f - p);
        density *= Smooth(0.0f, 0.08f, std::min(edge.x, edge.y));
        // Opacity levels off however many blobs overlap: density 1 gives 0.85, or 0.93 for style
        // 2.
        const float alpha = 1.0f - std::exp(-(style == 2 ? 2.6f : 1.9f) * density);
        const float light =
            std::clamp(0.62f + 0.45f * top + 0.1f * (grain - 0.5f), 0.0f, 1.0f) * (style == 2 ? 0.85f : 1.0f);
        return glm::vec4(glm::vec3(light), alpha);
    });
}

GeneratedImage Dot() {
    return Paint(64, 64, false, [](float u, float v, int, int) {
        const glm::vec2 d(u - 0.5f, v - 0.5f);
        const float r2 = glm::dot(d, d) * 4.0f;  // 1 at the edge
        // Subtracting exp(-4) brings the falloff to exactly 0 at the edge, and max cuts the
        // corners, where r2 is near 2. The division below restores 1 at the centre.
        const float alpha = std::max(0.0f, std::exp(-4.0f * r2) - std::exp(-4.0f));
        return glm::vec4(1.0f, 1.0f, 1.0f, alpha / (1.0f - std::exp(-4.0f)));
    });
}

GeneratedImage SmokeSprite() {
    return Paint(64, 64, false, [](float u, float v, int, int) {
        const glm::vec2 d(u - 0.5f, v - 0.5f);
        const float r = std::sqrt(glm::dot(d, d)) * 2.0f;
        const float n = Fbm(u, v, 4, 4, 61);
        // The edges are reversed: opaque inside 0.35, gone beyond 1. Noise shifts the radius by up
        // to 0.175 either way, which makes the outline ragged.
        const float alpha = Smooth(1.0f, 0.35f, r + 0.35f * (n - 0.5f));
        return glm::vec4(glm::vec3(0.8f + 0.2f * n), alpha * (0.6f + 0.4f * n));
    });
}

}  // namespace

// Does no bounds check: x and y must lie inside the image, so an empty one has no valid position.
glm::vec4 GeneratedImage::At(int x, int y) const {
    const std::uint8_t* px =
        &rgba[(static_cast<size_t>(y) * static_cast<size_t>(widthPx) + static_cast<size_t>(x)) * 4];
    return glm::vec4(px[0], px[1], px[2], px[3]) / 255.0f;
}

std::span<const std::string_view> GeneratedTextureNames() { return kNames; }

// Matches exact names; an unknown one returns a default image without pixels.
GeneratedImage MakeGeneratedTexture(std::string_view name) {
    if (name == "puffs/cumulus") return Puffs(0);
    if (name == "puffs/haze") return Puffs(1);
    if (name == "puffs/storm") return Puffs(2);
    if (name == "fx/dot") return Dot();
    if (name == "fx/smoke") return SmokeSprite();
    if (name == "sky/detail") return SkyDetail();
    return {};
}

void RegisterGeneratedTextures(gl::TextureCache& cache) {
    for (std::string_view name : GeneratedTextureNames()) {
        const std::string key(name);
        // Asked before painting, so a replaced texture costs no work; replacements must be known
        // to the cache before this runs.
        if (cache.Has(key)) continue;  // a picture in the content folder wins
        GeneratedImage image = MakeGeneratedTexture(name);
        cache.Register(key, image.rgba, image.widthPx, image.heightPx, image.repeat, true);
    }
}

}  // namespace sky
