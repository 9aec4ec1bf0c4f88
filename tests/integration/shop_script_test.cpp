// The parts shop driven by a script through the real game program: the
// menu's control opens it, taps buy and exchange by path, the menu shows the
// new balances and the store holds them, also after a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Plays the shop as a player would, by control paths, and checks the result both on the screen and
// in the saved records. Each call of Run starts a new game process on the same temporary folder,
// feeds it one script and returns its answers as parsed JSON in the order of the commands. State
// passes from one run to the next through the data folder alone, so the second run shows what the
// first one saved.
class ShopScript : public ::testing::Test {
protected:
    TempDir data;
    std::vector<Json> Run(const std::string& script) {
        const std::vector<std::string> args = {
            "--headless",      "--data-dir", data.path().string(),       "--lang",   "en", "--device-id",
            "integration0001", "--content",  SKYTURRET_TEST_CONTENT_DIR, "--script", "-"};
        const ProgramResult result = RunProgram(SKYTURRET_GAME_BINARY, args, script);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<Json> answers;
        for (const auto& line : result.OutLines()) answers.push_back(Json::parse(line));
        return answers;
    }
};

TEST_F(ShopScript, TapsBuyAndExchangeAndTheBalancesShowAndSurviveARestart) {
    const std::string in = "Canvas/shopWindow/window/";
    const std::string list = in + "mySR/viewport/content/";
    // The order of the taps matters: the exchange comes first because the 100 money at the start
    // would not pay for a part that costs 3000. The box is tapped last, when the gold is already
    // 0. The part's offer is looked up right after the purchase, before the wait, to show that it
    // goes without delay.
    const std::vector<Json> first =
        Run("wait 1.6\n"
            "tap Canvas/mainMenu/shopBtn\n"
            "visible Canvas/shopWindow\n"
            "tap " +
            list +
            "gold10/buyBtn\n"
            "tap " +
            in +
            "partsWin/part0/buyBtn\n"
            "visible " +
            list +
            "myPart0\n"
            "wait 0.3\n"
            "text Canvas/mainMenu/moneyPanel/moneyTmp\n"
            "text Canvas/mainMenu/goldPanel/goldTmp\n"
            "tap " +
            list +
            "box0/buyBtn\n"
            "records\n"
            "quit\n");
    // Two visible, two text and one records command give five answers; the four taps add none, not
    // even the one on the box that cannot be paid for.
    ASSERT_EQ(first.size(), 5u) << "a tap answers only when it fails";
    EXPECT_EQ(first[0], Json::parse(R"({"visible":true})"));
    EXPECT_EQ(first[1], Json::parse(R"({"visible":false})")) << "the bought part's offer goes at once";
    EXPECT_EQ(first[2], Json::parse(R"({"text":"8.1K"})")) << "100 + 11000 - 3000";
    EXPECT_EQ(first[3], Json::parse(R"({"text":"0"})"));
    // The panel shortens the balance to 8.1K, so the exact 8100 is checked in the records.
    EXPECT_EQ(first[4]["gameData"]["money"], 8100);
    EXPECT_EQ(first[4]["gameData"]["gold"], 0);
    EXPECT_EQ(first[4]["gameData"]["myItems"][0], 1);
    EXPECT_EQ(first[4]["gameData"]["myBoxes"], Json::parse("[3, 1, 0]")) << "no gold left for a box";

    const std::vector<Json> second =
        Run("wait 1.6\n"
            "tap Canvas/mainMenu/shopBtn\n"
            "visible " +
            in +
            "partsWin/part0\n"
            "visible " +
            in +
            "partsWin/part1\n"
            "text Canvas/mainMenu/moneyPanel/moneyTmp\n"
            "quit\n");
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], Json::parse(R"({"visible":false})"));
    // Part 1 was not bought and still shows, which proves that the window is open and that part 0
    // is hidden because of the purchase.
    EXPECT_EQ(second[1], Json::parse(R"({"visible":true})"));
    EXPECT_EQ(second[2], Json::parse(R"({"text":"8.1K"})"));
}

}  // namespace
}  // namespace sky::test
