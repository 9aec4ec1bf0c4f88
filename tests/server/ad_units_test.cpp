// The ad units: what a unit answers for a fill rate and a failure script,
// which creatives the fills show, and the route through the real server
// with the command line that sets both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/house_ads.h"
#include "tests/server/api_fixture.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

using server::AdAnswer;
using server::AdKind;
using server::AdService;
using server::AdSettings;

// Checks the ads from the bare service up to the running server. The service is asked directly and
// its outcomes are written as strings of letters, which makes a unit's sequence easy to compare.
// The route tests start a server process with the ad options on its command line and expect the
// same sequences as status codes and JSON bodies. The impression tests call the API object on each
// test database, and a last one posts through the real server and reads the stored row back. A
// unit's answers depend on how often it was asked before, so the tests mostly take a new service
// or server per case.
constexpr const char* kUnit = "0123456789abcdef";

// The answers of `count` requests of one unit as letters: 'F' failed, 'N'
// no fill, 'A' an ad.
std::string Answers(AdService& service, int count, const std::string& unit = kUnit, AdKind kind = AdKind::Rewarded) {
    // Each request moves the unit on by one, so a second call on the same service continues the
    // sequence where the first one stopped.
    std::string letters;
    for (int i = 0; i < count; ++i) {
        const AdAnswer answer = service.Request(unit, kind);
        switch (answer.outcome) {
            case AdAnswer::Outcome::Failed: letters += 'F'; break;
            case AdAnswer::Outcome::NoFill: letters += 'N'; break;
            // A fill without a creative becomes a question mark. No expected string contains one,
            // so the comparison fails without the pointer being followed.
            case AdAnswer::Outcome::Fill: letters += answer.ad ? 'A' : '?'; break;
        }
    }
    return letters;
}

// The settings are written in the order fill rate, number of first failures, script.
struct SequenceCase {
    const char* what;
    AdSettings settings;
    std::string expected;
};

TEST(AdService, AUnitAnswersItsFailuresItsScriptThenItsFillRate) {
    // Failures come first, then the script, then the rate. With rate 0, two failures and the
    // script AFN, requests 1 and 2 give FF, 3 to 5 give AFN, and the rest N, hence FFAFNNNN; the A
    // in it shows that a script fills even at rate 0. At a quarter, the first request of every
    // four fills.
    const std::vector<SequenceCase> cases{
        {"every request fills by default", {}, "AAAAAAAA"},
        {"fill rate 0 never fills", {0.0, 0, ""}, "NNNNNNNN"},
        {"fill rate 1 always fills", {1.0, 0, ""}, "AAAAAAAA"},
        {"half the requests fill, the first among them", {0.5, 0, ""}, "ANANANAN"},
        {"a quarter fills", {0.25, 0, ""}, "ANNNANNN"},
        {"three failures, then ads", {1.0, 3, ""}, "FFFAAAAA"},
        {"seven failures and more", {1.0, 8, ""}, "FFFFFFFFA"},
        {"a script after the failures, then the rate", {0.0, 2, "AFN"}, "FFAFNNNN"},
        {"a failure after a fill, for the retry that follows a success", {1.0, 0, "FFFAF"}, "FFFAFAAA"},
    };
    for (const SequenceCase& c : cases) {
        // A new service per case starts the unit's count at nothing; the length of the expected
        // string sets how many requests are made.
        AdService service(c.settings);
        EXPECT_EQ(Answers(service, static_cast<int>(c.expected.size())), c.expected) << c.what;
    }
}

TEST(AdService, UnitsAreCountedApartAndAUnitIdIgnoresLetterCase) {
    // Two failures, then ads. The three spellings below use up one shared count, so the third
    // request is already an ad; counted apart, it would be a first request and fail.
    AdService service({1.0, 2, ""});
    EXPECT_EQ(Answers(service, 1, "00000000000000AB"), "F");
    EXPECT_EQ(Answers(service, 1, "00000000000000ab"), "F") << "the same unit in lowercase";
    EXPECT_EQ(Answers(service, 1, "00000000000000Ab"), "A");
    EXPECT_EQ(Answers(service, 3, "1111111111111111"), "FFA") << "another unit has failures of its own";
}

