#include "platform/sdl/generated_textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace sky {
namespace {

constexpr std::array<std::string_view, 19> kNames = {
    "sea",          "puffs/cumulus",       "puffs/haze",          "puffs/storm",       "fx/dot",
    "fx/smoke",     "sky/detail",          "player_body",         "ammo_belt",         "skins/desert",
    "skins/forest", "skins/winter",        "skins/night_raider",  "skins/shark_mouth", "skins/tiger_stripes",
    "skins/arctic_blue", "skins/crimson_ace", "skins/golden_eagle", "skins/stealth_black"};

// ---------------------------------------------------------------- noise that tiles

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ (seed + 1u) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    h *= 0xc2b2ae35u;
    h ^= h >> 15;
    return h;
}

float Unit(std::uint32_t h) { return static_cast<float>(h >> 8) / static_cast<float>(1u << 24); }

int Wrap(int value, int period) { return ((value % period) + period) % period; }

// Value noise on a lattice of `period` cells that wraps, so x in [0, period)
// tiles seamlessly; 0 to 1.
float ValueNoise(float x, float y, int period, std::uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix);
    float fy = y - static_cast<float>(iy);
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    auto at = [&](int dx, int dy) {
        return Unit(Hash(static_cast<std::uint32_t>(Wrap(ix + dx, period)), static_cast<std::uint32_t>(Wrap(iy + dy, period)), seed));
    };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

// Octaves of value noise at u, v in [0, 1), tiling; 0 to 1.
float Fbm(float u, float v, int basePeriod, int octaves, std::uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * ValueNoise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed + static_cast<std::uint32_t>(o) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        period *= 2;
    }
    return sum / total;
}

float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

glm::vec3 Mix(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; }

using Shader = std::function<glm::vec4(float u, float v, int x, int y)>;

GeneratedImage Paint(int width, int height, bool repeat, const Shader& shade) {
    GeneratedImage image;
    image.widthPx = width;
    image.heightPx = height;
    image.repeat = repeat;
    image.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const glm::vec4 c = glm::clamp(shade((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                                 (static_cast<float>(y) + 0.5f) / static_cast<float>(height), x, y),
                                           glm::vec4(0.0f), glm::vec4(1.0f));
            std::uint8_t* px = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            for (int i = 0; i < 4; ++i) px[i] = static_cast<std::uint8_t>(std::lround(c[i] * 255.0f));
        }
    return image;
}

// ---------------------------------------------------------------- the sea and the sky

GeneratedImage Sea() {
    return Paint(256, 256, true, [](float u, float v, int, int) {
        // Swells along integer frequencies (so they tile) broken up by noise.
        constexpr float kTau = 6.2831853f;
        const float swell = 0.5f + 0.25f * std::sin(kTau * (3.0f * u + 2.0f * v) + 6.0f * Fbm(u, v, 4, 3, 7)) +
                            0.25f * std::sin(kTau * (7.0f * u - 4.0f * v) + 4.0f * Fbm(u, v, 8, 2, 9));
        const float chop = Fbm(u, v, 16, 3, 11);
        const float level = 0.62f + 0.25f * swell + 0.15f * (chop - 0.5f);
        const float crest = Smooth(0.78f, 0.95f, swell * 0.7f + chop * 0.4f);
        const glm::vec3 water = Mix(glm::vec3(level * 0.92f, level * 0.97f, level), glm::vec3(1.0f), crest * 0.6f);
        return glm::vec4(water, 1.0f);
    });
}

GeneratedImage SkyDetail() {
    return Paint(256, 256, true, [](float u, float v, int x, int y) {
        // Streaks: noise three times finer across v than along u (a whole
        // multiple, so the texture still tiles), bent a little and
        // thresholded into wisps.
        const float n = Fbm(u, v * 3.0f + 0.37f * Fbm(u, v, 4, 2, 21), 4, 5, 23);
        const float streak = Smooth(0.45f, 0.8f, n);
        // Stars: a few single bright pixels.
        const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 29);
        const float star = (h & 0xff) < 3 ? 0.5f + 0.5f * Unit(h) : 0.0f;
        return glm::vec4(streak, star, 0.0f, 1.0f);
    });
}

// ---------------------------------------------------------------- clouds and particles

