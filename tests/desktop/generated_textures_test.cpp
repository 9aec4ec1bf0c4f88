// The textures drawn in code: tiling ones have no seam, the ammunition belt
// repeats once per cartridge so a scroll of its offset reads as motion, and
// every skin the hangar sells has its paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/sdl/generated_textures.h"

namespace sky {
namespace {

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

TEST(GeneratedTextures, TileWithoutASeam) {
    for (std::string_view name : GeneratedTextureNames()) {
        SCOPED_TRACE(std::string(name));
        const GeneratedImage image = MakeGeneratedTexture(name);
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
    const GeneratedImage belt = MakeGeneratedTexture("ammo_belt");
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
    std::ifstream in(std::filesystem::path(SKYTURRET_TEST_CONTENT_DIR) / "items.json");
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
        const GeneratedImage paint = MakeGeneratedTexture(name);
        ASSERT_GT(paint.widthPx, 0);
        EXPECT_TRUE(paint.repeat);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), name), seen.end()) << "two skins share one paint";
        seen.push_back(name);
    }
    EXPECT_GT(skins, 0);
    // Different skins look different.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(MakeGeneratedTexture(seen[i]).rgba, MakeGeneratedTexture(seen[i - 1]).rgba) << seen[i];
}

}  // namespace
}  // namespace sky