TEST(AdService, PastItsTableOfUnitsANewUnitIsServedByTheFillRateAlone) {
    // One failure per unit tells a counted unit from an uncounted one: the first answer of a
    // counted unit is F.
    AdService service({1.0, 1, ""});
    char id[17];
    for (std::size_t i = 0; i < AdService::kMaxUnits; ++i) {
        // Sixteen hexadecimal digits, padded with zeros, give each index an id of its own; the
        // seventeenth place of the buffer is for the closing zero.
        std::snprintf(id, sizeof id, "%016zx", i);
        ASSERT_EQ(Answers(service, 1, id), "F") << id;
    }
    // The table is full, so this unit gets no count and no first failure; the rate of 1 fills both
    // requests.
    EXPECT_EQ(Answers(service, 2, "ffffffffffffffff"), "AA");
    // This unit spent its failure in the loop. Had its entry been given up and begun anew, the
    // answer would be F.
    EXPECT_EQ(Answers(service, 1, "0000000000000000"), "A") << "a counted unit keeps its place";
}

TEST(AdService, FillsCycleThroughTheCreativesOfTheAskedKind) {
    // The default settings fill every request, which is what allows the ad pointer to be followed
    // below without a check.
    AdService service({});
    std::vector<std::string> interstitials;
    for (int i = 0; i < 6; ++i) interstitials.emplace_back(service.Request(kUnit, AdKind::Interstitial).ad->id);
    // Five creatives of this kind, so the sixth request is back at the first.
    EXPECT_EQ(interstitials, (std::vector<std::string>{"map_0", "map_1", "map_2", "map_3", "map_4", "map_0"}));
    std::vector<std::string> rewarded;
    for (int i = 0; i < 3; ++i) rewarded.emplace_back(service.Request(kUnit, AdKind::Rewarded).ad->id);
    EXPECT_EQ(rewarded, (std::vector<std::string>{"aero_0", "aero_1", "aero_0"}));
}

TEST(HouseAds, EveryCreativeShowsAPictureAndATitleTheGameHas) {
    const std::filesystem::path content = SKYTURRET_TEST_CONTENT_DIR;
    for (const server::HouseAd& ad : server::HouseAds()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(content / std::string(ad.picture))) << ad.picture;
        EXPECT_GT(ad.durationSec, 0) << ad.id;
        for (const char* language : {"ru", "en", "po", "es", "zh", "ja"}) {
            std::ifstream table(content / "Localization" / language / "Default.txt");
            std::stringstream text;
            // A table that cannot be opened leaves the text empty, so the search below fails and
            // names the key and the language.
            text << table.rdbuf();
            // The line break in front ties the match to the start of a line, and the closing quote
            // keeps a longer key with the same beginning from counting.
            EXPECT_NE(text.str().find("\n\"" + std::string(ad.titleKey) + "\" = "), std::string::npos)
                << ad.titleKey << " in " << language;
        }
    }
}

TEST(AdScripts, OnlyTheThreeLettersWithinTheirLengthAreAScript) {
    EXPECT_TRUE(server::ValidAdScript(""));
    EXPECT_TRUE(server::ValidAdScript("FNAFFA"));
    // The longest length allowed is itself valid; one letter more is refused.
    EXPECT_TRUE(server::ValidAdScript(std::string(AdService::kMaxScript, 'F')));
    EXPECT_FALSE(server::ValidAdScript(std::string(AdService::kMaxScript + 1, 'F')));
    EXPECT_FALSE(server::ValidAdScript("fna"));
    EXPECT_FALSE(server::ValidAdScript("F N"));
}

// The route through the real server.
struct RouteCase {
    const char* what;
    std::vector<std::string> args;  // the server's ad options
    std::string method;
    std::string target;
    // Also sets how many requests are sent, and is read side by side with the answers, so both
    // lists need the same length.
    std::vector<int> statuses;         // of the same request sent again and again
    std::vector<std::string> answers;  // "A" an ad, "N" no fill, "" an error
};

const std::string kTarget = std::string("/api/v1/ads/") + kUnit + "?kind=";