// One puff per atlas cell: overlapping soft blobs, flat at the bottom, lit
// from above.
GeneratedImage Puffs(int style) {
    constexpr int kSize = 256;
    constexpr int kCell = kSize / 2;
    struct Blob {
        glm::vec2 centre;
        glm::vec2 radius;
    };
    std::array<std::vector<Blob>, kPuffVariants> cells;
    for (int cell = 0; cell < kPuffVariants; ++cell) {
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
                blob.centre = {0.15f + 0.7f * along + 0.05f * (r1 - 0.5f), 0.3f + 0.22f * heap * r2 + 0.05f};
                const float size = (style == 2 ? 0.16f : 0.12f) + 0.1f * heap + 0.05f * r3;
                blob.radius = {size, size * 0.9f};
            }
            cells[static_cast<size_t>(cell)].push_back(blob);
        }
    }
    return Paint(kSize, kSize, false, [&](float, float, int x, int y) {
        const int cell = (y / kCell) * 2 + x / kCell;
        const glm::vec2 p((static_cast<float>(x % kCell) + 0.5f) / kCell, (static_cast<float>(y % kCell) + 0.5f) / kCell);
        float density = 0.0f;
        float top = 0.0f;
        for (const Blob& blob : cells[static_cast<size_t>(cell)]) {
            const glm::vec2 d = (p - blob.centre) / blob.radius;
            const float w = std::exp(-2.2f * glm::dot(d, d));
            density += w;
            top = std::max(top, w * (p.y - blob.centre.y + blob.radius.y) / (2.0f * blob.radius.y));
        }
        const float grain = Fbm(p.x, p.y, 8, 3, static_cast<std::uint32_t>(40 + style * 4 + cell));
        density *= 0.75f + 0.5f * grain;
        // Flat undersides: fade out below the lowest blobs.
        density *= Smooth(0.12f, 0.28f, p.y);
        // No puff reaches its cell's border, so the atlas never bleeds.
        const glm::vec2 edge = glm::min(p, 1.0f - p);
        density *= Smooth(0.0f, 0.08f, std::min(edge.x, edge.y));
        const float alpha = 1.0f - std::exp(-(style == 2 ? 2.6f : 1.9f) * density);
        const float light = std::clamp(0.62f + 0.45f * top + 0.1f * (grain - 0.5f), 0.0f, 1.0f) * (style == 2 ? 0.85f : 1.0f);
        return glm::vec4(glm::vec3(light), alpha);
    });
}

GeneratedImage Dot() {
    return Paint(64, 64, false, [](float u, float v, int, int) {
        const glm::vec2 d(u - 0.5f, v - 0.5f);
        const float r2 = glm::dot(d, d) * 4.0f;  // 1 at the edge
        const float alpha = std::max(0.0f, std::exp(-4.0f * r2) - std::exp(-4.0f));
        return glm::vec4(1.0f, 1.0f, 1.0f, alpha / (1.0f - std::exp(-4.0f)));
    });
}

GeneratedImage SmokeSprite() {
    return Paint(64, 64, false, [](float u, float v, int, int) {
        const glm::vec2 d(u - 0.5f, v - 0.5f);
        const float r = std::sqrt(glm::dot(d, d)) * 2.0f;
        const float n = Fbm(u, v, 4, 4, 61);
        const float alpha = Smooth(1.0f, 0.35f, r + 0.35f * (n - 0.5f));
        return glm::vec4(glm::vec3(0.8f + 0.2f * n), alpha * (0.6f + 0.4f * n));
    });
}

// ---------------------------------------------------------------- aircraft paint

// Panel seams every quarter of the texture across and half along, offset
// row by row like real skin panels, with rivets along them: multiplies the
// paint.
float Panels(float u, float v, int x, int y, int width, int height) {
    const int rowHeight = height / 2;
    const int row = y / rowHeight;
    const int columnWidth = width / 4;
    const int shifted = (x + (row % 2) * columnWidth / 2) % width;
    const int dx = std::min(shifted % columnWidth, columnWidth - shifted % columnWidth);
    const int dy = std::min(y % rowHeight, rowHeight - y % rowHeight);
    float shade = 1.0f;
    if (dx < 1 || dy < 1) shade = 0.72f;
    // Rivets 3 px beside a seam, every 8 px along it.
    if ((dx == 3 && y % 8 == 4) || (dy == 3 && shifted % 8 == 4)) shade = 1.12f;
    // Light weathering.
    shade *= 0.94f + 0.12f * Fbm(u, v, 8, 3, 71);
    return shade;
}

struct Camouflage {
    glm::vec3 base;
    glm::vec3 second;
    glm::vec3 third;
    int period;           // blob size: lattice cells across the texture
    float secondCut;      // noise above it takes the second colour
    float thirdCut;
    std::uint32_t seed;
};

