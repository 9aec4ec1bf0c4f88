// Touch events whose numbers are no numbers, fed to the desktop's input
// mapper on the real game: they move nothing, and the turret keeps finite
// angles.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <limits>
#include <memory>

#include "app/desktop_controls.h"
#include "platform/sdl/input.h"
#include "platform/touch_controls.h"
#include "platform/ui_input.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, float dx = 0.0f, float dy = 0.0f) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.dx = dx;
    event.tfinger.dy = dy;
    return event;
}

class InputNumbersTest : public BattleFixture {
protected:
    void MakeInput() {
        controls = std::make_unique<DesktopControls>(game());
        input = std::make_unique<DesktopInput>(world(), *controls);
        input->SetTextInputSwitch([](bool) {});
        input->SetViewport({1280, 720}, {1280, 720});
    }
    void Feed(const std::vector<SDL_Event>& events, int frames = 1) {
        for (const SDL_Event& event : events) input->Handle(event);
        for (int i = 0; i < frames; ++i) {
            input->Update();
            Frame();
        }
    }
    bool TurretIsFinite() {
        for (Node* node : {player().gun, player().weaponTr, player().weaponMo}) {
            if (!node) continue;
            const glm::quat q = node->localRotation;
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
        }
        return true;
    }

    std::unique_ptr<DesktopControls> controls;
    std::unique_ptr<DesktopInput> input;
};

TEST_F(InputNumbersTest, AFingerWhoseNumbersAreNoNumbersMovesNothing) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    StartBattle();
    MakeInput();
    Advance(0.5);
    // A finger on empty sky aims like the touchpad while it moves.
    const float x = 0.5f;
    const float y = 200.0f / 720.0f;
    ASSERT_EQ(EventSystem::Of(world()).Raycast({640.0f, 520.0f}), nullptr) << "the test's spot must be empty sky";
    Feed({Finger(SDL_FINGERDOWN, 21, x, y)});
    Feed({Finger(SDL_FINGERMOTION, 21, x, y, kNaN, 0.01f)});
    Feed({Finger(SDL_FINGERMOTION, 21, kInf, y, 0.01f, 0.0f)});
    Feed({Finger(SDL_FINGERMOTION, 21, x, y, 0.0f, -kInf)}, 3);
    const glm::vec2 axes = gui().myJoistic->Axes();
    EXPECT_TRUE(std::isfinite(axes.x) && std::isfinite(axes.y));
    EXPECT_TRUE(TurretIsFinite());
    // The same finger still aims with numbers that are numbers.
    Feed({Finger(SDL_FINGERMOTION, 21, x + 0.01f, y, 0.01f, 0.0f)});
    EXPECT_GT(gui().myJoistic->Horizontal(), 0.0f);
    Feed({Finger(SDL_FINGERUP, 21, x + 0.01f, y)}, 2);
    // A finger that lands at no number presses nothing.
    Feed({Finger(SDL_FINGERDOWN, 22, kNaN, kNaN)}, 3);
    EXPECT_FALSE(player().shooting);
    EXPECT_FALSE(input->Aiming());
    EXPECT_TRUE(TurretIsFinite());
}

}  // namespace
}  // namespace sky::test
