// The bot gunner plays whole battles headless, the same for the same seed.
#include <gtest/gtest.h>

#include "app/bot.h"
#include "meta/daily_reward.h"
#include "platform/json.h"
#include "tests/common/game_fixture.h"
#include "tests/common/run_program.h"

namespace sky::test {
namespace {

using BotBattle = GameFixture;

// Covers the bot from three sides: PlayBotBattle runs a whole battle in this process and returns
// its summary, BotGunner is stepped by hand beside Frame(), and the game program is run as a
// separate process whose JSON summaries are compared. The bounds here are loose floors on purpose,
// so retuning the battle need not change them.
TEST_F(BotBattle, PlaysFromTheMenuThroughABattleToTheResultsAndBack) {
    Boot();
    BotSummary summary = PlayBotBattle(game());
    ASSERT_TRUE(summary.finished);
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_GT(summary.kills, 3.0f) << "a gunner who aims well shoots some down";
    EXPECT_GT(summary.shots, summary.killingHits);
    EXPECT_GT(summary.secondsSurvived, 90.0) << "and survives for minutes";
    EXPECT_GT(summary.experience, 0.0f);
    EXPECT_GE(summary.money, 100);
    EXPECT_EQ(Json::parse(Committed("gameData"))["money"], gui().myData->money);
}

TEST_F(BotBattle, ANewPlayersBotCollectsTodaysRewardBeforeItPlaysAndNoCalendarIsLeftOverTheBattle) {
    rewardCollectedToday = false;
    Boot();
    ASSERT_EQ(gui().rewardPanel->GrantedCell(), 0);
    const int money = gui().myData->money;
    BotGunner bot(game());
    bool calendarOverTheBattle = false;
    // The cap of 36,000 frames makes a stuck bot fail the ASSERT below instead of hanging the
    // test.
    for (int frame = 0; frame < 60 * 600 && !bot.Done(); ++frame) {
        bot.Think();
        Frame();
        if (game().Screen() == "battle" && Visible("Canvas/rewardPanel")) calendarOverTheBattle = true;
    }
    ASSERT_TRUE(bot.Done());
    EXPECT_FALSE(calendarOverTheBattle);
    EXPECT_EQ(gui().myData->daysPlay, 1);
    // The day is counted within the year: January to May have 31 + 28 + 31 + 30 + 31 = 151 days,
    // so 1 June is 152.
    EXPECT_EQ(Json::parse(Committed("gameData"))["lastDay"], 152);  // 1 June 2026
    // `money` was read before the reward was collected, so the sum holds only if the 500 of the
    // first cell and the battle's pay were each added once.
    EXPECT_EQ(gui().myData->money, money + 500 + bot.Summary().money);
}

TEST(BotProgram, TheSameSeedGivesTheSameBattle) {
    // Each call makes its own data directory, so the second run cannot start from the first one's
    // saves and differ for that reason.
    auto run = [](const std::string& seed) {
        TempDir data;
        // Large steps keep three whole battles quick, in the sanitizer build too.
        ProgramResult result =
            RunProgram(SKYTURRET_GAME_BINARY,
                       {"--headless", "--bot", "--seed", seed, "--dt", "0.05", "--data-dir", data.path().string(),
                        "--lang", "en", "--device-id", "botbattle0001", "--content", SKYTURRET_TEST_CONTENT_DIR});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        auto lines = result.OutLines();
        EXPECT_EQ(lines.size(), 1u) << result.out;
        // back() on an empty vector is undefined, so a silent run becomes a null Json. Two null
        // results would compare equal, and the field checks below catch that.
        return lines.empty() ? Json() : Json::parse(lines.back());
    };
    const Json first = run("7");
    const Json second = run("7");
    EXPECT_EQ(first, second);
    for (const char* field : {"kills", "shots", "killingHits", "damageDealt", "secondsSurvived", "experience", "money"})
        EXPECT_TRUE(first.contains(field)) << field;
    EXPECT_TRUE(first["finished"].get<bool>());
    const Json other = run("8");
    EXPECT_NE(first, other) << "another seed, another battle";
}

}  // namespace
}  // namespace sky::test
