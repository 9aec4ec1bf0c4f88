// The renderer's own textures and the game's texture pictures: tiling ones
// have no seam, the ammunition belt repeats once per cartridge so a scroll
// of its offset reads as motion, every skin the hangar sells has its
// picture, and every committed picture is what its painter draws.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/sdl/generated_textures.h"
#include "tools/texture_painters.h"

namespace sky {
namespace {

const std::filesystem::path kContent = SKYTURRET_TEST_CONTENT_DIR;

// A texture picture of the content folder as the renderer reads it (every
// picture under Pictures/Textures/ tiles); empty when there is none.
GeneratedImage Picture(std::string_view name) {
    GeneratedImage image;
    const std::string file = (kContent / art::TexturePicturePath(name)).string();
    int channels = 0;
    unsigned char* pixels = stbi_load(file.c_str(), &image.widthPx, &image.heightPx, &channels, 4);
    if (!pixels) return {};
    image.rgba.assign(pixels, pixels + static_cast<size_t>(image.widthPx) * static_cast<size_t>(image.heightPx) * 4);
    stbi_image_free(pixels);
    image.repeat = true;
    return image;
}

// What the renderer draws for a name: its own texture, else the picture.
GeneratedImage Texture(std::string_view name) {
    GeneratedImage image = MakeGeneratedTexture(name);
    return image.widthPx > 0 ? image : Picture(name);
}

float ColumnDifference(const GeneratedImage& image, int x0, int x1) {
    float sum = 0.0f;
    for (int y = 0; y < image.heightPx; ++y) {
        const glm::vec4 d = glm::abs(image.At(x0, y) - image.At(x1, y));
        sum += d.r + d.g + d.b + d.a;
    }
    return sum / static_cast<float>(image.heightPx);
}

float RowDifference(const GeneratedImage& image, int y0, int y1) {
    float sum = 0.0f;
    for (int x = 0; x < image.widthPx; ++x) {
        const glm::vec4 d = glm::abs(image.At(x, y0) - image.At(x, y1));
        sum += d.r + d.g + d.b + d.a;
    }
    return sum / static_cast<float>(image.widthPx);
}

std::vector<std::string> EveryTextureName() {
    std::vector<std::string> names;
    for (std::string_view name : GeneratedTextureNames()) names.emplace_back(name);
    for (std::string_view name : art::PaintedTextureNames()) names.emplace_back(name);
    return names;
}

TEST(GeneratedTextures, TileWithoutASeam) {
    for (const std::string& name : EveryTextureName()) {
        SCOPED_TRACE(name);
        const GeneratedImage image = Texture(name);
        ASSERT_GT(image.widthPx, 1);
        ASSERT_GT(image.heightPx, 1);
        ASSERT_EQ(image.rgba.size(), static_cast<size_t>(image.widthPx * image.heightPx * 4));
        if (!image.repeat) continue;
        // Across the wrap, the last column meets the first no harder than
        // neighbouring columns meet inside the picture (a painted line may
        // fall on the wrap). The belt only scrolls along u: its rows need not wrap.
        const int w = image.widthPx, h = image.heightPx;
        float inside = 0.0f;
        for (int x = 0; x + 1 < w; ++x) inside = std::max(inside, ColumnDifference(image, x, x + 1));
        EXPECT_LE(ColumnDifference(image, w - 1, 0), inside * 1.05f + 0.01f);
        if (name == "ammo_belt") continue;
        inside = 0.0f;
        for (int y = 0; y + 1 < h; ++y) inside = std::max(inside, RowDifference(image, y, y + 1));
        EXPECT_LE(RowDifference(image, h - 1, 0), inside * 1.05f + 0.01f);
    }
}

TEST(GeneratedTextures, RepeatTheBeltOncePerCartridge) {
    const GeneratedImage belt = Texture("ammo_belt");
    ASSERT_GT(belt.widthPx, 0);
    const int round = belt.widthPx / 8;
    float sameAtARound = 0.0f, halfARound = 0.0f;
    for (int x = 0; x < belt.widthPx; ++x) {
        sameAtARound += ColumnDifference(belt, x, (x + round) % belt.widthPx);
        halfARound += ColumnDifference(belt, x, (x + round / 2) % belt.widthPx);
    }
    EXPECT_EQ(sameAtARound, 0.0f);
    EXPECT_GT(halfARound / static_cast<float>(belt.widthPx), 0.2f);
}

TEST(GeneratedTextures, PaintEverySkinTheHangarSells) {
    std::ifstream in(kContent / "items.json");
    std::stringstream text;
    text << in.rdbuf();
    const Json items = Json::parse(text.str());
    int skins = 0;
    std::vector<std::string> seen;
    for (const Json& item : items.at("items")) {
        if (item.at("mySlotType") != "SKIN") continue;
        const std::string name = item.at("myAeroplaneMat").get<std::string>();
        SCOPED_TRACE(name);
        ++skins;
        EXPECT_EQ(name.rfind("skins/", 0), 0u);
        const GeneratedImage paint = Texture(name);
        ASSERT_GT(paint.widthPx, 0);
        EXPECT_TRUE(paint.repeat);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), name), seen.end()) << "two skins share one paint";
        seen.push_back(name);
    }
    EXPECT_GT(skins, 0);
    // Different skins look different.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(Texture(seen[i]).rgba, Texture(seen[i - 1]).rgba) << seen[i];
}

// The engine draws none of the game's art: the body, the belt and the skins
// come from the content folder only, and each committed picture is, byte for
// byte, what the paint_textures tool draws (a painter changed without its
// picture being rewritten fails here).
TEST(GeneratedTextures, ShipTheGamesArtAsThePicturesItsPaintersDraw) {
    for (std::string_view name : art::PaintedTextureNames()) {
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(MakeGeneratedTexture(name).widthPx, 0) << "the engine paints game art";
        EXPECT_EQ(std::find(GeneratedTextureNames().begin(), GeneratedTextureNames().end(), name),
                  GeneratedTextureNames().end());
        EXPECT_EQ(art::TexturePicturePath(name).rfind("Pictures/Textures/", 0), 0u);
        const GeneratedImage painted = art::PaintTexture(name);
        const GeneratedImage shipped = Picture(name);
        ASSERT_GT(painted.widthPx, 0);
        ASSERT_EQ(shipped.widthPx, painted.widthPx) << "no picture, or one of another size: run paint_textures";
        ASSERT_EQ(shipped.heightPx, painted.heightPx);
        EXPECT_TRUE(shipped.rgba == painted.rgba) << "the picture is not what its painter draws: run paint_textures";
    }
}

}  // namespace
}  // namespace sky
