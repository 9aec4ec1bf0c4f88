// The script driver's `rect PATH` tells input from outside the game (a
// browser's synthetic touch, a window's mouse) where a widget is: a pointer
// placed in its rectangle, in the top-left pixels windows and pages use,
// reaches that widget.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/script_driver.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "platform/world.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

class DriverRect : public GameFixture {
protected:
    // The one answer of `rect PATH`.
    Json RectOf(const std::string& path) {
        std::ostringstream out;
        ScriptDriver driver(game(), out);
        EXPECT_TRUE(driver.RunLine("rect " + path));
        return Json::parse(out.str());
    }
};

TEST_F(DriverRect, APointerAtTheCentreOfThePlayButtonsRectangleStartsABattle) {
    Boot();
    const Json answer = RectOf("Canvas/mainMenu/gameBtn");
    ASSERT_TRUE(answer.contains("rect")) << answer.dump();
    const ScreenSize screen = world().screen();
    EXPECT_EQ(answer["screen"], Json::array({screen.widthPx, screen.heightPx}));
    const float x = answer["rect"][0].get<float>();
    const float y = answer["rect"][1].get<float>();
    const float w = answer["rect"][2].get<float>();
    const float h = answer["rect"][3].get<float>();
    ASSERT_GT(w, 10.0f);
    ASSERT_GT(h, 10.0f);
    EXPECT_GE(x, 0.0f);
    EXPECT_GE(y, 0.0f);
    EXPECT_LE(x + w, static_cast<float>(screen.widthPx));
    EXPECT_LE(y + h, static_cast<float>(screen.heightPx));
    // The play button sits in the lower half of the menu: an answer measured
    // from the bottom would put it in the upper one.
    EXPECT_GT(y + h / 2, static_cast<float>(screen.heightPx) / 2);

    // Back to the interface's pixels (from the bottom left), as the window's
    // input turns a touch.
    const glm::vec2 centrePx(x + w / 2, static_cast<float>(screen.heightPx) - (y + h / 2));
    Node& button = NodeAt("Canvas/mainMenu/gameBtn");
    EXPECT_TRUE(button.GetComponent<RectTransform>()->Contains(centrePx));
    EventSystem& events = EventSystem::Of(world());
    events.PointerDown(EventSystem::kMouse, centrePx);
    Frame();
    events.PointerUp(EventSystem::kMouse, centrePx);
    for (int i = 0; i < 120 && game().Screen() != "battle"; ++i) Frame();
    EXPECT_EQ(game().Screen(), "battle");
}

TEST_F(DriverRect, ARectangleFollowsTheScreensSize) {
    Boot();
    const Json before = RectOf("Canvas/mainMenu/gameBtn");
    game().SetScreenSize(2 * world().screen().widthPx, 2 * world().screen().heightPx);
    Frame();
    const Json after = RectOf("Canvas/mainMenu/gameBtn");
    ASSERT_TRUE(before.contains("rect") && after.contains("rect")) << before.dump() << after.dump();
    EXPECT_EQ(after["screen"], Json::array({2 * before["screen"][0].get<int>(), 2 * before["screen"][1].get<int>()}));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(after["rect"][i].get<float>(), 2 * before["rect"][i].get<float>(), 1.0f) << after.dump();
}

TEST_F(DriverRect, WhatHasNoRectangleIsAnErrorAndTheRunGoesOn) {
    Boot();
    world().Root().CreateChild("plainNode");  // a scene node, no widget
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"rect Canvas/mainMenu/noSuchButton", "no node Canvas/mainMenu/noSuchButton"},
        {"rect plainNode", "not an interface widget: plainNode"},
        {"rect", "rect takes 1 argument(s)"},
        {"rect Canvas/mainMenu/gameBtn extra", "rect takes 1 argument(s)"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        ScriptDriver driver(game(), out);
        EXPECT_TRUE(driver.RunLine(c.line)) << c.line;
        EXPECT_EQ(Json::parse(out.str()), Json({{"error", c.error}})) << c.line;
    }
}

}  // namespace
}  // namespace sky::test