glm::vec3 CamoAt(const Camouflage& c, float u, float v) {
    const float a = Fbm(u, v, c.period, 4, c.seed);
    const float b = Fbm(u, v, c.period, 4, c.seed + 17);
    glm::vec3 colour = Mix(c.base, c.second, Smooth(c.secondCut - 0.01f, c.secondCut + 0.01f, a));
    return Mix(colour, c.third, Smooth(c.thirdCut - 0.01f, c.thirdCut + 0.01f, b));
}

GeneratedImage Skin(std::string_view name) {
    constexpr int kSize = 256;
    Shader paint;
    if (name == "player_body") {
        const Camouflage c{{0.34f, 0.39f, 0.27f}, {0.3f, 0.35f, 0.24f}, {0.37f, 0.41f, 0.3f}, 4, 0.58f, 0.62f, 101};
        paint = [c](float u, float v, int, int) { return glm::vec4(CamoAt(c, u, v), 1.0f); };
    } else if (name == "skins/desert") {
        const Camouflage c{{0.78f, 0.68f, 0.47f}, {0.62f, 0.49f, 0.31f}, {0.46f, 0.34f, 0.21f}, 3, 0.52f, 0.6f, 111};
        paint = [c](float u, float v, int, int) { return glm::vec4(CamoAt(c, u, v), 1.0f); };
    } else if (name == "skins/forest") {
        const Camouflage c{{0.27f, 0.37f, 0.19f}, {0.14f, 0.21f, 0.11f}, {0.38f, 0.3f, 0.19f}, 3, 0.5f, 0.6f, 121};
        paint = [c](float u, float v, int, int) { return glm::vec4(CamoAt(c, u, v), 1.0f); };
    } else if (name == "skins/winter") {
        const Camouflage c{{0.92f, 0.93f, 0.95f}, {0.7f, 0.72f, 0.76f}, {0.5f, 0.52f, 0.56f}, 3, 0.55f, 0.64f, 131};
        paint = [c](float u, float v, int, int) { return glm::vec4(CamoAt(c, u, v), 1.0f); };
    } else if (name == "skins/night_raider") {
        const Camouflage c{{0.08f, 0.1f, 0.16f}, {0.15f, 0.18f, 0.27f}, {0.04f, 0.05f, 0.08f}, 2, 0.5f, 0.62f, 141};
        paint = [c](float u, float v, int, int) { return glm::vec4(CamoAt(c, u, v), 1.0f); };
    } else if (name == "skins/stealth_black") {
        paint = [](float u, float v, int, int) {
            const float n = Fbm(u, v, 2, 2, 151);
            return glm::vec4(glm::vec3(0.08f + 0.04f * n), 1.0f);
        };
    } else if (name == "skins/arctic_blue") {
        // Splinter camouflage: hard-edged angular patches (cells of a tiled
        // grid sheared, each one of three colours).
        paint = [](float u, float v, int, int) {
            const glm::vec3 colours[] = {{0.9f, 0.94f, 0.97f}, {0.62f, 0.78f, 0.9f}, {0.3f, 0.45f, 0.62f}};
            const float su = u * 6.0f + v * 2.0f;  // sheared cells, still 6 x 4 per repeat
            const float sv = v * 4.0f;
            const auto cell = Hash(static_cast<std::uint32_t>(Wrap(static_cast<int>(std::floor(su)), 6)),
                                   static_cast<std::uint32_t>(Wrap(static_cast<int>(std::floor(sv)), 4)), 161);
            const bool upper = (su - std::floor(su)) > (sv - std::floor(sv));
            return glm::vec4(colours[((cell >> (upper ? 3 : 7)) & 0xff) % 3], 1.0f);
        };
    } else if (name == "skins/tiger_stripes") {
        paint = [](float u, float v, int, int) {
            constexpr float kTau = 6.2831853f;
            const float wave = std::sin(kTau * (5.0f * u + 1.0f * v) + 5.0f * Fbm(u, v, 4, 3, 171));
            const float stripe = Smooth(0.55f, 0.65f, wave);
            return glm::vec4(Mix({0.88f, 0.52f, 0.12f}, {0.08f, 0.06f, 0.05f}, stripe), 1.0f);
        };
    } else if (name == "skins/shark_mouth") {
        // Grey-blue above a pale band with a row of teeth along it.
        paint = [](float u, float v, int, int) {
            const float tooth = std::abs(std::fmod(u * 16.0f, 1.0f) - 0.5f) * 2.0f;  // 16 teeth a repeat
            glm::vec3 colour(0.45f, 0.52f, 0.58f);
            if (v < 0.3f) colour = {0.86f, 0.88f, 0.86f};
            if (v >= 0.3f && v < 0.36f) colour = {0.55f, 0.08f, 0.1f};
            if (v >= 0.3f && v < 0.3f + 0.12f * (1.0f - tooth)) colour = {0.97f, 0.97f, 0.95f};
            return glm::vec4(colour, 1.0f);
        };
    } else if (name == "skins/crimson_ace") {
        paint = [](float u, float v, int, int) {
            const float chevron = std::fmod(u * 2.0f + std::abs(v - 0.5f) * 1.5f, 1.0f);
            const glm::vec3 crimson(0.62f, 0.07f, 0.1f);
            return glm::vec4(chevron > 0.42f && chevron < 0.56f ? glm::vec3(0.95f) : crimson, 1.0f);
        };
    } else if (name == "skins/golden_eagle") {
        paint = [](float u, float v, int, int) {
            const float feather = std::fmod(u * 8.0f + std::abs(std::fmod(v * 4.0f, 1.0f) - 0.5f) * 2.0f, 1.0f);
            const float n = Fbm(u, v, 4, 3, 181);
            glm::vec3 gold = Mix({0.86f, 0.68f, 0.24f}, {0.66f, 0.48f, 0.14f}, n);
            if (feather < 0.12f) gold = {0.3f, 0.2f, 0.08f};
            return glm::vec4(gold, 1.0f);
        };
    } else {
        return {};
    }
    return Paint(kSize, kSize, true, [&](float u, float v, int x, int y) {
        glm::vec4 colour = paint(u, v, x, y);
        return glm::vec4(glm::vec3(colour) * Panels(u, v, x, y, kSize, kSize), 1.0f);
    });
}

