// The battle results: experience from the counters, levels and free points,
// reward ranges, the staged figures and the order of the saves.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "progression/end_game_menu.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

// Drives the results window over a live battle: the counters go in through EndGameMenuActivate,
// simulated time then runs, and the tests compare the window's texts, the live player data and the
// committed records. The pilot's experience is applied and saved inside that call, while money,
// gold and boxes follow about 0.9 s later or as soon as the window is left. Timing therefore
// matters: a test that looks at the state before the payout calls EndGameMenuActivate itself, and
// the others use Finish, which runs past it.
class ResultsTest : public BattleFixture {
protected:
    void SetUp() override { StartHeldBattle(); }
    EndGameMenu& results() { return *gui().endGameWindow; }
    PlayerData& pilot() { return *gui().myPlayers.front(); }
    // Ends the battle with these counters and lets the window run.
    void Finish(float kills, float damage, float shots, float hits, double runSec = 4.0) {
        // The experience these counters earn works out as damage / shots x 50 x kills x hits /
        // shots, which is where the figures noted beside the calls come from.
        gui().EndGameMenuActivate(kills, damage, shots, hits);
        Advance(runSec);
    }
    // Figure("myEnemyes", 2) reads Canvas/endGameWindow/myEnemyes2/count. In that group 1 is the
    // accuracy and 2 the experience.
    std::string Figure(const std::string& group, int i) {
        return TextAt("Canvas/endGameWindow/" + group + std::to_string(i) + "/count");
    }
};

TEST_F(ResultsTest, ABattleWithoutAShotShowsZeroAndPaysNothing) {
    // Kept as the whole committed text, so a change to any field of the record fails the
    // comparison, not just one to the money.
    const std::string gameData = Committed("gameData");
    Finish(0, 0, 0, 0);
    EXPECT_EQ(Figure("myEnemyes", 0), "0");
    EXPECT_EQ(Figure("myEnemyes", 1), "0%");
    EXPECT_EQ(Figure("myEnemyes", 2), "0xp.");
    EXPECT_EQ(Committed("gameData"), gameData) << "no reward, no save";
    EXPECT_EQ(Json::parse(Committed("player_0"))["playerExpirience"], 0) << "the pilot is saved, unchanged";
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Visible("Canvas/endGameWindow/myRewards" + std::to_string(i)));
}

TEST_F(ResultsTest, ShotsWithoutAKillPayNoExperienceAndNoReward) {
    const std::string gameData = Committed("gameData");
    Finish(0, 0, 50, 0);
    EXPECT_EQ(Figure("myEnemyes", 1), "0%");
    EXPECT_EQ(Figure("myEnemyes", 2), "0xp.");
    EXPECT_EQ(Committed("gameData"), gameData);
}

TEST_F(ResultsTest, OneKillWithALittleExperiencePaysAHundredsMoneyAndOneSmallBox) {
    // The payout varies within a range, so ten rounds check its limits. Balances carry over from
    // round to round, which is why the baselines are read again each time.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const int money = gui().myData->money;
        const std::vector<int> boxes = gui().myData->myBoxes;
        // 100 / 100 x 50 x 1 x 1 / 100 = 0.5: a single hit in a hundred shots scales the
        // experience down to a hundredth.
        Finish(1, 100, 100, 1);  // 0.5 experience
        const auto& paid = results().LastPayout();
        EXPECT_GE(paid.money, 100);
        EXPECT_LE(paid.money, 199);
        EXPECT_EQ(gui().myData->money, money + paid.money);
        EXPECT_EQ(paid.gold, 0) << "with one kill gold is almost never paid";
        EXPECT_EQ(gui().myData->myBoxes[0], boxes[0] + 1);
        EXPECT_EQ(gui().myData->myBoxes[1], boxes[1]);
        EXPECT_EQ(gui().myData->myBoxes[2], boxes[2]);
        EXPECT_TRUE(gui().warehouseDot->activeSelf());
        EXPECT_EQ(Figure("myRewards", 0), std::to_string(paid.money));
        EXPECT_EQ(Figure("myRewards", 2), "1");
        EXPECT_FALSE(Visible("Canvas/endGameWindow/myRewards3"));
        gui().MainMenuActivate();
    }
}

