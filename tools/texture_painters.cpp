/*
 * Computes each texture of the game from formulas, one colour per pixel, and gives it back as an
 * image in memory. A caller walks the name list, passes each name to PaintTexture and asks
 * TexturePicturePath where the result belongs. Each painter hands a colour function to Paint,
 * which calls it with the position both as fractions (u, v) and as pixels (x, y). Aircraft paints
 * share a second step that multiplies panel seams and rivets over the chosen pattern. The noise
 * seeds are constants, so a picture depends on its name alone.
 */
#include "tools/texture_painters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sky::art {
namespace {

using namespace procedural;

// Each name needs a branch in PaintTexture or Skin as well, since a name without one yields an
// empty image.
constexpr std::array<std::string_view, 13> kNames = {"sea",
                                                     "player_body",
                                                     "ammo_belt",
                                                     "skins/desert",
                                                     "skins/forest",
                                                     "skins/winter",
                                                     "skins/night_raider",
                                                     "skins/shark_mouth",
                                                     "skins/tiger_stripes",
                                                     "skins/arctic_blue",
                                                     "skins/crimson_ace",
                                                     "skins/golden_eagle",
                                                     "skins/stealth_black"};

// ---------------------------------------------------------------- the sea

GeneratedImage Sea() {
    return Paint(256, 256, true, [](float u, float v, int, int) {
        // Swells along integer frequencies (so they tile) broken up by noise.
        constexpr float kTau = 6.2831853f;
        // The noise shifts the phase and not the height, so swell stays within 0 to 1 (0.5 plus or
        // minus two quarters).
        const float swell = 0.5f + 0.25f * std::sin(kTau * (3.0f * u + 2.0f * v) + 6.0f * Fbm(u, v, 4, 3, 7)) +
                            0.25f * std::sin(kTau * (7.0f * u - 4.0f * v) + 4.0f * Fbm(u, v, 8, 2, 9));
        const float chop = Fbm(u, v, 16, 3, 11);
        const float level = 0.62f + 0.25f * swell + 0.15f * (chop - 0.5f);
        // Foam needs both terms: a full swell of 1 gives 0.7, still under 0.78, until chop adds
        // more than 0.08 (chop above 0.2).
        const float crest = Smooth(0.78f, 0.95f, swell * 0.7f + chop * 0.4f);
        const glm::vec3 water = Mix(glm::vec3(level * 0.92f, level * 0.97f, level), glm::vec3(1.0f), crest * 0.6f);
        return glm::vec4(water, 1.0f);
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
    // Odd rows move by half a column. At 256 pixels a column is 64 wide, so the shift is 32, and
    // the modulo carries the last panel round the edge.
    const int shifted = (x + (row % 2) * columnWidth / 2) % width;
    // Distance to the nearest seam on either side: remainders 3 and 61 of 64 both give 3, so
    // rivets flank a seam. Only remainder 0 gives 0, which keeps seams one pixel wide.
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

// Filled by position in Skin, so reordering the fields would silently change the paints.
struct Camouflage {
    glm::vec3 base;
    glm::vec3 second;
    glm::vec3 third;
    int period;       // blob size: lattice cells across the texture
    float secondCut;  // noise above it takes the second colour
    // Tested against a second noise field, not the one secondCut uses.
    float thirdCut;
    std::uint32_t seed;
};

// Two separate noise fields place the patches, and the third colour is mixed last, so it covers
// the second where they overlap. The 0.01 on each side of a cut softens the edge: with a cut of
// 0.58 the blend runs from 0.57 to 0.59.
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
        // The palette is captured by value because it is local to this branch, while paint runs
        // after the branch has ended.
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
            // The shear adds exactly 2 cells over the full height, a whole number, so cell borders
            // still meet where the texture repeats.
            const float su = u * 6.0f + v * 2.0f;  // sheared cells, still 6 x 4 per repeat
            const float sv = v * 4.0f;
            // The shear can push the column past 5: u = v = 0.9 gives su = 7.2, column 7, which
            // wraps to 1.
            const auto cell = Hash(static_cast<std::uint32_t>(Wrap(static_cast<int>(std::floor(su)), 6)),
                                   static_cast<std::uint32_t>(Wrap(static_cast<int>(std::floor(sv)), 4)), 161);
            // The diagonal cuts a cell into two triangles, which read different bits of one hash
            // and may still get the same colour.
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
            // 0 at the middle of a tooth and 1 at the gaps, so the height below peaks at
            // mid-tooth.
            const float tooth = std::abs(std::fmod(u * 16.0f, 1.0f) - 0.5f) * 2.0f;  // 16 teeth a repeat
            glm::vec3 colour(0.45f, 0.52f, 0.58f);
            if (v < 0.3f) colour = {0.86f, 0.88f, 0.86f};
            if (v >= 0.3f && v < 0.36f) colour = {0.55f, 0.08f, 0.1f};
            // Must come after the red band to paint over it. A tooth's tip reaches v = 0.42,
            // beyond the band's end at 0.36.
            if (v >= 0.3f && v < 0.3f + 0.12f * (1.0f - tooth)) colour = {0.97f, 0.97f, 0.95f};
            return glm::vec4(colour, 1.0f);
        };
    } else if (name == "skins/crimson_ace") {
        paint = [](float u, float v, int, int) {
            // The v term is 0.75 at both top and bottom, so the chevrons join when tiled. At u =
            // 0.25, v = 0.5 the value is 0.5, inside the white stripe.
            const float chevron = std::fmod(u * 2.0f + std::abs(v - 0.5f) * 1.5f, 1.0f);
            const glm::vec3 crimson(0.62f, 0.07f, 0.1f);
            return glm::vec4(chevron > 0.42f && chevron < 0.56f ? glm::vec3(0.95f) : crimson, 1.0f);
        };
    } else if (name == "skins/golden_eagle") {
        paint = [](float u, float v, int, int) {
            // The zigzag in v spans exactly 0 to 1, four times a repeat, bending the eight feather
            // edges across u.
            const float feather = std::fmod(u * 8.0f + std::abs(std::fmod(v * 4.0f, 1.0f) - 0.5f) * 2.0f, 1.0f);
            const float n = Fbm(u, v, 4, 3, 181);
            glm::vec3 gold = Mix({0.86f, 0.68f, 0.24f}, {0.66f, 0.48f, 0.14f}, n);
            if (feather < 0.12f) gold = {0.3f, 0.2f, 0.08f};
            return glm::vec4(gold, 1.0f);
        };
    } else {
        // Leaving here for an unknown name also keeps the code below from calling an unset paint.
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
        // Of each 32 pixels, columns 6 to 25 are the round: column 6 gives 9.5 / 16 = 0.59, while
        // column 5 gives 0.66 and is link.
        const int across = x % kRound;
        const float centre =
            std::abs(static_cast<float>(across) - (kRound - 1) * 0.5f) / (kRound * 0.5f);  // 0 mid, 1 at the link
        const glm::vec3 link(0.2f, 0.2f, 0.22f);
        if (centre > 0.62f) return glm::vec4(link * (y % 16 < 2 ? 0.6f : 1.0f), 1.0f);
        // Round bodies: brighter down their middle.
        const float roundness = 0.55f + 0.45f * std::sqrt(std::max(0.0f, 1.0f - (centre / 0.62f) * (centre / 0.62f)));
        if (y < 6) return glm::vec4(glm::vec3(0.55f, 0.45f, 0.2f) * roundness, 1.0f);  // the case's rim
        if (y < 40) return glm::vec4(glm::vec3(0.86f, 0.7f, 0.3f) * roundness, 1.0f);  // brass case
        const float tip = static_cast<float>(y - 40) / (kHeight - 40);                 // 0 to 1 towards the point
        // The bullet narrows as a parabola, with link showing beside it. At y = 52 tip is 0.5,
        // leaving 0.75 of the case's width; the last row keeps two pixels.
        if (centre / 0.62f > 1.0f - tip * tip) return glm::vec4(link, 1.0f);
        return glm::vec4(glm::vec3(0.72f, 0.4f, 0.22f) * roundness, 1.0f);  // copper bullet
    });
}

}  // namespace

// The span views a constant array of literals, so it stays valid for the whole run.
std::span<const std::string_view> PaintedTextureNames() { return kNames; }

GeneratedImage PaintTexture(std::string_view name) {
    if (name == "sea") return Sea();
    if (name == "ammo_belt") return AmmoBelt();
    return Skin(name);
}

// A slash in the name becomes a subfolder, as in Pictures/Textures/skins/desert.png, which the
// writer has to create first.
std::string TexturePicturePath(std::string_view name) { return "Pictures/Textures/" + std::string(name) + ".png"; }

}  // namespace sky::art
