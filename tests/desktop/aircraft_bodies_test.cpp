// The menu's 3D aircraft as the renderer draws it: the body of the aircraft
// the hangar has selected, and the paint of the equipped skin on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/player_fly_controller.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"
#include "progression/aerocraft_window_controller.h"
#include "tests/desktop/offscreen_fixture.h"

namespace sky::test {
namespace {

const glm::ivec2 kFrameSize{640, 360};

class MenuAircraftPicture : public OffscreenBattleFixture {
protected:
    void SetUp() override { StartOffscreen(kFrameSize); }
    std::vector<std::uint8_t> Frame3D() {
        context->MakeCurrent();
        if (!renderer) {
            renderer = std::make_unique<Renderer>();
            std::string error;
            EXPECT_TRUE(renderer->Init(error)) << error;
        }
        // The menu's interface would cover part of the aircraft.
        Node* canvas = world().Find("Canvas");
        if (canvas) canvas->SetActive(false);
        std::vector<std::uint8_t> frame = renderer->RenderToPixels(world(), kFrameSize);
        if (canvas) canvas->SetActive(true);
        return frame;
    }
    // Pixels whose colour differs by more than a little between two frames.
    static int Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int count = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
            int worst = 0;
            for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a[i + c]) - int(b[i + c])));
            if (worst > 24) ++count;
        }
        return count;
    }
};

TEST_F(MenuAircraftPicture, ShowsTheSelectedAircraftsOwnBodyAndTheSkinOnIt) {
    Boot();
    game().Frames(2);
    const std::vector<std::uint8_t> first = Frame3D();
    const std::vector<std::uint8_t> again = Frame3D();
    ASSERT_LT(Differing(first, again), 50) << "the same frame drawn twice";

    Aerocraft_WindowController::init->aeroplanSelected = 1;
    game().Frames(1);
    const std::vector<std::uint8_t> second = Frame3D();
    const int area = kFrameSize.x * kFrameSize.y;
    EXPECT_GT(Differing(first, second), area / 100) << "another silhouette";

    PlayerFly_Controller::init->SwitchSkin("skins/crimson_ace");
    const std::vector<std::uint8_t> painted = Frame3D();
    EXPECT_GT(Differing(second, painted), area / 200) << "the skin shows on the second body";
}

}  // namespace
}  // namespace sky::test
