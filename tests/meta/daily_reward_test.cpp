// The calendar in the running game: the grant, the cells' states, the payout
// through today's cell and what is saved, on the device clock and on the
// server clock of a scripted local server.
#include <gtest/gtest.h>

#include <sstream>

#include "app/script_driver.h"
#include "meta/daily_reward.h"
#include "meta/mission_controller.h"
#include "platform/json.h"
#include "tests/common/game_fixture.h"
#include "tests/common/scripted_http_server.h"

namespace sky::test {
namespace {

const std::string kCells = "Canvas/rewardPanel/rewWin/cells/Day";

class DailyRewardTest : public GameFixture {
protected:
    DailyRewardTest() {
        options.clock = DateTime{2026, 12, 25, 12, 0, 0};
        rewardCollectedToday = false;  // a new player: the boot grants day 1
    }

    DailyReward& daily() { return *gui().rewardPanel; }
    // Opens the calendar as the end of boot does and lets the clock check run.
    void Open() {
        daily().ActivateWin(true);
        Frame();
        Frame();
    }
    std::string Cell(int day, const std::string& part = "") {
        return kCells + std::to_string(day) + (part.empty() ? "" : "/" + part);
    }
    bool Clickable(int day) { return NodeAt(Cell(day, "myBtn")).GetComponent<Button>()->interactable; }
    Json Saved() {
        const std::string text = Committed("gameData");
        return text.empty() ? Json::object() : Json::parse(text);
    }
};

TEST_F(DailyRewardTest, AFirstLaunchGrantsDayOneWhichPaysFiveHundredAndIsSavedOnlyWithThePayout) {
    Boot();
    const int money = gui().myData->money;
    Open();
    EXPECT_TRUE(Visible("Canvas/rewardPanel/rewWin"));
    EXPECT_EQ(daily().GrantedCell(), 0);
    EXPECT_EQ(daily().DateSource(), "device");
    EXPECT_TRUE(Clickable(1));
    EXPECT_TRUE(Visible(Cell(1, "animBorder")));
    for (int day = 2; day <= 28; ++day) EXPECT_FALSE(Clickable(day)) << day;
    // Nothing of the grant is saved before the click.
    EXPECT_EQ(Saved().value("lastDay", 0), 0);
    EXPECT_EQ(Saved().value("daysPlay", 0), 0);

    TapAt(Cell(1, "myBtn"));
    EXPECT_EQ(gui().myData->money, money + 500);
    const Json saved = Saved();
    EXPECT_EQ(saved["money"], money + 500);
    EXPECT_EQ(saved["daysPlay"], 1);
    EXPECT_EQ(saved["lastYear"], 2026);
    EXPECT_EQ(saved["lastDay"], 359);
    // The cell takes no second click while it closes, and a second call pays
    // nothing more.
    EXPECT_FALSE(Clickable(1));
    daily().GetRewardAnimation(0);
    EXPECT_EQ(gui().myData->money, money + 500);
    Advance(1.1);
    EXPECT_TRUE(Visible(Cell(1, "gettedBorder")));
    Advance(1.0);
    EXPECT_FALSE(Visible("Canvas/rewardPanel"));
}

TEST_F(DailyRewardTest, TheSameDayShowsNoCalendarAndAGameClosedBeforeTheClickGrantsTheDayAgain) {
    Boot();
    Open();
    ASSERT_EQ(daily().GrantedCell(), 0);
    Launch();  // closed between the grant and the click
    ASSERT_TRUE(game().RunUntilMenu());
    Open();
    EXPECT_EQ(daily().GrantedCell(), 0);
    TapAt(Cell(1, "myBtn"));
    Advance(2.5);
    Launch();
    ASSERT_TRUE(game().RunUntilMenu());
    Open();
    EXPECT_EQ(daily().GrantedCell(), -1);
    EXPECT_FALSE(Visible("Canvas/rewardPanel"));
}

TEST_F(DailyRewardTest, EachCellShowsItsDayAndWhatItPays) {
    Boot();
    Open();
    const std::pair<int, const char*> counts[] = {{1, "500"}, {2, "2000"}, {3, "3"},      {5, "3"},
                                                  {7, "1"},   {9, "4000"}, {23, "16000"}, {28, "8"}};
    for (const auto& [day, count] : counts) {
        EXPECT_EQ(TextAt(Cell(day, "countTxt")), count) << day;
        EXPECT_EQ(TextAt(Cell(day, "dayTxt")), "Day-" + std::to_string(day));
    }
}

TEST_F(DailyRewardTest, AfterDayTwentySevenTheNextGrantIsDayOneAgain) {
    Boot();
    gui().myData->daysPlay = 26;
    Open();
    EXPECT_EQ(daily().GrantedCell(), 26);  // day 27
    EXPECT_TRUE(Visible(Cell(26, "gettedBorder")));
    TapAt(Cell(27, "myBtn"));
    EXPECT_EQ(Saved()["daysPlay"], 27);
    const int boxes = gui().myData->myBoxes[1];
    Advance(2.5);
    daily().testing = true;
    Open();
    EXPECT_EQ(daily().GrantedCell(), 0);  // day 28 is never today's
    for (int day = 2; day <= 28; ++day) EXPECT_FALSE(Clickable(day)) << day;
    TapAt(Cell(1, "myBtn"));
    EXPECT_EQ(Saved()["daysPlay"], 1);
    EXPECT_EQ(gui().myData->myBoxes[1], boxes);
}

TEST_F(DailyRewardTest, TestingGrantsEveryOpeningAndABoxDayLightsTheWarehouseDot) {
    Boot();
    daily().testing = true;
    for (int day = 1; day <= 5; ++day) {
        Open();
        ASSERT_EQ(daily().GrantedCell(), day - 1);
        TapAt(Cell(day, "myBtn"));
        Advance(2.5);
    }
    EXPECT_EQ(Saved()["daysPlay"], 5);
    EXPECT_EQ(Saved()["myBoxes"][0], 3 + 3);
    EXPECT_TRUE(gui().warehouseDot->activeSelf());
}

TEST_F(DailyRewardTest, AGrantRefillsTheFirstTwoEmptyQuestSlotsAndTheSameDayNone) {
    Boot();
    Mission_Controller::init->questsInList = {Quest{false, Quest::TypeQuest::playGame, 7, 0, 9}};
    for (int slot : {1, 2, 4}) gui().myMissions->myQuests[static_cast<size_t>(slot)].active = false;
    Open();
    auto& quests = gui().myMissions->myQuests;
    EXPECT_TRUE(quests[1].active);
    EXPECT_EQ(quests[1].count, 7);
    EXPECT_TRUE(quests[2].active);
    EXPECT_FALSE(quests[4].active);
    EXPECT_NE(Committed("missions").find("\"count\":7"), std::string::npos);
    TapAt(Cell(1, "myBtn"));
    Advance(2.5);
    Open();  // the same day
    EXPECT_FALSE(quests[4].active);
}

// The server clock through the game's HTTP client against a local server:
// every reply ends in a decision, and the frames go on meanwhile.
class DailyServerClockTest : public DailyRewardTest {
protected:
    std::string reply;
    ScriptedReply::Kind kind = ScriptedReply::Kind::Whole;
    ScriptedHttpServer server{[this](const ScriptedRequest& request) {
        if (request.target != "/VarnokServer/Time.php") return ScriptedReply{404, "{}"};
        ScriptedReply answer{200, reply, "text/plain"};
        answer.kind = kind;
        return answer;
    }};

