// The analytics intake: a start event is checked field by field, stored
// once per request on each database, and limited per client address; the
// route through the real server stores it and refuses what the common
// rules refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/api_fixture.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

using server::ApiResult;
using server::StartEventRow;

// Checks the start event intake at two depths. AnalyticsTest calls RecordStart() on a BackendApi
// in the same process with a stepped clock, which makes stored times and retry delays exact.
// AnalyticsRoute posts over HTTP to a server process running on the real clock, so it covers the
// answers to a wrong method, broken JSON and an oversized body. Both start from GoodEvent() and
// read the rows back by installation, so each count of rows also shows that refused events left
// none behind.
const std::string kInstallation(64, 'a');

// Returns a new object on each call, so a test can spoil one field and the rest stay good.
Json GoodEvent(const std::string& installation = kInstallation) {
    return Json{{"appId", "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c"},
                {"version", "1.4.2"},
                {"installation", installation},
                {"language", "en"}};
}

// Adds nothing to the fixture; a type of its own gives these tests their own suite to instantiate.
class AnalyticsTest : public ApiFixture {};

TEST_P(AnalyticsTest, EachGoodStartIsStoredOnceAsItCame) {
    Json upper = GoodEvent();
    // An appId is accepted in capitals and stored in lowercase, while an installation in capitals
    // is refused with 400 further down.
    upper["appId"] = "3F2B8C1E-7A4D-4E9B-B2C6-0D1E5F6A7B8C";
    upper["language"] = "ja";
    const ApiResult first = api->RecordStart(Anonymous(), GoodEvent());
    EXPECT_EQ(first.status, 201) << first.body.dump();
    EXPECT_EQ(first.body, Json({{"stored", true}}));
    // The step tells the two rows apart by time and shows that receivedAtSec comes from the
    // server's clock, since the event carries no time.
    nowSec += 5;
    const ApiResult second = api->RecordStart(Anonymous(), upper);
    EXPECT_EQ(second.status, 201) << second.body.dump();

    const std::vector<StartEventRow> rows = database->Connect()->StartEventsOf(kInstallation);
    // An assertion, not an expectation: the lines below index rows[0] and rows[1].
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].appId, "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c");
    EXPECT_EQ(rows[0].version, "1.4.2");
    EXPECT_EQ(rows[0].installation, kInstallation);
    EXPECT_EQ(rows[0].language, "en");
    EXPECT_EQ(rows[0].receivedAtSec, kStartSec);
    EXPECT_EQ(rows[1].appId, "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c") << "kept in lowercase";
    EXPECT_EQ(rows[1].language, "ja");
    EXPECT_EQ(rows[1].receivedAtSec, kStartSec + 5);
    EXPECT_TRUE(database->Connect()->StartEventsOf(std::string(64, 'b')).empty());

    Open();  // what was stored survives a restart
    // Open() replaced the database object, so the rows have to be read through a connection from
    // the new one.
    EXPECT_EQ(database->Connect()->StartEventsOf(kInstallation).size(), 2u);
}

struct BadField {
    const char* field;  // the field the error names
    Json value;         // null: the field is left out
};

// Each case spoils one field of an otherwise good event, so the field named in the error can only
// be the one changed.
TEST_P(AnalyticsTest, EachBadFieldIsRefusedWith400NamingItAndNothingIsStored) {
    // The appId with a dash out of place still has 36 characters, so a check of length alone would
    // let it through. The installation cases sit on both sides of 64 characters, 63 and 65, then
    // break the alphabet with a capital and with a z.
    const std::vector<BadField> cases{
        {"appId", nullptr},
        {"appId", 42},
        {"appId", "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8"},    // 35 characters
        {"appId", "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c0"},  // 37
        {"appId", "3f2b8c1e7a4d-4e9b-b2c6-0d1e5f6a7b8c0"},   // a dash out of place
        {"appId", "3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8g"},   // not hexadecimal
        {"version", nullptr},
        {"version", ""},
        {"version", std::string(33, '1')},
        {"version", "1.4 beta"},
        {"version", "1.4\n"},
        {"version", Json::array({1, 4})},
        {"installation", nullptr},
        {"installation", std::string(63, 'a')},
        {"installation", std::string(65, 'a')},
        {"installation", std::string(64, 'A')},
        {"installation", std::string(63, 'a') + "z"},
        {"language", nullptr},
        {"language", "de"},
        {"language", "EN"},
        {"language", ""},
        {"language", true},
        {"body", "a field of its own"},  // an unknown member
    };
    for (const BadField& c : cases) {
        Json body = GoodEvent();
        // The error for an unknown member names the body, not the member, so this case adds a
        // member called "name".
        if (std::string(c.field) == "body") {
            body["name"] = c.value;
        } else if (c.value.is_null()) {
            body.erase(c.field);
        } else {
            body[c.field] = c.value;
        }
        const ApiResult result = api->RecordStart(Anonymous(), body);
        EXPECT_EQ(result.status, 400) << c.field << " " << c.value.dump();
        // The colon belongs to the match: the error must start with the whole field name, not just
        // with its first letters.
        EXPECT_TRUE(result.body["error"].get<std::string>().starts_with(std::string(c.field) + ":"))
            << c.field << " " << c.value.dump() << ": " << result.body.dump();
    }
    EXPECT_EQ(api->RecordStart(Anonymous(), Json::array()).status, 400);
    EXPECT_TRUE(database->Connect()->StartEventsOf(kInstallation).empty());
}

