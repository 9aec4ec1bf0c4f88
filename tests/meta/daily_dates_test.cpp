// Dates through the device clock of the real game (`--clock`, offline): the
// calendar opens, and today's cell is collected when there is one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Every Launch of a test starts new game processes on the same data directory, so the saved record
// carries over from one date to the next, while each test begins with an empty directory of its
// own.
class DailyDates : public ::testing::Test {
protected:
    TempDir data;

    // Boots on `date`, opens the calendar and collects today's cell if there
    // is one; answers the cell that was today's (-1: none) and the saved
    // game record.
    std::pair<int, Json> Launch(const std::string& date) {
        const std::string script =
            "wait 6\n"
            "call DailyReward.ActivateWin true\n"
            "frames 2\n"
            "call DailyReward.GrantedCell\n";
        // The first run quits without tapping and only learns the cell. The -2 stands for a
        // missing answer, so it can't pass for the -1 that means no grant.
        ProgramResult first = Run(date, script + "quit\n");
        EXPECT_EQ(first.exitCode, 0) << first.err;
        const int cell = Answer(first, 0).value("result", -2);
        if (cell >= 0) {
            // Cells count from 0 and their nodes from 1, so cell 0 is tapped as Day1. The run
            // repeats the whole script, which makes the granted cell answer 0 and the records
            // answer 1.
            const std::string tap =
                "tap Canvas/rewardPanel/rewWin/cells/Day" + std::to_string(cell + 1) + "/myBtn\nwait 3\n";
            ProgramResult second = Run(date, script + tap + "records\nquit\n");
            EXPECT_EQ(second.exitCode, 0) << second.err;
            return {cell, Answer(second, 1).value("gameData", Json::object())};
        }
        ProgramResult records = Run(date, "wait 6\nrecords\nquit\n");
        return {cell, Answer(records, 0).value("gameData", Json::object())};
    }

private:
    ProgramResult Run(const std::string& date, const std::string& script) {
        return RunProgram(
            SKYTURRET_GAME_BINARY,
            {"--headless", "--data-dir", data.path().string(), "--lang", "en", "--device-id", "dailydates0001",
             "--content", SKYTURRET_TEST_CONTENT_DIR, "--server", "none", "--clock", date, "--script", "-"},
            script);
    }
    // Only lines that start with '{' count as answers. When there are too few, the check fails
    // without ending the test and an empty object keeps the callers' defaults working.
    static Json Answer(const ProgramResult& result, size_t index) {
        std::vector<Json> answers;
        for (const auto& line : result.OutLines())
            if (!line.empty() && line[0] == '{') answers.push_back(Json::parse(line));
        EXPECT_GT(answers.size(), index) << result.out;
        return answers.size() > index ? answers[index] : Json::object();
    }
};

// 2026 is no leap year, so its last day is 365. New Year's Day has the smaller number 1 and must
// still grant, while going back to day 365 of the earlier year must leave the record as it was.
TEST_F(DailyDates, NewYearsDayGrantsAfterNewYearsEveAndAClockSetBackGrantsNothing) {
    auto [eve, eveRecord] = Launch("2026-12-31");
    EXPECT_EQ(eve, 0);
    EXPECT_EQ(eveRecord["lastYear"], 2026);
    EXPECT_EQ(eveRecord["lastDay"], 365);
    auto [newYear, newYearRecord] = Launch("2027-01-01");
    EXPECT_EQ(newYear, 1);
    EXPECT_EQ(newYearRecord["lastYear"], 2027);
    EXPECT_EQ(newYearRecord["lastDay"], 1);
    EXPECT_EQ(newYearRecord["daysPlay"], 2);
    auto [back, backRecord] = Launch("2026-12-31");
    EXPECT_EQ(back, -1);
    EXPECT_EQ(backRecord["daysPlay"], 2);
    EXPECT_EQ(backRecord["lastDay"], 1);
}

// Days are numbered within the year: 31 + 3 = 34 and 31 + 28 + 2 = 61.
TEST_F(DailyDates, TheThirdOfFebruaryAndTheSecondOfMarchAreTwoDays) {
    auto [february, februaryRecord] = Launch("2026-02-03");
    EXPECT_EQ(february, 0);
    EXPECT_EQ(februaryRecord["lastDay"], 34);
    auto [march, marchRecord] = Launch("2026-03-02");
    EXPECT_EQ(march, 1);
    EXPECT_EQ(marchRecord["lastDay"], 61);
}

}  // namespace
}  // namespace sky::test
