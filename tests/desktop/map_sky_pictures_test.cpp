// The five maps in battle, rendered offscreen by the game's own renderer:
// each map chosen in the map window puts its own sky, clouds and light on
// the battle, so the frames of two maps differ where the sky is. The
// comparison is of the sky band (the top of the frame, above the HUD's
// controls) by its mean colour, so the clouds and enemies that move through
// it cannot make two skies agree or differ by chance.
//
// A failing comparison writes the frames it compared into the system's
// temporary folder and names them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "meta/map_window_controller.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"
#include "tests/desktop/offscreen_fixture.h"

namespace sky::test {
namespace {

const glm::ivec2 kFrameSize{640, 360};
constexpr int kSkyBandRows = 90;           // from the top of the frame
constexpr float kLeastDifference = 0.06f;  // of the mean colour, 0 to 1 per channel (Euclidean)

class MapSkyPictures : public OffscreenBattleFixture {
protected:
    void SetUp() override {
        options.seed = 7;
        options.clock = DateTime{2026, 6, 1, 12, 0, 0};
        StartOffscreen(kFrameSize);
    }

    // A battle begun after choosing map `map` in the map window, two seconds in.
    std::vector<std::uint8_t> BattleOn(int map) {
        Boot();
        gui().myPlayers.at(0)->playerLevel = 20;
        TapAt("Canvas/mainMenu/mapBtn");
        Frame();
        if (map != 0) TapAt("Canvas/mapWindow/window/tiles/map" + std::to_string(map));
        TapAt("Canvas/mapWindow/window/closeBtn");
        EXPECT_EQ(gui().myData->selectedMap, map);
        TapAt("Canvas/mainMenu/gameBtn");
        EXPECT_EQ(game().Screen(), "battle");
        game().Frames(120);
        context->MakeCurrent();
        renderer = std::make_unique<Renderer>();
        std::string error;
        EXPECT_TRUE(renderer->Init(error)) << error;
        renderer->SetLanguage("en");
        return renderer->RenderToPixels(world(), kFrameSize);
    }
};

// Mean colour (0 to 1) of the frame's top rows (RenderToPixels gives the top
// row first).
glm::vec3 SkyBandMean(const std::vector<std::uint8_t>& frame) {
    glm::dvec3 sum(0.0);
    for (int y = 0; y < kSkyBandRows; ++y)
        for (int x = 0; x < kFrameSize.x; ++x) {
            const std::size_t i = (std::size_t(y) * kFrameSize.x + x) * 4;
            sum += glm::dvec3(frame[i], frame[i + 1], frame[i + 2]);
        }
    return glm::vec3(sum / (255.0 * kSkyBandRows * kFrameSize.x));
}

TEST_F(MapSkyPictures, EachOfTheFiveMapsGivesTheBattleASkyOfItsOwn) {
    std::array<std::vector<std::uint8_t>, 5> frames;
    std::array<glm::vec3, 5> means{};
    for (int map = 0; map < 5; ++map) {
        frames[static_cast<size_t>(map)] = BattleOn(map);
        ASSERT_EQ(frames[static_cast<size_t>(map)].size(), std::size_t(kFrameSize.x) * kFrameSize.y * 4) << map;
        means[static_cast<size_t>(map)] = SkyBandMean(frames[static_cast<size_t>(map)]);
    }
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) {
            const float d = glm::length(means[static_cast<size_t>(a)] - means[static_cast<size_t>(b)]);
            if (d >= kLeastDifference) continue;
            std::string files;
            for (int m : {a, b}) {
                const auto file =
                    std::filesystem::temp_directory_path() / ("skyturret-map" + std::to_string(m) + ".png");
                gl::WritePng(file.string(), frames[static_cast<size_t>(m)], kFrameSize.x, kFrameSize.y);
                files += (files.empty() ? "" : " and ") + file.string();
            }
            ADD_FAILURE() << "maps " << a << " and " << b << " have skies too alike: their sky bands' mean colours "
                          << "are " << d << " apart (at least " << kLeastDifference << " wanted); the frames are "
                          << files;
        }
}

}  // namespace
}  // namespace sky::test