TEST_P(AnalyticsTest, StartsAreLimitedPerAddressForAMinute) {
    // The limit has to be set before Open(), which hands the settings to MakeShared().
    settings.startsPerMinutePerAddress = 3;
    Open();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(api->RecordStart(Anonymous("10.0.0.1"), GoodEvent()).status, 201) << i;
    nowSec += 10;
    const ApiResult refused = api->RecordStart(Anonymous("10.0.0.1"), GoodEvent());
    EXPECT_EQ(refused.status, 429);
    // The window opens with the first request, at kStartSec, so 10 seconds later 60 - 10 = 50
    // remain. Windows cut at whole clock minutes would leave 10 here, since kStartSec lies 40
    // seconds into its minute.
    EXPECT_EQ(refused.retryAfterSec, 50);
    EXPECT_EQ(api->RecordStart(Anonymous("10.0.0.2"), GoodEvent()).status, 201) << "another address";
    // Three from the first address and one from the second; all four share one installation.
    EXPECT_EQ(database->Connect()->StartEventsOf(kInstallation).size(), 4u) << "the refused one is not stored";
    // Now 10 + 50 = 60 seconds after the first request, exactly what retryAfterSec promised.
    nowSec += 50;
    EXPECT_EQ(api->RecordStart(Anonymous("10.0.0.1"), GoodEvent()).status, 201) << "the next minute";
    // A bad event is refused before it is counted.
    settings.startsPerMinutePerAddress = 1;
    Open();
    Json bad = GoodEvent();
    bad["language"] = "de";
    // With a limit of one, the good event after this would get 429 if the bad one had used up the
    // budget.
    EXPECT_EQ(api->RecordStart(Anonymous("10.0.0.3"), bad).status, 400);
    EXPECT_EQ(api->RecordStart(Anonymous("10.0.0.3"), GoodEvent()).status, 201);
}

INSTANTIATE_TEST_SUITE_P(Databases, AnalyticsTest, ::testing::ValuesIn(TestDatabases()), DatabaseName);

class AnalyticsRoute : public ::testing::TestWithParam<ServerDatabase> {
protected:
    void SetUp() override { SKIP_WITHOUT_SERVER_DATABASE(GetParam()); }
};

// The limit of 2 is spread over the whole test: the first post and the `second` one use it up, and
// `limited` gets 429. The 405, 400 and 413 in between must cost nothing, or `second` would be
// refused.
TEST_P(AnalyticsRoute, AStartPostedWithoutAnAccountIsStoredAndTheCommonRulesHold) {
    ServerProcess server(GetParam(), {"--analytics-limit", "2", "--no-access-log"});
    ASSERT_TRUE(server.Listening()) << server.FirstLine() << server.Err();
    const std::string installation = kInstallation;  // a fresh database of its own
    const auto posted = Fetch(server.Port(), "POST", "/api/v1/analytics/starts", GoodEvent(installation).dump());
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201) << posted->body;
    EXPECT_EQ(posted->JsonBody(), Json({{"stored", true}}));

    const auto wrongMethod = Fetch(server.Port(), "GET", "/api/v1/analytics/starts");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
    EXPECT_EQ(wrongMethod->Header("allow"), "POST");
    const auto notJson = Fetch(server.Port(), "POST", "/api/v1/analytics/starts", "{\"appId\": ");
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->status, 400);
    Json large = GoodEvent(installation);
    // 17 * 1024 = 17408 characters also break the version rule, so 413 instead of 400 shows that
    // size is judged before the fields are.
    large["version"] = std::string(17 * 1024, '1');
    const auto tooLarge = Fetch(server.Port(), "POST", "/api/v1/analytics/starts", large.dump());
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);

    const auto second = Fetch(server.Port(), "POST", "/api/v1/analytics/starts", GoodEvent(installation).dump());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 201) << second->body;
    const auto limited = Fetch(server.Port(), "POST", "/api/v1/analytics/starts", GoodEvent(installation).dump());
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    // The server runs on the real clock here, so only the header's presence is checked, not its
    // seconds.
    EXPECT_FALSE(limited->Header("retry-after").empty());

    // The server has to be gone before the test opens the same database itself.
    EXPECT_EQ(server.Terminate(), 0);
    auto database = GetParam() == ServerDatabase::Sqlite ? server::OpenSqlite(server.Database())
                                                         : server::OpenPostgres(server.Database());
    // Exactly the two posts answered with 201.
    EXPECT_EQ(database->Connect()->StartEventsOf(installation).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Databases, AnalyticsRoute, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

}  // namespace
}  // namespace sky::test
