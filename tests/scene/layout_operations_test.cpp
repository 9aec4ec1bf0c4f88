// A layout's listeners run the game's own operations, the ones the script
// driver calls: one registry serves the driver, the layouts and the tests.
#include <gtest/gtest.h>

#include "battle/player_fly_controller.h"
#include "platform/layout.h"
#include "platform/palette.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

class LayoutOperations : public GameFixture {};

TEST_F(LayoutOperations, APlayControlFromALayoutStartsABattleThroughTheGamesOperations) {
    Boot();
    Palette palette;
    std::string error;
    ASSERT_TRUE(palette.Load("Interface/palette.json", error)) << error;
    LayoutContext context;
    context.palette = &palette;
    LoadedLayout layout;
    ASSERT_TRUE(ParseLayout(R"({"nodes": [
        {"name": "playFromLayout", "rect": {"anchor": [0.5, 0.5], "size": [300, 120]},
         "image": {"color": "primary"},
         "button": {"onClick": ["FlyGUI.SwitchToGame true", "FlyGame_Controller.StartGame", "PlayerFly_Controller.StartGame"]}}
    ]})",
                            "Interface/test.json", NodeAt("Canvas/mainMenu"), context, layout, error))
        << error;
    EXPECT_TRUE(layout.CheckOperations(world().operations(), error)) << error;
    ASSERT_EQ(game().Screen(), "mainMenu");
    TapAt("Canvas/mainMenu/playFromLayout");
    EXPECT_EQ(game().Screen(), "battle");
    EXPECT_TRUE(PlayerFly_Controller::init->gameStarted);
}

}  // namespace
}  // namespace sky::test
