// The clock endpoint's reply. The game reads the first three fields as bare
// decimal digits and compares the day number with the one it saved, so the
// day must be the day of the year (no two days of one year share it) and no
// field may hold a ":" of its own.
#include <fmt/format.h>

#include "server/backend_api.h"

namespace sky::server {

namespace {

struct CivilDate {
    std::int64_t year;
    int month;  // 1..12
    int day;    // 1..31
};

// Days since 1970-01-01 to the proleptic Gregorian date (exact for every
// int64 second count's day, negative ones included).
CivilDate DateOfDay(std::int64_t days) {
    days += 719468;  // days from 0000-03-01 to 1970-01-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;  // [0, 146096]
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
    const std::int64_t dayOfYearFromMarch = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYearFromMarch + 2) / 153;  // [0, 11]
    const int day = static_cast<int>(dayOfYearFromMarch - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DayOfYear(const CivilDate& date) {
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int leapDay = date.month > 2 && IsLeapYear(date.year) ? 1 : 0;
    return kDaysBeforeMonth[date.month - 1] + date.day + leapDay;
}

}  // namespace

std::string ClockReply(std::int64_t nowSec) {
    constexpr std::int64_t kSecPerDay = 86400;
    std::int64_t days = nowSec / kSecPerDay;
    std::int64_t secOfDay = nowSec % kSecPerDay;
    if (secOfDay < 0) {
        secOfDay += kSecPerDay;
        --days;
    }
    const CivilDate date = DateOfDay(days);
    const int hour = static_cast<int>(secOfDay / 3600);
    const int minute = static_cast<int>(secOfDay / 60 % 60);
    const int second = static_cast<int>(secOfDay % 60);
    return fmt::format("{}:{}:{:04}{:02}{:02}:{:02}{:02}{:02}", date.year, DayOfYear(date), date.year, date.month,
                       date.day, hour, minute, second);
}

}  // namespace sky::server
