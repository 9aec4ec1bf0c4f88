// Paints the game's own textures (the sea, the player's body, the
// ammunition belt, the hangar's skins; see texture_painters.h) and writes them as pictures
// under the content folder, where the renderer reads them.
//
// Run:  cmake --build build --target paint_textures && build/tools/paint_textures
//       [CONTENT_FOLDER]   (default: the content folder of the source tree)
// It rewrites Pictures/Textures/<name>.png for every painted texture. The
// output is byte-identical from run to run, so regenerating shows no change
// unless a painter changed; tests/desktop/generated_textures_test.cpp fails
// while a committed picture differs from what its painter draws.
//
// Adding a skin is a content change: put a tiling RGBA picture (256 x 256,
// like the others) at content/Pictures/Textures/skins/<name>.png, drawn by
// any means (a painter here is one way), name "skins/<name>" as the
// "myAeroplaneMat" of a "SKIN" item in content/items.json, and give it its
// size on the aircraft in "textureRepeatUnits" of content/render.json. Its
// hangar picture ("mySpriteMat", the aircraft wearing it) is drawn from the
// texture by tools/make_interface_art.py, run after this tool.
// Nothing in the engine names a skin. (The saved records keep one entry per
// item, so an item beyond the table's fixed count is a change of the
// records, kItemCount, not of the art.)
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/sdl/gl_base.h"
#include "tools/texture_painters.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [CONTENT_FOLDER]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path content = argc == 2 ? std::filesystem::path(argv[1]) : SKYTURRET_TOOL_CONTENT_DIR;
    std::error_code why;
    if (!std::filesystem::is_directory(content, why)) {
        std::fprintf(stderr, "no content folder at %s\n", content.string().c_str());
        return 1;
    }
    for (std::string_view name : sky::art::PaintedTextureNames()) {
        const sky::GeneratedImage image = sky::art::PaintTexture(name);
        const std::filesystem::path file = content / sky::art::TexturePicturePath(name);
        std::filesystem::create_directories(file.parent_path(), why);
        std::string error;
        if (why || !sky::gl::WritePng(file.string(), image.rgba, image.widthPx, image.heightPx, error)) {
            std::fprintf(stderr, "%s\n",
                         why ? (file.parent_path().string() + ": " + why.message()).c_str() : error.c_str());
            return 1;
        }
        std::printf("%s\n", file.string().c_str());
    }
    return 0;
}
