// The game's own textures, painted in code and shipped as content pictures:
// the sea, the player's body paint, the ammunition belt and the hangar's
// skins. The
// paint_textures tool writes them under the content folder; the renderer
// only ever reads the pictures.
//
// Provides:
//   PaintedTextureNames(): every texture painted here, by the name content
//     uses for it ("sea", "player_body", "ammo_belt", "skins/<name>").
//     "sea"               waves; tiles in both directions
//     "player_body"       olive paint with panel lines and rivets; tiles
//     "ammo_belt"         cartridges along u, eight per repeat, so a scroll
//                         of the texture offset's x reads as the belt moving
//     "skins/<name>"      camouflage and show paints of the hangar's skin
//                         items (desert, forest, winter, night_raider,
//                         shark_mouth, tiger_stripes, arctic_blue,
//                         crimson_ace, golden_eagle, stealth_black); tile
//   PaintTexture(name): the pixels (deterministic); empty (0 x 0) for a
//     name that is not painted here.
//   TexturePicturePath(name): where its picture lives under the content
//     folder ("skins/desert" is "Pictures/Textures/skins/desert.png").
//
// Rows run from texture coordinate v = 0 upwards (row 0 is v = 0), which is
// the first row of the picture file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/sdl/generated_textures.h"

namespace sky::art {

std::span<const std::string_view> PaintedTextureNames();
GeneratedImage PaintTexture(std::string_view name);
std::string TexturePicturePath(std::string_view name);

}  // namespace sky::art
