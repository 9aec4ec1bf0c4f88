// The main controller at the limits of the numbers: short numbers of values
// that are no numbers or past every suffix, and the small services' counters
// at the largest int.
#include <gtest/gtest.h>

#include <limits>

#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using NumberLimitsTest = GameFixture;
using Type = Quest::TypeQuest;

// The expected ceiling of each counter below; adding one to an int that already holds it would
// overflow.
constexpr int kIntMax = std::numeric_limits<int>::max();

// A plain TEST, without the fixture: the formatter is called on its own, with no booted game
// behind it.
TEST(ShortNumbersAtTheLimits, EndWithATextForEveryValue) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {kInf, "0"},
        {-kInf, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::max(), "179.77"},  // 1.7977e308: past every suffix, no suffix
        {-2147483648.0, "-2147483648"},                  // below 1000: formatted whole
        {std::numeric_limits<double>::denorm_min(), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FlyGUI::GetSuffixValue(c.value), c.text) << c.value;
    // The argument is an int here, so the overload for whole numbers is the one tested, at the
    // value whose negation does not fit an int.
    EXPECT_EQ(FlyGUI::GetSuffixValue(std::numeric_limits<int>::min()), "-2147483648") << "the int form";
}

TEST_F(NumberLimitsTest, SmallServicesAndCountersStopAtTheLargestInt) {
    Boot();
    // Share adds two gold, so starting one below the limit makes the sum pass it: kIntMax - 1 + 2
    // must end at kIntMax, not wrap to a negative number.
    gui().myData->gold = kIntMax - 1;
    gui().Share();
    EXPECT_EQ(gui().myData->gold, kIntMax);
    EXPECT_EQ(Json::parse(Committed("gameData"))["gold"], kIntMax);

    // Both slots that get a box are already full, and the 0 between them would show an increment
    // that landed in the wrong slot.
    gui().myData->myBoxes = {kIntMax, 0, kIntMax};
    gui().AddBox(0);
    gui().AddBox(2);
    EXPECT_EQ(Json::parse(Committed("gameData"))["myBoxes"], Json(std::vector<int>{kIntMax, 0, kIntMax}));

    gui().mySettings->playedGames = kIntMax;
    gui().SwitchToGame(false);
    EXPECT_EQ(gui().mySettings->playedGames, kIntMax);
}

TEST_F(NumberLimitsTest, QuestProgressFromCountersThatAreNoCountsStaysInItsRange) {
    Boot();
    // Each quest lists active, type, count, progress, reward. The third and fourth start with
    // progress 4 and 1, so a 0 afterwards proves the value was written and not merely left alone.
    gui().myMissions->myQuests = {{true, Type::killaAeroplansPerGame, 3, 0, 3},
                                  {true, Type::delaDmgPerGame, 500, 0, 2},
                                  {true, Type::killAeroplansAll, 10, 4, 4},
                                  {true, Type::playGame, 3, 1, 3},
                                  {true, Type::delaDamage, 1000, 0, 4}};
    const auto& q = gui().myMissions->myQuests;
    gui().PushDataTOCheck(std::numeric_limits<float>::quiet_NaN(), -3, std::numeric_limits<float>::infinity(), 5, -1, 0,
                          0, 0);
    EXPECT_EQ(q[0].progress, 0) << "NaN kills count 0";
    // The stop is the largest int and not the quest's count of 500: progress may run past its
    // goal.
    EXPECT_EQ(q[1].progress, kIntMax) << "damage past every int stops at the largest";
    EXPECT_EQ(q[2].progress, 0) << "a negative counter is no progress";
    EXPECT_EQ(q[3].progress, 0);
    EXPECT_EQ(q[4].progress, 5);
    // Finite floats outside int's range this time. Converting one straight to int is undefined
    // behaviour in C++, so the bounds have to be applied before the conversion: -1e30 gives 0 and
    // 3e38 gives kIntMax.
    gui().PushDataTOCheck(-1e30f, 0, 3e38f, 0, 0, 0, 0, 0);
    EXPECT_EQ(q[0].progress, 0);
    EXPECT_EQ(q[1].progress, kIntMax);
    EXPECT_EQ(Json::parse(Committed("missions"))["myQuests"][1]["progress"], kIntMax);
}

}  // namespace
}  // namespace sky::test
