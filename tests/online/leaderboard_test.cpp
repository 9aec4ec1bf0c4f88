// The leaderboard window: opened by the menu's control, its own line, the
// top lines lighting up one after another, the place badges, and what it
// shows when the server has no entry or no page to give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/leaderboard.h"
#include "online/leaderboard_line.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "tests/online/online_fixture.h"

namespace sky::test {
namespace {

// Works the leaderboard window as a player would, through the menu's control, and reads back by
// path what is visible on it. An opening brings two answers: the account's own place fills the own
// line, then the top page fills the ten lines and takes the loading indicator away. Two tests go
// round the server and hand their data straight to a line or to the window, which they first have
// to make active themselves.
constexpr const char* kWindow = "Canvas/leaderboard";
constexpr const char* kLoading = "Canvas/leaderboard/window/loadingOBj";
constexpr const char* kOwn = "Canvas/leaderboard/window/curPlayer";

// Lines count from 0, so `Line(0)` shows place 1.
std::string Line(int j) { return std::string(kWindow) + "/window/players" + std::to_string(j); }

class LeaderboardTest : public OnlineTest {
protected:
    Leaderboard_Line& LineAt(const std::string& path) { return *NodeAt(path).GetComponent<Leaderboard_Line>(); }
    // The badges shown on a line, by index.
    std::vector<int> Badges(const std::string& path) {
        // Every visible badge is collected and not just the first, so one left over from an
        // earlier place fails the comparison.
        std::vector<int> shown;
        for (int k = 0; k < 4; ++k)
            if (Visible(path + "/place" + std::to_string(k))) shown.push_back(k);
        return shown;
    }
    // A line counts as lit while this clip plays on it.
    bool Lit(const std::string& path) {
        return NodeAt(path).GetComponent<Animation>()->IsPlaying("GUI_Item_SuccesfulBuy");
    }
    void Open() {
        TapAt(kControl);
        Advance(0.1);
    }
    // Scores fall from 100 by one each, so the order of adding is the order of places. Even ones
    // have a nickname and odd ones have none: with 3 rivals, only the second appears under its
    // public name.
    void AddRivals(int count) {
        for (int i = 0; i < count; ++i)
            AddRival("RIVAL" + std::to_string(100 + i), 100 - i,
                     i % 2 == 0 ? R"({"plNick":"Nick)" + std::to_string(i) + R"("})" : "");
    }
};

TEST_F(LeaderboardTest, TheMenuControlOpensTheWindowWhichLoadsTheOwnLineAndTheTopTen) {
    AddRivals(3);
    BootOnline();
    EXPECT_FALSE(Visible(kWindow)) << "hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 1.0f));
    // The rivals hold 100, 99 and 98, so 12 gives place 4.
    services().PostScore(12);
    services().UpdateNick(nullptr, "Ace");
    Advance(0.1);

    // Both answers are held so that the window can be checked before the first and between the
    // two.
    backend->Script("fetchAccountScore", Answer::Later);
    backend->Script("fetchTopScores", Answer::Later);
    TapAt(kControl);
    Frame();
    EXPECT_TRUE(Visible(kWindow));
    EXPECT_TRUE(Visible(kLoading)) << "while the data is on its way";
    LogCapture log;
    // Releases the own score only; the top page needs the second call further down.
    backend->AnswerHeld();
    Frame();
    EXPECT_TRUE(log.Contains("Place : 4 Score: 12"));
    EXPECT_TRUE(log.Contains("Name You Place: 4 Score 12 CurPlace 3"));
    EXPECT_EQ(TextAt(std::string(kOwn) + "/nameTmp"), "You") << "whatever the nickname";
    EXPECT_EQ(TextAt(std::string(kOwn) + "/scoreTmp"), "12");
    EXPECT_EQ(TextAt(std::string(kOwn) + "/placeTmp"), "4");
    EXPECT_EQ(Badges(kOwn), (std::vector<int>{3}));
    EXPECT_TRUE(Visible(kLoading)) << "until the top page is in";
    backend->AnswerHeld();
    Advance(0.1);
    EXPECT_FALSE(Visible(kLoading));
    EXPECT_EQ(TextAt(Line(0) + "/nameTmp"), "Nick0");
    EXPECT_EQ(TextAt(Line(1) + "/nameTmp"), ScriptedServer::Alias(2)) << "no nickname: the public name";
    EXPECT_EQ(TextAt(Line(3) + "/nameTmp"), "Ace");
    EXPECT_EQ(TextAt(Line(0) + "/scoreTmp"), "100");
    EXPECT_EQ(TextAt(Line(3) + "/scoreTmp"), "12");
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(Visible(Line(j))) << j;
    for (int j = 4; j < 10; ++j) EXPECT_FALSE(Visible(Line(j))) << j;

    // Closing only hides; each opening asks again.
    TapAt(std::string(kWindow) + "/window/closeBtn");
    EXPECT_FALSE(Visible(kWindow));
    // The script still says to hold the answers, so it is set back before the window opens again.
    backend->Script("fetchAccountScore", Answer::Now);
    backend->Script("fetchTopScores", Answer::Now);
    Open();
    EXPECT_TRUE(Visible(kWindow));
    // Two after two openings: the earlier result is not reused.
    EXPECT_EQ(backend->CallCount("fetchAccountScore"), 2);
    EXPECT_EQ(backend->CallCount("fetchTopScores"), 2);
}

TEST_F(LeaderboardTest, APlaceShowsItsBadgeAndFromPlaceFourItsNumber) {
    BootOnline();
    struct Case {
        int place;
        int badge;
        const char* number;
    };
    // The badge is the place less one, kept between 0 and 3: place 2 gives 1, place 1000 gives 3,
    // and 0 or -5 gives 0. The number is written only from 4 on, where the places share the last
    // badge.
    const Case cases[] = {
        {1, 0, ""}, {2, 1, ""}, {3, 2, ""}, {4, 3, "4"}, {0, 0, ""}, {-5, 0, ""}, {9, 3, "9"}, {1000, 3, "1000"},
    };
    Leaderboard_Line& line = LineAt(Line(0));
    // The window hides itself at the start, so it is shown by hand before its lines are looked at.
    NodeAt(kWindow).SetActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // The same line is used for all cases, so each one also has to remove the badge and the
        // number of the case before.
        line.Activate(c.place, "Name", "7", 0.0f);
        EXPECT_EQ(Badges(Line(0)), (std::vector<int>{c.badge}));
        EXPECT_EQ(TextAt(Line(0) + "/placeTmp"), c.number);
        EXPECT_EQ(TextAt(Line(0) + "/nameTmp"), "Name");
        EXPECT_EQ(TextAt(Line(0) + "/scoreTmp"), "7");
    }
}

TEST_F(LeaderboardTest, WithoutAnEntryTheOwnLineShowsADashAndNoBadge) {
    AddRivals(2);
    // This account has posted no score, so the server has no place to give for it.
    BootOnline();
    Open();
    EXPECT_EQ(TextAt(std::string(kOwn) + "/nameTmp"), "You");
    EXPECT_EQ(TextAt(std::string(kOwn) + "/placeTmp"), "-");
    EXPECT_EQ(TextAt(std::string(kOwn) + "/scoreTmp"), "-");
    EXPECT_TRUE(Badges(kOwn).empty());
    EXPECT_FALSE(Visible(kLoading)) << "the top page still comes";
    EXPECT_TRUE(Visible(Line(1)));
}

TEST_F(LeaderboardTest, TheTopLinesLightUpOneTenthOfASecondApartAndExtraRowsAreIgnored) {
    BootOnline();
    NodeAt(kWindow).SetActive(true);
    // Two rows more than the window has lines.
    std::vector<Game_Services::PlayerInfo> rows(12);
    for (int j = 0; j < 12; ++j) {
        rows[static_cast<size_t>(j)].rank = j + 1;
        rows[static_cast<size_t>(j)].plID = "Row" + std::to_string(j);
        rows[static_cast<size_t>(j)].kill = 50 - j;
    }
    Leaderboard::init->LoadData(rows);
    auto lit = [&] {
        std::vector<int> on;
        for (int j = 0; j < 10; ++j)
            if (Lit(Line(j))) on.push_back(j);
        return on;
    };
    // The checks fall halfway between the steps: at 0.05, 0.15 and 0.25 seconds, the lines due at
    // 0, 0.1 and 0.2 have started.
    Advance(0.05);
    EXPECT_EQ(lit(), (std::vector<int>{0}));
    Advance(0.1);
    EXPECT_EQ(lit(), (std::vector<int>{0, 1}));
    Advance(0.1);
    EXPECT_EQ(lit(), (std::vector<int>{0, 1, 2}));
    // Only three lines are lit by now, yet all ten are visible and filled: the delay concerns the
    // animation and not the data.
    for (int j = 0; j < 10; ++j) {
        EXPECT_TRUE(Visible(Line(j)));
        EXPECT_EQ(TextAt(Line(j) + "/nameTmp"), "Row" + std::to_string(j));
    }
    EXPECT_EQ(TextAt(Line(9) + "/placeTmp"), "10");
}

TEST_F(LeaderboardTest, ATopPageThatCannotBeFetchedLeavesTheLinesHiddenAndTheIndicatorShowing) {
    AddRivals(3);
    BootOnline();
    backend->Script("fetchTopScores", Answer::Fail);
    Open();
    // A full second leaves time for a late change; only a page that arrives takes the indicator
    // away.
    Advance(1.0);
    EXPECT_TRUE(Visible(kLoading));
    for (int j = 0; j < 10; ++j) EXPECT_FALSE(Visible(Line(j))) << j;
}

TEST_F(LeaderboardTest, OfflineTheControlOpensNothing) {
    backend->ready = false;
    BootOnline();
    std::string error;
    // A disabled control may refuse the tap. The message in `error` is not examined, since only
    // the window staying closed matters.
    Tap(NodeAt(kControl), error);
    Frame();
    EXPECT_FALSE(Visible(kWindow));
}

}  // namespace
}  // namespace sky::test
