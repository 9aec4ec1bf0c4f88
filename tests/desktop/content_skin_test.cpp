// A skin is content: in a copy of the content folder, one more picture under
// Pictures/Textures/skins/ named by a skin item is all the game needs to
// sell it and the renderer to paint the player's aircraft with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/sdl/gl_base.h"
#include "progression/aerocraft_window_controller.h"
#include "tests/common/battle_fixture.h"
#include "tests/common/render_fixture.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

constexpr const char* kAddedSkin = "skins/test_red";

class AddedSkin : public BattleFixture {
protected:
    void SetUp() override {
        std::filesystem::copy(SKYTURRET_TEST_CONTENT_DIR, content.path(), std::filesystem::copy_options::recursive);
        // A red paint with darker stripes, tiling like every skin.
        std::vector<std::uint8_t> rgba(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                std::uint8_t* px = &rgba[static_cast<size_t>(y * 256 + x) * 4];
                px[0] = x % 32 < 4 ? 150 : 230;
                px[1] = px[2] = 20;
                px[3] = 255;
            }
        std::string error;
        ASSERT_TRUE(
            gl::WritePng((content.path() / "Pictures/Textures/skins/test_red.png").string(), rgba, 256, 256, error))
            << error;
        // The saved records hold one entry per item, so the new paint goes
        // to the last skin item the hangar sells.
        Json items = Json::parse(ReadFile(content.path() / "items.json"));
        Json& item = items.at("items").back();
        ASSERT_EQ(item.at("mySlotType"), "SKIN");
        skinId = item.at("id").get<int>();
        item["myAeroplaneMat"] = kAddedSkin;
        WriteFile(content.path() / "items.json", items.dump(1));
        Json render = Json::parse(ReadFile(content.path() / "render.json"));
        render.at("textureRepeatUnits")[kAddedSkin] = 6;
        WriteFile(content.path() / "render.json", render.dump(1));

        options.contentDir = content.path();
        StartBattle();
        if (HasFatalFailure()) return;
        Toughen();
        HoldSpawns();
        Advance(2.0);
        world().screen() = {640, 360};
        if (!offscreen.Start(error)) {
            if (!offscreen.HasContext()) GTEST_SKIP() << "no offscreen OpenGL context: " << error;
            FAIL() << error;
        }
    }

    TempDir content{"skyturret-skin"};
    OffscreenScene offscreen;
    int skinId = -1;
};

TEST_F(AddedSkin, IsSoldByTheHangarAndWornByThePlayersAircraft) {
    ASSERT_NE(Aerocraft_WindowController::init, nullptr);
    ASSERT_EQ(Aerocraft_WindowController::init->getMatByID(skinId), kAddedSkin);
    const int w = world().screen().widthPx, h = world().screen().heightPx;
    const RenderedImage plain = offscreen.Render(world());
    player().SwitchSkin(Aerocraft_WindowController::init->getMatByID(skinId));
    const RenderedImage red = offscreen.Render(world());
    // The wings and the tail wear it: a good part of the lower half turns red.
    int reddened = 0;
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const glm::vec4 before = plain.Pixel(x, y), after = red.Pixel(x, y);
            if (after.r > after.g + 0.2f && after.r > after.b + 0.2f && !(before.r > before.g + 0.2f)) ++reddened;
        }
    EXPECT_GT(reddened, w * h / 100);
}

}  // namespace
}  // namespace sky::test