// No fill is a regular answer with status 200, while a scripted or first failure is a 503; a
// malformed request gets 400 or 405.
TEST(AdRoute, AUnitAnswersAnAdNoFillOrAFailureAsTheServerIsSet) {
    const std::vector<RouteCase> cases{
        {"a fill", {}, "GET", kTarget + "rewarded", {200}, {"A"}},
        {"fill rate 1", {"--ads-fill-rate", "1"}, "GET", kTarget + "interstitial", {200, 200}, {"A", "A"}},
        {"fill rate 0", {"--ads-fill-rate", "0"}, "GET", kTarget + "rewarded", {200, 200}, {"N", "N"}},
        {"half filled", {"--ads-fill-rate", "0.5"}, "GET", kTarget + "rewarded", {200, 200, 200}, {"A", "N", "A"}},
        {"three failures, then an ad",
         {"--ads-fail-first", "3"},
         "GET",
         kTarget + "rewarded",
         {503, 503, 503, 200},
         {"", "", "", "A"}},
        {"a script", {"--ads-script", "NFA"}, "GET", kTarget + "rewarded", {200, 503, 200}, {"N", "", "A"}},
        {"a unit id too short", {}, "GET", "/api/v1/ads/0123456789abcde?kind=rewarded", {400}, {""}},
        {"a unit id too long", {}, "GET", "/api/v1/ads/0123456789abcdef0?kind=rewarded", {400}, {""}},
        {"a unit id not hexadecimal", {}, "GET", "/api/v1/ads/0123456789abcdeg?kind=rewarded", {400}, {""}},
        {"no kind", {}, "GET", std::string("/api/v1/ads/") + kUnit, {400}, {""}},
        {"an unknown kind", {}, "GET", kTarget + "banner", {400}, {""}},
        {"a wrong method", {}, "POST", kTarget + "rewarded", {405}, {""}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is const, so its options are copied before one more is added.
        std::vector<std::string> args = c.args;
        args.push_back("--no-access-log");
        // Each case gets its own process, because its options are read at the start and the counts
        // of the shared unit must not carry over.
        ServerProcess server(ServerDatabase::Sqlite, args);
        ASSERT_TRUE(server.Listening()) << server.FirstLine() << server.Err();
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            const auto reply = Fetch(server.Port(), c.method, c.target);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, c.statuses[i]) << i << ": " << reply->body;
            const Json body = reply->JsonBody();
            if (c.answers[i] == "A") {
                EXPECT_EQ(body["fill"], true) << body;
                const Json& creative = body["creative"];
                EXPECT_TRUE(creative["id"].is_string()) << body;
                EXPECT_TRUE(creative["picture"].get<std::string>().starts_with("Pictures/")) << body;
                EXPECT_TRUE(creative["titleKey"].is_string()) << body;
                EXPECT_GT(creative["durationSec"].get<int>(), 0) << body;
                // Skips the five characters of "kind=" and takes the rest of the target, so
                // "rewarded" is expected back for a request that asked for it. The cases that
                // expect an ad all end with their kind.
                EXPECT_EQ(creative["kind"], c.target.substr(c.target.find("kind=") + 5)) << body;
            } else if (c.answers[i] == "N") {
                // Compares the whole body, so an answer without a fill may carry no creative or
                // other key.
                EXPECT_EQ(body, Json({{"fill", false}}));
            } else {
                EXPECT_TRUE(body["error"].is_string()) << reply->body;
            }
        }
        // Sent once more because the replies of the loop are out of scope. A 405 has to say in its
        // header which method is allowed.
        if (c.statuses.front() == 405) {
            const auto reply = Fetch(server.Port(), c.method, c.target);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->Header("allow"), "GET");
        }
        if (c.statuses.front() == 400) {
            const auto reply = Fetch(server.Port(), c.method, c.target);
            ASSERT_TRUE(reply);
            const std::string error = reply->JsonBody()["error"];
            // The message has to begin with the name of the field at fault; either one will do
            // here.
            EXPECT_TRUE(error.starts_with("unitId:") || error.starts_with("kind:")) << error;
        }
    }
}

TEST(AdRoute, ABadAdOptionStopsTheServerAtItsCommandLine) {
    // Values just outside the range at both ends, and nan, which compares false with either bound
    // and would slip past a check that only asks whether it is too small or too large.
    const std::vector<std::vector<std::string>> bad{{"--ads-fill-rate", "1.5"},
                                                    {"--ads-fill-rate", "-0.1"},
                                                    {"--ads-fill-rate", "nan"},
                                                    {"--ads-fail-first", "-1"},
                                                    {"--ads-script", "FXA"}};
    for (const std::vector<std::string>& args : bad) {
        ServerProcess server(ServerDatabase::Sqlite, args);
        EXPECT_FALSE(server.Listening()) << args[0] << " " << args[1];
        // The exit status tells a refused command line from a server that started and stopped
        // later.
        EXPECT_EQ(server.WaitForExit(), 2) << args[0] << " " << args[1];
    }
}

// The record of ads shown, on each database.
class AdImpressions : public ApiFixture {};

TEST_P(AdImpressions, AShownAdIsStoredOnceWithItsCreativeAndWhetherItWasWatchedToItsEnd) {
    // Reported under capital letters, while the rows are asked for in lowercase below.
    EXPECT_EQ(api->RecordAdImpression(Anonymous(), "0123456789ABCDEF", {{"creativeId", "aero_1"}, {"completed", true}})
                  .status,
              201);
    // Moves the fixture's clock between the reports, so that the two rows carry different times.
    nowSec += 3;
    const server::ApiResult closed =
        api->RecordAdImpression(Anonymous(), kUnit, {{"creativeId", "map_2"}, {"completed", false}});
    EXPECT_EQ(closed.status, 201) << closed.body.dump();
    EXPECT_EQ(closed.body, Json({{"stored", true}}));

    // Read back from the database itself, as the reply says only that something was stored.
    const auto rows = database->Connect()->AdImpressionsOf(kUnit);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].unitId, kUnit) << "kept in lowercase";
    EXPECT_EQ(rows[0].creativeId, "aero_1");
    EXPECT_TRUE(rows[0].completed);
    EXPECT_EQ(rows[0].receivedAtSec, kStartSec);
    EXPECT_EQ(rows[1].creativeId, "map_2");
    EXPECT_FALSE(rows[1].completed);
    EXPECT_EQ(rows[1].receivedAtSec, kStartSec + 3);
}

