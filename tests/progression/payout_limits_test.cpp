// The results at the limits of the numbers: balances and counters at the
// largest int stay there, a pilot at the top level keeps what it earns, and
// counters that are no numbers pay nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "progression/end_game_menu.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class PayoutLimitsTest : public BattleFixture {
protected:
    void SetUp() override { StartHeldBattle(); }
    PlayerData& pilot() { return *gui().myPlayers.front(); }
    std::string Figure(const std::string& group, int i) {
        return TextAt("Canvas/endGameWindow/" + group + std::to_string(i) + "/count");
    }
};

TEST_F(PayoutLimitsTest, BalancesAtTheLargestIntStayThereAndAreSavedSo) {
    Game_Data& data = *gui().myData;
    data.money = kIntMax;
    data.gold = kIntMax;
    data.myBoxes = {kIntMax, kIntMax, kIntMax};
    // 20 kills, every shot a killing hit at 10 damage a shot: 10000
    // experience, so every kind of reward is paid.
    gui().EndGameMenuActivate(20, 2000, 200, 200);
    Advance(4.0);
    const auto& paid = gui().endGameWindow->LastPayout();
    ASSERT_GT(paid.money, 0);
    ASSERT_GT(paid.boxes[2], 0) << "the battle pays big boxes too";
    EXPECT_EQ(data.money, kIntMax);
    EXPECT_EQ(data.gold, kIntMax);
    EXPECT_EQ(data.myBoxes, (std::vector<int>{kIntMax, kIntMax, kIntMax}));
    const Json saved = Json::parse(Committed("gameData"));
    EXPECT_EQ(saved["money"], kIntMax);
    EXPECT_EQ(saved["gold"], kIntMax);
    EXPECT_EQ(saved["myBoxes"], Json(std::vector<int>{kIntMax, kIntMax, kIntMax}));
}

TEST_F(PayoutLimitsTest, ExperienceAndPointsSaturateAndTheTopLevelKeepsWhatItEarns) {
    struct Case {
        const char* what;
        int level, experience, points;
        int levelAfter;       // 0: some level between the one before and the top
        int experienceAfter;  // -1: whatever is left below the level's cost
        int pointsAfter;      // -1: more than before
    };
    const Case cases[] = {
        {"the top level", kMaxPlayerLevel, kIntMax - 10, 7, kMaxPlayerLevel, kIntMax, 7},
        {"one below the top", kMaxPlayerLevel - 1, kIntMax - 10, kIntMax - 1, kMaxPlayerLevel,
         kIntMax - (kMaxPlayerLevel - 1) * 100, kIntMax},
        {"a low level with all the experience there is", 1, kIntMax - 10, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui().MainMenuActivate();
        pilot().playerLevel = c.level;
        pilot().playerExpirience = c.experience;
        pilot().playerFreePoints = c.points;
        gui().EndGameMenuActivate(20, 2000, 200, 200);  // 10000 experience
        const PlayerData& p = pilot();
        if (c.levelAfter > 0) {
            EXPECT_EQ(p.playerLevel, c.levelAfter);
        } else {
            EXPECT_GT(p.playerLevel, c.level);
            EXPECT_LT(p.playerLevel, kMaxPlayerLevel);
        }
        if (c.experienceAfter >= 0) {
            EXPECT_EQ(p.playerExpirience, c.experienceAfter);
        } else {
            EXPECT_GE(p.playerExpirience, 0);
            EXPECT_LT(p.playerExpirience, p.playerLevel * 100);
        }
        if (c.pointsAfter >= 0) {
            EXPECT_EQ(p.playerFreePoints, c.pointsAfter);
        } else {
            EXPECT_GT(p.playerFreePoints, c.points);
        }
        const Json saved = Json::parse(Committed("player_0"));
        EXPECT_EQ(saved["playerLevel"], p.playerLevel);
        EXPECT_EQ(saved["playerExpirience"], p.playerExpirience);
        EXPECT_EQ(saved["playerFreePoints"], p.playerFreePoints);
        Advance(4.0);
        EXPECT_EQ(TextAt("Canvas/endGameWindow/playerExpName").find('-'), std::string::npos)
            << "no wrapped figure shown";
    }
}

TEST_F(PayoutLimitsTest, CountersThatAreNoNumbersOrBelowZeroCountAsZero) {
    struct Case {
        const char* what;
        float kills, damage, shots, hits;
        int experience;
    };
    const Case cases[] = {
        {"NaN kills", kNaN, 100, 10, 10, 0},
        {"infinite kills", kInf, 100, 10, 10, 0},
        {"infinite shots", 5, 100, kInf, 5, 0},
        {"negative kills and hits", -5, 100, 10, -10, 0},
        // No damage: the damage per shot is held at its least, 0.1, so
        // 5 kills, every shot a killing hit, earn 0.1 x 50 x 5.
        {"NaN damage", 5, kNaN, 10, 10, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui().MainMenuActivate();
        const int money = gui().myData->money;
        const int gold = gui().myData->gold;
        pilot().playerExpirience = 0;
        gui().EndGameMenuActivate(c.kills, c.damage, c.shots, c.hits);
        Advance(4.0);
        EXPECT_EQ(pilot().playerExpirience, c.experience);
        if (c.experience == 0) {
            EXPECT_EQ(gui().myData->money, money) << "no experience, no reward";
            EXPECT_EQ(gui().myData->gold, gold);
        }
        for (int i = 0; i < 3; ++i) {
            const std::string figure = Figure("myEnemyes", i);
            EXPECT_EQ(figure.find("NaN"), std::string::npos) << figure;
            EXPECT_EQ(figure.find("Infinity"), std::string::npos) << figure;
            EXPECT_EQ(figure.find('-'), std::string::npos) << figure;
        }
    }
}

TEST_F(PayoutLimitsTest, AHugeBattleStopsEveryBalanceAtTheLargestInt) {
    // Counters far past any battle (a tool can call the results with them):
    // the experience is past every int, and nothing wraps.
    const int money = gui().myData->money;
    const int gold = gui().myData->gold;
    gui().EndGameMenuActivate(3e38f, 3e38f, 1, 3e38f);
    Advance(4.0);
    EXPECT_GE(gui().myData->money, money);
    EXPECT_GE(gui().myData->gold, gold);
    EXPECT_GT(pilot().playerLevel, 1);
    EXPECT_GE(pilot().playerExpirience, 0);
    EXPECT_GE(pilot().playerFreePoints, 0);
    for (int count : gui().myData->myBoxes) EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace sky::test