GeneratedImage AmmoBelt() {
    constexpr int kWidth = 256;
    constexpr int kHeight = 64;
    constexpr int kRound = kWidth / 8;  // one cartridge and its link
    return Paint(kWidth, kHeight, true, [](float, float, int x, int y) {
        const int across = x % kRound;
        const float centre = std::abs(static_cast<float>(across) - (kRound - 1) * 0.5f) / (kRound * 0.5f);  // 0 mid, 1 at the link
        const glm::vec3 link(0.2f, 0.2f, 0.22f);
        if (centre > 0.62f) return glm::vec4(link * (y % 16 < 2 ? 0.6f : 1.0f), 1.0f);
        // Round bodies: brighter down their middle.
        const float roundness = 0.55f + 0.45f * std::sqrt(std::max(0.0f, 1.0f - (centre / 0.62f) * (centre / 0.62f)));
        if (y < 6) return glm::vec4(glm::vec3(0.55f, 0.45f, 0.2f) * roundness, 1.0f);  // the case's rim
        if (y < 40) return glm::vec4(glm::vec3(0.86f, 0.7f, 0.3f) * roundness, 1.0f);  // brass case
        const float tip = static_cast<float>(y - 40) / (kHeight - 40);                 // 0 to 1 towards the point
        if (centre / 0.62f > 1.0f - tip * tip) return glm::vec4(link, 1.0f);
        return glm::vec4(glm::vec3(0.72f, 0.4f, 0.22f) * roundness, 1.0f);  // copper bullet
    });
}

}  // namespace

glm::vec4 GeneratedImage::At(int x, int y) const {
    const std::uint8_t* px = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(widthPx) + static_cast<size_t>(x)) * 4];
    return glm::vec4(px[0], px[1], px[2], px[3]) / 255.0f;
}

std::span<const std::string_view> GeneratedTextureNames() { return kNames; }

GeneratedImage MakeGeneratedTexture(std::string_view name) {
    if (name == "sea") return Sea();
    if (name == "puffs/cumulus") return Puffs(0);
    if (name == "puffs/haze") return Puffs(1);
    if (name == "puffs/storm") return Puffs(2);
    if (name == "fx/dot") return Dot();
    if (name == "fx/smoke") return SmokeSprite();
    if (name == "sky/detail") return SkyDetail();
    if (name == "ammo_belt") return AmmoBelt();
    return Skin(name);
}

void RegisterGeneratedTextures(gl::TextureCache& cache) {
    for (std::string_view name : GeneratedTextureNames()) {
        const std::string key(name);
        if (cache.Has(key)) continue;  // a picture in the content folder wins
        GeneratedImage image = MakeGeneratedTexture(name);
        cache.Register(key, image.rgba, image.widthPx, image.heightPx, image.repeat, true);
    }
}

}  // namespace sky
