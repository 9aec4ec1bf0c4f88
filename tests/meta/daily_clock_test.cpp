// The calendar's date: the server clock's reply read strictly, the device
// clock's day of the year, the decision on the pair (year, day), and the
// payout table.
#include <gtest/gtest.h>

#include "meta/daily_reward.h"
#include "platform/device.h"

namespace sky {
namespace {

// Checks the plain functions behind the daily calendar with tables of cases, without starting a
// game. A date comes from the server's text or, through the device clock, from the calendar day,
// and both give the same pair of year and day of the year. That pair is compared with the last
// stored one to decide whether a day is new, and a separate lookup turns a cell index into its
// payout. The device clock is shared by the process, so the test that sets it also releases it.
TEST(DailyClock, IntParseFastReadsDigitsCharacterByCharacter) {
    EXPECT_EQ(IntParseFast(""), 0);
    EXPECT_EQ(IntParseFast("0"), 0);
    EXPECT_EQ(IntParseFast("2026"), 2026);
    // A leading zero does not switch to octal; the digits are read as decimal.
    EXPECT_EQ(IntParseFast("0359"), 359);
}

TEST(DailyClock, OnlyAReplyOfFourFieldsWithThreeDigitFieldsIsADate) {
    struct Case {
        const char* body;
        std::optional<RewardDate> date;
    };
    // The first three fields must be digits throughout, though only the year and the day end up in
    // the result. The fourth may be empty, but its colon must be there to make four fields. The
    // eleven-digit year is past 2147483647, the largest 32-bit int, and has to be refused, not
    // wrapped into some other year.
    const Case cases[] = {
        {"2026:359:20261225:064512", RewardDate{2026, 359}},
        {"2027:1:20270101:000000", RewardDate{2027, 1}},
        {"2026:359:20261225:", RewardDate{2026, 359}},  // the time part is not read
        {"2026:359:20261225", std::nullopt},            // three fields
        {"2026:359:20261225:064512:1", std::nullopt},   // five fields
        {"", std::nullopt},                             // a failed request's empty body
        {"20a6:359:20261225:064512", std::nullopt},
        {"2026:3x9:20261225:064512", std::nullopt},
        {"2026:359:2026-12-25:064512", std::nullopt},
        {"-2026:359:20261225:064512", std::nullopt},
        {" 2026:359:20261225:064512", std::nullopt},
        {"2026::20261225:064512", std::nullopt},
        {"2026:0:20261225:064512", std::nullopt},    // no day 0
        {"2026:367:20261225:064512", std::nullopt},  // past the longest year
        {"0:359:20261225:064512", std::nullopt},
        {"99999999999:359:20261225:064512", std::nullopt},
        {"<html>error</html>", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseClockReply(c.body), c.date) << c.body;
}

TEST(DailyClock, TheDeviceClockGivesTheDayOfTheYear) {
    struct Case {
        DateTime now;
        RewardDate date;
    };
    // Worked out by hand: 3 February is 31 + 3 = 34, and 2 March is 31 + 28 + 2 = 61, or 62 when
    // February has 29 days.
    const Case cases[] = {
        {{2026, 1, 1}, {2026, 1}},     {{2026, 2, 3}, {2026, 34}},
        {{2026, 3, 2}, {2026, 61}},    {{2024, 3, 2}, {2024, 62}},  // a leap year
        {{2026, 12, 31}, {2026, 365}}, {{2024, 12, 31}, {2024, 366}},
    };
    for (const Case& c : cases) {
        Device::SetClock(c.now);
        EXPECT_EQ(DeviceRewardDate(), c.date) << c.now.year << "-" << c.now.month << "-" << c.now.day;
    }
    // Lifts the fixed date, or later tests in this process would go on living on the last day of
    // 2024.
    Device::SetClock(std::nullopt);
}

TEST(DailyClock, ADayIsNewOnlyWhenTheDatePairIsLater) {
    struct Case {
        RewardDate now;
        int lastYear, lastDay;
        bool isNew;
    };
    // The year decides first and the day counts only within the same year: day 1 of 2027 is later
    // than day 365 of 2026 although 1 is smaller. A stored 0 and 0 lies before every real date, so
    // a new player always has a new day.
    const Case cases[] = {
        {{2026, 1}, 0, 0, true},                                           // the first launch
        {{2026, 200}, 2026, 199, true},  {{2026, 200}, 2026, 200, false},  // the same day
        {{2026, 199}, 2026, 200, false},                                   // a clock set back a day
        {{2027, 1}, 2026, 365, true},                                      // New Year
        {{2026, 365}, 2027, 1, false},                                     // back over New Year
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewRewardDay(c.now, c.lastYear, c.lastDay), c.isNew)
            << c.now.year << ":" << c.now.day << " after " << c.lastYear << ":" << c.lastDay;
}

TEST(DailyClock, TheTwentyEightDaysPayTheirTableAndLaterCellsNothing) {
    using Kind = DayPayout::Kind;
    // Each row of seven days repeats the one before it with doubled amounts: day 3 pays 3 gold,
    // day 10 pays 6, day 17 pays 12 and day 24 pays 24. The third value differs from 0 in Box
    // entries alone.
    const DayPayout table[28] = {
        {Kind::Money, 500, 0},  {Kind::Money, 2000, 0}, {Kind::Gold, 3, 0},      {Kind::Gold, 10, 0},
        {Kind::Box, 3, 0},      {Kind::Box, 2, 1},      {Kind::Box, 1, 2},       {Kind::Money, 1000, 0},
        {Kind::Money, 4000, 0}, {Kind::Gold, 6, 0},     {Kind::Gold, 20, 0},     {Kind::Box, 6, 0},
        {Kind::Box, 4, 1},      {Kind::Box, 2, 2},      {Kind::Money, 2000, 0},  {Kind::Money, 8000, 0},
        {Kind::Gold, 12, 0},    {Kind::Gold, 40, 0},    {Kind::Box, 12, 0},      {Kind::Box, 8, 1},
        {Kind::Box, 4, 2},      {Kind::Money, 4000, 0}, {Kind::Money, 16000, 0}, {Kind::Gold, 24, 0},
        {Kind::Gold, 80, 0},    {Kind::Box, 24, 0},     {Kind::Box, 16, 1},      {Kind::Box, 8, 2},
    };
    // The index starts at 0, so day 1 is index 0 and day 28 is index 27; the two checks below lie
    // just outside either end and must pay nothing.
    for (int i = 0; i < 28; ++i) EXPECT_EQ(PayoutOfDay(i), table[i]) << "day " << i + 1;
    EXPECT_EQ(PayoutOfDay(28).kind, Kind::None);
    EXPECT_EQ(PayoutOfDay(-1).kind, Kind::None);
}

}  // namespace
}  // namespace sky