TEST_F(ResultsTest, BigBattlesPayMediumAndBigBoxesWithinTheirLimits) {
    struct Case {
        float kills, damage;
        bool medium, big;
    };
    // Every shot a killing hit: experience = damage per shot x 50 x kills.
    const Case cases[] = {
        {4, 1998, false, false}, {4, 2000, true, false}, {20, 2000, true, true}, {200, 20000, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kills);
        Finish(c.kills, c.damage, 200, 200);
        const auto& paid = results().LastPayout();
        EXPECT_GE(paid.boxes[0], 1);
        EXPECT_LE(paid.boxes[0], 5);
        EXPECT_EQ(paid.boxes[1] > 0, c.medium);
        EXPECT_LE(paid.boxes[1], 3);
        EXPECT_EQ(paid.boxes[2] > 0, c.big);
        EXPECT_LE(paid.boxes[2], 2);
        EXPECT_LE(paid.gold, static_cast<int>(c.kills)) << "gold never exceeds the kills";
        gui().MainMenuActivate();
    }
}

TEST_F(ResultsTest, ExperienceCarriesThroughLevelsAndPaysFreePoints) {
    pilot().playerLevel = 1;
    pilot().playerExpirience = 90;
    pilot().playerFreePoints = 0;
    // Level n takes n x 100 experience: 90 + 250 = 340, less 100 for level 1 and 200 for level 2,
    // leaves 40 at level 3. No time is advanced before the checks below, so they prove the pilot
    // is paid inside the call.
    gui().EndGameMenuActivate(1, 5, 1, 1);  // 250 experience
    // Paid and saved at once.
    EXPECT_EQ(pilot().playerLevel, 3);
    EXPECT_EQ(pilot().playerExpirience, 40);
    EXPECT_EQ(pilot().playerFreePoints, 2);
    EXPECT_EQ(Json::parse(Committed("player_0"))["playerLevel"], 3);
    EXPECT_TRUE(gui().playerDot->activeSelf());
    Advance(0.05);
    EXPECT_EQ(TextAt("Canvas/endGameWindow/playerName").find("Player "), 0u);
    Advance(4.0);
    EXPECT_EQ(Figure("myEnemyes", 2), "250xp.");
    EXPECT_NEAR(NodeAt("Canvas/endGameWindow/playerLevelImg").GetComponent<Slider>()->Value(), 40.0f / 300.0f, 1e-3f)
        << "the bar fills twice, then to 40/300";
    EXPECT_EQ(TextAt("Canvas/endGameWindow/playerExpName"), "40 / 300");

    struct Leave {
        int level;
        int points;
    };
    // Leaving a level pays one point plus one for each full ten of that level: 9 pays 1, 10 and 19
    // pay 2, 20 pays 3.
    for (const Leave leave : {Leave{9, 1}, Leave{10, 2}, Leave{19, 2}, Leave{20, 3}}) {
        gui().MainMenuActivate();
        pilot().playerLevel = leave.level;
        // One short of the level's need, so the single point earned lands exactly on the limit,
        // and reaching it must be enough to level up.
        pilot().playerExpirience = leave.level * 100 - 1;
        pilot().playerFreePoints = 0;
        gui().EndGameMenuActivate(1, 0.02f, 1, 1);  // 1 experience
        EXPECT_EQ(pilot().playerLevel, leave.level + 1);
        EXPECT_EQ(pilot().playerFreePoints, leave.points) << "leaving level " << leave.level;
    }
}

TEST_F(ResultsTest, FractionalExperienceIsTruncatedWhenPaidAndRoundedWhenShown) {
    pilot().playerExpirience = 0;
    // 0.254 x 50 = 12.7, a fraction for which truncating (12) and rounding (13) give different
    // numbers.
    Finish(1, 0.254f, 1, 1);  // 12.7 experience
    EXPECT_EQ(pilot().playerExpirience, 12);
    EXPECT_EQ(Figure("myEnemyes", 2), "13xp.");
    EXPECT_EQ(Figure("myEnemyes", 1), "100%");
}

