// Textures the scene names that are drawn in code rather than shipped as
// pictures: the sea, cloud puffs, particle sprites, the sky's high streaks
// and stars, the player's body paint, the ammunition belt and the hangar's
// skins.
//
// Provides:
//   GeneratedTextureNames(): every name below.
//     "sea"               waves; tiles in both directions
//     "puffs/cumulus", "puffs/haze", "puffs/storm"
//                         cloud puffs: a 2 x 2 atlas of four variants each,
//                         transparent around the puff (see kPuffVariants)
//     "fx/dot", "fx/smoke"  particle sprites, white with soft alpha
//     "sky/detail"        red: high streaks, green: stars; tiles
//     "player_body"       olive paint with panel lines and rivets; tiles
//     "ammo_belt"         cartridges along u, eight per repeat, so a scroll
//                         of the texture offset's x reads as the belt moving
//     "skins/<name>"      camouflage and show paints of the hangar's skin
//                         items (desert, forest, winter, night_raider,
//                         shark_mouth, tiger_stripes, arctic_blue,
//                         crimson_ace, golden_eagle, stealth_black); tile
//   MakeGeneratedTexture(name): the pixels (CPU only, deterministic).
//   RegisterGeneratedTextures(cache): puts every one in the cache under its
//     name unless the content folder has a picture of that name, which wins.
//
// Rows run from texture coordinate v = 0 upwards (row 0 is v = 0).
//
// Threading: RegisterGeneratedTextures on the thread of the current GL
// context; the rest anywhere.
#pragma once

#include <cstdint>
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

std::span<const std::string_view> GeneratedTextureNames();
// Empty (0 x 0) for a name that is not generated.
GeneratedImage MakeGeneratedTexture(std::string_view name);
void RegisterGeneratedTextures(gl::TextureCache& cache);

}  // namespace sky
