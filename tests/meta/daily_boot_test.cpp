// The calendar at the end of boot: it opens by itself, its container keeps
// the player's clicks off the menu behind it while the clock is asked and
// while a reward waits, and "Same Day" gives the menu back at once; in the
// real program a new player's first boot shows day 1 and a second boot on
// the same day does not show the calendar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/daily_reward.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "tests/common/game_fixture.h"
#include "tests/common/run_program.h"
#include "tests/common/scripted_http_server.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

constexpr const char* kPanel = "Canvas/rewardPanel";
constexpr const char* kRewWin = "Canvas/rewardPanel/rewWin";
constexpr const char* kPlay = "Canvas/mainMenu/gameBtn";
constexpr const char* kQuests = "Canvas/mainMenu/questBtn";

class DailyBootTest : public GameFixture {
protected:
    DailyReward& daily() { return *gui().rewardPanel; }

    // The centre of a control on the screen, in pixels.
    glm::vec2 CentreOf(const std::string& path) {
        auto* rect = NodeAt(path).GetComponent<RectTransform>();
        if (!rect) {
            ADD_FAILURE() << "no rect: " << path;
            return {};
        }
        glm::vec2 sum(0.0f);
        for (const auto& corner : rect->WorldCorners()) sum += glm::vec2(corner);
        return sum / 4.0f;
    }
    // A click of the mouse where the control is on the screen, as a player
    // makes it: whatever is on top there takes it.
    void ClickWhere(const std::string& path) {
        const glm::vec2 at = CentreOf(path);
        EventSystem& events = EventSystem::Of(world());
        events.PointerDown(EventSystem::kMouse, at);
        Frame();
        events.PointerUp(EventSystem::kMouse, at);
        Frame();
    }
    // The node a click at the control's place reaches, or null.
    Node* HitWhere(const std::string& path) { return EventSystem::Of(world()).Raycast(CentreOf(path)); }
    static bool Within(const Node* node, const std::string& path) {
        for (; node; node = node->parent())
            if (node->Path() == path) return true;
        return false;
    }
};

// A server that takes the clock request and never answers it.
class DailyBootSilentClockTest : public DailyBootTest {
protected:
    ScriptedHttpServer server{[](const ScriptedRequest& request) {
        ScriptedReply reply{404, "{}"};
        if (request.target == "/VarnokServer/Time.php") reply.kind = ScriptedReply::Kind::Silent;
        return reply;
    }};
};

TEST_F(DailyBootSilentClockTest, WhileTheClockIsAskedTheMenuBehindTheCalendarTakesNoClickAndSameDayFreesItAtOnce) {
    options.serverUrl = server.BaseUrl();
    LogCapture log;
    Boot();
    // Asking: the container covers the screen, the reward window is not up.
    ASSERT_TRUE(Visible(kPanel));
    EXPECT_FALSE(Visible(kRewWin));
    EXPECT_EQ(daily().DateSource(), "");
    for (const char* control : {kPlay, kQuests}) {
        EXPECT_TRUE(Within(HitWhere(control), kPanel)) << control << " is reached through the calendar";
        ClickWhere(control);
    }
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_FALSE(Visible("Canvas/questWindow"));

    // The wait given up, the device clock says the reward of today is
    // collected: on that very frame the calendar is gone and the menu reacts.
    const double until = world().time().Now() + daily().clockWaitSec + 1.0;
    while (daily().DateSource().empty() && world().time().Now() < until) Frame();
    ASSERT_EQ(daily().DateSource(), "device");
    EXPECT_TRUE(log.Contains("Same Day"));
    EXPECT_FALSE(Visible(kPanel));
    EXPECT_EQ(daily().GrantedCell(), -1);
    EXPECT_TRUE(Within(HitWhere(kPlay), kPlay));
    ClickWhere(kPlay);
    EXPECT_EQ(game().Screen(), "battle");
}

TEST_F(DailyBootTest, ANewDaysCalendarKeepsTheMenuUntilTodaysCellIsCollectedAndClosed) {
    rewardCollectedToday = false;
    Boot();
    ASSERT_TRUE(Visible(kRewWin));
    ASSERT_EQ(daily().GrantedCell(), 0);
    ClickWhere(kPlay);
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_EQ(daily().GrantedCell(), 0) << "the click outside the cells pays nothing";

    ASSERT_TRUE(CollectDailyReward());
    EXPECT_FALSE(Visible(kPanel));
    ClickWhere(kPlay);
    EXPECT_EQ(game().Screen(), "battle");
}

// The real program, headless and offline, on one day of its device clock.
class DailyBootProgramTest : public ::testing::Test {
protected:
    TempDir data;

    std::vector<Json> Run(const std::string& script) {
        const ProgramResult result =
            RunProgram(SKYTURRET_GAME_BINARY,
                       {"--headless", "--data-dir", data.path().string(), "--lang", "en", "--device-id",
                        "dailyboot0001", "--content", SKYTURRET_TEST_CONTENT_DIR, "--server", "none", "--clock",
                        "2026-06-01", "--debug-log", "--script", "-"},
                       script);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        err = result.err;
        out = result.out;
        std::vector<Json> answers;
        for (const auto& line : result.OutLines())
            if (!line.empty() && line[0] == '{') answers.push_back(Json::parse(line, nullptr, false));
        return answers;
    }
    std::string out;
    std::string err;
};

TEST_F(DailyBootProgramTest, AFirstBootShowsDayOneAndASecondBootTheSameDayShowsNoCalendar) {
    const std::string look =
        "until mainMenu 10\n"
        "visible Canvas/rewardPanel\n"
        "visible Canvas/rewardPanel/rewWin\n"
        "call DailyReward.GrantedCell\n"
        "visible Canvas/rewardPanel/rewWin/cells/Day1/animBorder\n";
    std::vector<Json> first = Run(look +
                                  "tap Canvas/rewardPanel/rewWin/cells/Day1/myBtn\n"
                                  "wait 3\n"
                                  "visible Canvas/rewardPanel\n"
                                  "records\n"
                                  "quit\n");
    ASSERT_EQ(first.size(), 7u) << out;
    EXPECT_EQ(first[1]["visible"], true) << "the calendar opens by itself";
    EXPECT_EQ(first[2]["visible"], true);
    EXPECT_EQ(first[3]["result"], 0) << "cell 1 is today's";
    EXPECT_EQ(first[4]["visible"], true);
    EXPECT_EQ(first[5]["visible"], false) << "closed after the collect";
    EXPECT_EQ(first[6]["gameData"]["daysPlay"], 1);
    EXPECT_EQ(first[6]["gameData"]["lastDay"], 152);  // 1 June 2026

    std::vector<Json> second = Run(look + "quit\n");
    ASSERT_EQ(second.size(), 5u) << out;
    EXPECT_EQ(second[1]["visible"], false);
    EXPECT_EQ(second[3]["result"], -1);
    EXPECT_NE((out + err).find("Same Day"), std::string::npos) << out << err;
}

}  // namespace
}  // namespace sky::test
