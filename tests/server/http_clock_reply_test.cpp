// The clock endpoint's four fields for times around the edges of a year.
#include <gtest/gtest.h>

#include "server/backend_api.h"

namespace sky::server {
namespace {

struct ClockCase {
    std::int64_t nowSec;
    const char* reply;
};

TEST(ClockReply, GivesYearDayOfYearDateAndTimeInUtc) {
    const ClockCase cases[] = {
        {0, "1970:1:19700101:000000"},
        {1798181112, "2026:359:20261225:064512"},  // 2026-12-25 06:45:12
        {1767225600, "2026:1:20260101:000000"},    // 1 January
        {1798761599, "2026:365:20261231:235959"},  // 31 December of a common year
        {1709164800, "2024:60:20240229:000000"},   // 29 February
        {1709251200, "2024:61:20240301:000000"},   // 1 March after it
        {1735689599, "2024:366:20241231:235959"},  // 31 December of a leap year
        {951782400, "2000:60:20000229:000000"},    // a leap year divisible by 400
        {4107542400, "2100:60:21000301:000000"},   // 2100 is not a leap year
        {-1, "1969:365:19691231:235959"},
    };
    for (const ClockCase& c : cases) EXPECT_EQ(ClockReply(c.nowSec), c.reply) << c.nowSec;
}

TEST(ClockReply, NoTwoDaysOfAYearShareADayNumber) {
    const std::int64_t firstOf2024 = 1704067200;
    for (int day = 0; day < 366; ++day) {
        const std::string reply = ClockReply(firstOf2024 + day * 86400LL + 43200);
        EXPECT_EQ(reply.substr(0, reply.find(':', 5)), "2024:" + std::to_string(day + 1));
    }
}

}  // namespace
}  // namespace sky::server
