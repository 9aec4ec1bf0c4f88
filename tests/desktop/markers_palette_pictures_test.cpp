// The markers palette on screen: an HP line in front of the battle camera,
// drawn offscreen by the game's own renderer before and after the palette is
// switched, with nothing else changed in between. The pixels that change are
// the line's, and they go from the standard palette's red to the colour-blind
// one's sky blue.
//
// A failing comparison writes both frames into the system's temporary folder
// and names them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/hp_gui.h"
#include "battle/markers_palette.h"
#include "battle/world_canvas_controller.h"
#include "platform/camera.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"
#include "tests/desktop/offscreen_fixture.h"

namespace sky::test {
namespace {

const glm::ivec2 kFrameSize{640, 360};
constexpr int kLeastChangedPixels = 200;  // the line is some 6 x 0.5 world units, 30 units away
constexpr float kNearColour = 0.2f;       // 0 to 1 per channel (Euclidean), after lighting and blending

class MarkersPalettePictures : public OffscreenBattleFixture {
protected:
    void SetUp() override {
        options.seed = 7;
        StartOffscreen(kFrameSize);
    }
    std::vector<std::uint8_t> Render() { return renderer->RenderToPixels(world(), kFrameSize); }
};

glm::vec3 PixelAt(const std::vector<std::uint8_t>& frame, std::size_t pixel) {
    return glm::vec3(frame[pixel * 4], frame[pixel * 4 + 1], frame[pixel * 4 + 2]) / 255.0f;
}

TEST_F(MarkersPalettePictures, AnHpLineOnScreenTurnsFromRedToSkyBlue) {
    StartHeldBattle();
    Camera* camera = WorldCanvas_Controller::init->gameCam;
    ASSERT_NE(camera, nullptr);
    const glm::vec3 ahead = camera->node().Position() + camera->node().Forward() * 30.0f;
    Enemy& enemy = TakeEnemy(100, ahead);
    enemy.armor = 0.0f;
    enemy.hp = enemy.maxHP = 100.0f;
    enemy.GetDmg(10.0f);
    // The line alone, facing the camera, with no aircraft in front of or
    // behind it; no frame runs, so nothing moves it back to its enemy.
    enemy.node().SetPosition(camera->node().Position() - camera->node().Forward() * 30.0f);
    Node& line = enemy.myHp->node();
    line.SetPosition(ahead);
    line.SetRotation(LookRotation(camera->node().Position() - ahead));
    context->MakeCurrent();
    renderer = std::make_unique<Renderer>();
    std::string error;
    ASSERT_TRUE(renderer->Init(error)) << error;
    renderer->SetLanguage("en");

    const std::vector<std::uint8_t> standard = Render();
    WorldCanvas_Controller::init->SetMarkersPalette(static_cast<int>(MarkersPalette::colorBlind));
    const std::vector<std::uint8_t> colorBlind = Render();
    ASSERT_EQ(standard.size(), std::size_t(kFrameSize.x) * kFrameSize.y * 4);
    ASSERT_EQ(colorBlind.size(), standard.size());

    int changed = 0;
    int redToBlue = 0;
    for (std::size_t i = 0; i < standard.size() / 4; ++i) {
        const glm::vec3 before = PixelAt(standard, i);
        const glm::vec3 after = PixelAt(colorBlind, i);
        if (glm::length(after - before) < 0.02f) continue;
        ++changed;
        if (glm::length(before - glm::vec3(kStandardMarkers.hpFill)) < kNearColour &&
            glm::length(after - glm::vec3(kColorBlindMarkers.hpFill)) < kNearColour)
            ++redToBlue;
    }
    if (changed < kLeastChangedPixels || redToBlue < changed / 2) {
        std::string files;
        for (const auto* frame : {&standard, &colorBlind}) {
            const auto file = std::filesystem::temp_directory_path() /
                              (frame == &standard ? "skyturret-markers-standard.png" : "skyturret-markers-cb.png");
            gl::WritePng(file.string(), *frame, kFrameSize.x, kFrameSize.y);
            files += (files.empty() ? "" : " and ") + file.string();
        }
        ADD_FAILURE() << changed << " pixels changed (at least " << kLeastChangedPixels << " wanted), " << redToBlue
                      << " of them from the standard fill to the colour-blind one (at least half wanted); the frames "
                      << "are " << files;
    }
}

}  // namespace
}  // namespace sky::test