// First sends reports with one fault each, then lowers the limit and counts how many good reports
// get through.
TEST_P(AdImpressions, ABadReportIsRefusedNamingItsFieldAndReportsAreLimitedPerAddress) {
    struct Bad {
        std::string unit;
        Json body;
        const char* field;
    };
    // An unknown key and a body that is no object belong to no single field, so they are reported
    // under "body".
    const std::vector<Bad> cases{
        {"0123456789abcde", {{"creativeId", "aero_0"}, {"completed", true}}, "unitId"},
        {kUnit, {{"completed", true}}, "creativeId"},
        {kUnit, {{"creativeId", "aero_9"}, {"completed", true}}, "creativeId"},
        {kUnit, {{"creativeId", 5}, {"completed", true}}, "creativeId"},
        {kUnit, {{"creativeId", "aero_0"}}, "completed"},
        {kUnit, {{"creativeId", "aero_0"}, {"completed", "yes"}}, "completed"},
        {kUnit, {{"creativeId", "aero_0"}, {"completed", true}, {"device", "x"}}, "body"},
        {kUnit, Json::array(), "body"},
    };
    for (const Bad& c : cases) {
        const server::ApiResult result = api->RecordAdImpression(Anonymous(), c.unit, c.body);
        EXPECT_EQ(result.status, 400) << c.body.dump();
        // The colon is part of the comparison, so a field whose name merely begins alike does not
        // pass.
        EXPECT_TRUE(result.body["error"].get<std::string>().starts_with(std::string(c.field) + ":"))
            << c.body.dump() << ": " << result.body.dump();
    }
    // A refused report must leave no row behind.
    EXPECT_TRUE(database->Connect()->AdImpressionsOf(kUnit).empty());

    settings.impressionsPerMinutePerAddress = 2;
    // Opened again after the setting is changed, so that the API works with the lower limit.
    Open();
    const Json good{{"creativeId", "aero_0"}, {"completed", true}};
    EXPECT_EQ(api->RecordAdImpression(Anonymous("10.0.0.1"), kUnit, good).status, 201);
    EXPECT_EQ(api->RecordAdImpression(Anonymous("10.0.0.1"), kUnit, good).status, 201);
    EXPECT_EQ(api->RecordAdImpression(Anonymous("10.0.0.1"), kUnit, good).status, 429);
    // Another address has a count of its own and is not held back by the first one's refusal.
    EXPECT_EQ(api->RecordAdImpression(Anonymous("10.0.0.2"), kUnit, good).status, 201);
    // A minute later the first address may report again.
    nowSec += 60;
    EXPECT_EQ(api->RecordAdImpression(Anonymous("10.0.0.1"), kUnit, good).status, 201);
    // Two from the first address, one from the second and one after the minute; the report
    // answered with 429 is not stored.
    EXPECT_EQ(database->Connect()->AdImpressionsOf(kUnit).size(), 4u);
}

// Runs the parameterised tests above once per test database, with the database in the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, AdImpressions, ::testing::ValuesIn(TestDatabases()), DatabaseName);

// The request carries no credentials, and a GET on the same path is refused.
TEST(AdRoute, AnImpressionIsPostedWithoutAnAccount) {
    ServerProcess server(ServerDatabase::Sqlite, {"--no-access-log"});
    ASSERT_TRUE(server.Listening()) << server.FirstLine() << server.Err();
    const std::string target = std::string("/api/v1/ads/") + kUnit + "/impressions";
    const auto posted = Fetch(server.Port(), "POST", target, R"({"creativeId": "aero_0", "completed": true})");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201) << posted->body;
    const auto wrong = Fetch(server.Port(), "GET", target);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 405);
    // The server has to be down before its database is opened here; the status 0 also shows an
    // orderly stop.
    EXPECT_EQ(server.Terminate(), 0);
    // One row: the post was stored and the refused GET added nothing.
    EXPECT_EQ(server::OpenSqlite(server.Database())->Connect()->AdImpressionsOf(kUnit).size(), 1u);
}

}  // namespace
}  // namespace sky::test