TEST_F(ResultsTest, ThePilotIsSavedAtOnceMoneyGoldAndBoxesAfterTheFirstSteps) {
    gui().EndGameMenuActivate(3, 300, 30, 3);
    // Read after the window opened, so this is the balance with the rewards still outstanding.
    const int money = Json::parse(Committed("gameData"))["money"];
    EXPECT_EQ(money, gui().myData->money) << "nothing paid yet";
    // 0.85 s and then 0.95 s bracket the payout step. Changing the timing of the panel's earlier
    // steps moves that step and breaks this pair.
    Advance(0.85);
    EXPECT_EQ(Json::parse(Committed("gameData"))["money"], money);
    Advance(0.1);
    EXPECT_GT(Json::parse(Committed("gameData"))["money"].get<int>(), money) << "paid about 0.9 s in";
}

TEST_F(ResultsTest, TheMenuCountsUpToTheBalancesTheResultsPaid) {
    const std::string money = "Canvas/mainMenu/moneyPanel/moneyTmp";
    const std::string gold = "Canvas/mainMenu/goldPanel/goldTmp";
    const int moneyBefore = gui().myData->money;
    ASSERT_EQ(TextAt(money), FlyGUI::GetSuffixValue(moneyBefore));
    Finish(20, 2000, 200, 200);
    ASSERT_GT(results().LastPayout().money, 0);
    ASSERT_GT(results().LastPayout().gold, 0);
    TapAt("Canvas/endGameWindow/menuBtn");
    // A single frame catches the counter between the old and the new balance; more time could let
    // it finish and fail the upper check below.
    Frame();
    EXPECT_GT(gui().curMoney, moneyBefore) << "counting up";
    EXPECT_LT(gui().curMoney, gui().myData->money);
    Advance(0.2);
    EXPECT_EQ(TextAt(money), FlyGUI::GetSuffixValue(gui().myData->money));
    EXPECT_EQ(TextAt(gold), FlyGUI::GetSuffixValue(gui().myData->gold));
}

TEST_F(ResultsTest, AWindowLeftBeforeItsRewardsShowedStillPaysThemOnce) {
    // Tapped at once, and at each step of the panel before the rewards.
    for (double leaveAfterSec : {0.0, 0.3, 0.6, 0.85}) {
        SCOPED_TRACE(leaveAfterSec);
        const Json before = Json::parse(Committed("gameData"));
        gui().EndGameMenuActivate(20, 2000, 200, 200);
        Advance(leaveAfterSec);
        TapAt("Canvas/endGameWindow/menuBtn");
        const auto& paid = results().LastPayout();
        // Without this a payout of zero would satisfy the sums below and prove nothing.
        ASSERT_GT(paid.money, 0) << "the battle earned rewards";
        const Json after = Json::parse(Committed("gameData"));
        EXPECT_EQ(after["money"], before["money"].get<int>() + paid.money) << "paid and saved when the window was left";
        EXPECT_EQ(after["gold"], before["gold"].get<int>() + paid.gold);
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_EQ(after["myBoxes"][kind], before["myBoxes"][kind].get<int>() + paid.boxes[kind]);
        // Runs well past the moment the panel would have paid by itself, so a payout step still
        // waiting after the window closed would show up as a second payment.
        Advance(2.0);
        EXPECT_EQ(Json::parse(Committed("gameData")), after) << "and not paid again";
        StartHeldBattle();
    }
}

TEST_F(ResultsTest, TheWindowsReturnControlGoesBackToTheMenu) {
    Finish(2, 200, 20, 2);
    TapAt("Canvas/endGameWindow/menuBtn");
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_FALSE(Visible("Canvas/endGameWindow"));
}

}  // namespace
}  // namespace sky::test
