// The end of a battle, played through the controls: the results open once,
// the battle pays once, and the shells of the enemies that leave cannot
// bring the results back over the menu or spoil the next battle.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/bot.h"
#include "platform/json.h"
#include "progression/end_game_menu.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

// The store's balances, as committed.
struct Balances {
    int money = 0;
    int gold = 0;
    std::vector<int> boxes;
    int experience = 0;
    int level = 0;
};

class BattleEnd : public BattleFixture {
protected:
    Balances Stored() {
        const Json data = Json::parse(Committed("gameData"));
        const Json pilot = Json::parse(Committed("player_0"));
        return {data["money"], data["gold"], data["myBoxes"].get<std::vector<int>>(), pilot["playerExpirience"],
                pilot["playerLevel"]};
    }
    // Runs `seconds` in the menu and counts the frames on which the menu
    // was not the screen.
    int FramesOffTheMenu(double seconds) {
        int off = 0;
        const double until = world().time().Now() + seconds;
        while (world().time().Now() < until) {
            Frame();
            if (game().Screen() != "mainMenu") ++off;
        }
        return off;
    }
    // What must hold once the menu is back: nothing more was paid while the
    // leaving enemies' last shells landed, and the next battle begins with
    // a whole aircraft that fights.
    void ExpectPaidOnceAndTheNextBattleWhole(const Balances& before, const EndGameMenu::Payout& paid) {
        const Balances atTheTap = Stored();
        EXPECT_EQ(FramesOffTheMenu(8.0), 0) << "the results reopened over the menu";
        const Balances after = Stored();
        EXPECT_EQ(after.money, before.money + paid.money);
        EXPECT_EQ(after.gold, before.gold + paid.gold);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(after.boxes[static_cast<size_t>(i)], before.boxes[static_cast<size_t>(i)] + paid.boxes[i]);
        EXPECT_EQ(after.experience, atTheTap.experience) << "the pilot is paid once";
        EXPECT_EQ(after.level, atTheTap.level);
        EXPECT_EQ(gui().endGameWindow->LastPayout().money, paid.money) << "the results did not run again";

        TapAt("Canvas/mainMenu/gameBtn");
        ASSERT_EQ(game().Screen(), "battle");
        EXPECT_FALSE(player().destroyed);
        EXPECT_EQ(player().hp, player().maxHP);
        Frame();
        std::string error;
        ASSERT_TRUE(Press(NodeAt("Canvas/gameMenu/fireBtn"), error)) << error;
        EXPECT_EQ(player().shootCount, 1.0f) << "the aircraft fires";
        Release(NodeAt("Canvas/gameMenu/fireBtn"), error);
        Advance(1.0);
        EXPECT_EQ(game().Screen(), "battle");
    }
};

class BattleEndTest : public BattleEnd, public ::testing::WithParamInterface<int> {};

TEST_P(BattleEndTest, WithTheMenuTappedAsSoonAsTheResultsShowABattlePaysOnceAndTheResultsStayClosed) {
    options.seed = static_cast<std::uint64_t>(GetParam());
    Boot();
    const Balances before = Stored();
    TapAt("Canvas/mainMenu/gameBtn");
    ASSERT_TRUE(RunUntil([&] { return game().Screen() == "results"; }, 1800.0)) << "the enemies never shot us down";
    TapAt("Canvas/endGameWindow/menuBtn");
    ASSERT_EQ(game().Screen(), "mainMenu");
    ExpectPaidOnceAndTheNextBattleWhole(before, gui().endGameWindow->LastPayout());
}

INSTANTIATE_TEST_SUITE_P(Seeds, BattleEndTest, ::testing::Range(1, 9));

// The bot plays; the menu control is tapped as soon as the results show
// (the rewards then go unpaid, as for any window closed before its reward
// step) or once the rewards are in.
class BotBattleEndTest : public BattleEnd, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(BotBattleEndTest, AfterABotBattleTheResultsStayClosedAndTheBattlePaysOnce) {
    const auto [seed, waitForTheRewards] = GetParam();
    options.seed = static_cast<std::uint64_t>(seed);
    options.stepSec = 1.0f / 30.0f;  // whole battles stay quick in the sanitizer build too
    Boot();
    const Balances before = Stored();
    BotGunner bot(game());
    ASSERT_TRUE(RunUntil(
        [&] {
            bot.Think();
            return game().Screen() == "results";
        },
        3600.0));
    // The rewards are paid 0.9 s after the results open.
    if (waitForTheRewards) Advance(1.0);
    TapAt("Canvas/endGameWindow/menuBtn");
    ASSERT_EQ(game().Screen(), "mainMenu");
    ExpectPaidOnceAndTheNextBattleWhole(before, gui().endGameWindow->LastPayout());
}

std::string SeedAndTap(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
    return "Seed" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "AfterTheRewards" : "AtOnce");
}

INSTANTIATE_TEST_SUITE_P(TappedAtOnce, BotBattleEndTest,
                         ::testing::Combine(::testing::Range(1, 9), ::testing::Values(false)), SeedAndTap);
INSTANTIATE_TEST_SUITE_P(TappedAfterTheRewards, BotBattleEndTest,
                         ::testing::Combine(::testing::Range(1, 5), ::testing::Values(true)), SeedAndTap);

}  // namespace
}  // namespace sky::test
