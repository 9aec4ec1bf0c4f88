// The gold credit of a purchase: exact amounts, a balance that stops at the
// largest int, and no credit that takes gold away.
#include <gtest/gtest.h>

#include <limits>

#include "online/gps.h"
#include "platform/log.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using GoldCreditTest = GameFixture;

constexpr int kIntMax = std::numeric_limits<int>::max();

TEST_F(GoldCreditTest, AddGoldCreditsExactlyAndSavesAndShowsIt) {
    Boot();
    ASSERT_NE(GPS::init, nullptr);
    GPS::init->AddGold(40);
    EXPECT_EQ(gui().myData->gold, 50);
    EXPECT_EQ(Json::parse(Committed("gameData"))["gold"], 50);
    Advance(0.25);
    EXPECT_EQ(TextAt("Canvas/mainMenu/goldPanel/goldTmp"), "50");
}

TEST_F(GoldCreditTest, AHugeCreditStopsAtTheLargestIntAndNoCreditTakesGoldAway) {
    Boot();
    struct Case {
        int balance, amount, after;
        bool refused;
    };
    const Case cases[] = {
        {10, kIntMax, kIntMax, false},
        {kIntMax, 1, kIntMax, false},
        {kIntMax - 5, 100, kIntMax, false},
        {10, 0, 10, true},
        {10, -40, 10, true},
        {10, std::numeric_limits<int>::min(), 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " + " + std::to_string(c.amount));
        gui().myData->gold = c.balance;
        gui().SaveGameData();
        LogCapture log;
        GPS::init->AddGold(c.amount);
        EXPECT_EQ(gui().myData->gold, c.after);
        EXPECT_EQ(Json::parse(Committed("gameData"))["gold"], c.after);
        EXPECT_EQ(log.ContainsPart("refused"), c.refused);
    }
    // Through the driver's registry, as a purchase control would be wired.
    Json result;
    std::string error;
    gui().myData->gold = 10;
    EXPECT_TRUE(world().operations().Call("GPS.AddGold", {"-5"}, result, error)) << error;
    EXPECT_EQ(gui().myData->gold, 10);
    EXPECT_FALSE(world().operations().Call("GPS.AddGold", {"99999999999"}, result, error)) << "past int: no argument";
    EXPECT_EQ(gui().myData->gold, 10);
}

}  // namespace
}  // namespace sky::test