    void BootOnline() {
        options.serverUrl = server.BaseUrl();
        Boot();
        ASSERT_EQ(daily().urlGetTime, server.BaseUrl() + "VarnokServer/Time.php");
    }
    // Opens the calendar and waits for the clock's reply to be handled
    // (bounded by the driver's wait on requests, not by game time).
    void OpenAndAnswer() {
        daily().ActivateWin(true);
        // Asking: the request went off the main loop, the reply comes later.
        EXPECT_EQ(daily().DateSource(), "");
        EXPECT_FALSE(Visible("Canvas/rewardPanel/rewWin"));
        Frame();
        std::ostringstream out;
        ScriptDriver driver(game(), out);
        driver.SetOnlineBound(5.0);
        ASSERT_TRUE(driver.RunLine("online"));
        Frame();
        Frame();
    }
};

TEST_F(DailyServerClockTest, AGoodReplyDecidesOnTheServersDate) {
    reply = "2027:3:20270103:101010";
    BootOnline();
    OpenAndAnswer();
    EXPECT_EQ(daily().DateSource(), "server");
    EXPECT_EQ(daily().GrantedCell(), 0);
    TapAt(Cell(1, "myBtn"));
    EXPECT_EQ(Saved()["lastYear"], 2027);
    EXPECT_EQ(Saved()["lastDay"], 3);
}

TEST_F(DailyServerClockTest, AMalformedOrEmptyReplyFallsBackToTheDeviceClock) {
    for (const char* body : {"2027:3:20270103", "2O27:3:20270103:101010", ""}) {
        reply = body;
        BootOnline();
        OpenAndAnswer();
        EXPECT_EQ(daily().DateSource(), "device") << body;
        EXPECT_EQ(daily().GrantedCell(), 0) << body;
        TapAt(Cell(1, "myBtn"));
        EXPECT_EQ(Saved()["lastDay"], 359) << body;  // 25 December 2026
        Quit();
        std::filesystem::remove_all(dataDir.path() / "prefs.json");
    }
}

TEST_F(DailyServerClockTest, ASilentServerIsGivenUpAfterTheWaitOfGameTime) {
    kind = ScriptedReply::Kind::Silent;
    BootOnline();
    daily().ActivateWin(true);
    ASSERT_TRUE(server.WaitForRequests(1));
    Advance(daily().clockWaitSec - 0.5);
    EXPECT_EQ(daily().DateSource(), "");
    Advance(1.0);
    EXPECT_EQ(daily().DateSource(), "device");
    EXPECT_EQ(daily().GrantedCell(), 0);
}

TEST_F(DailyServerClockTest, OfflineTheDeviceClockDecidesAtOnce) {
    Boot();
    EXPECT_EQ(daily().urlGetTime, "");
    daily().ActivateWin(true);
    Frame();
    EXPECT_EQ(daily().DateSource(), "device");
    EXPECT_EQ(daily().GrantedCell(), 0);
}

}  // namespace
}  // namespace sky::test
