// The server's operations through BackendApi on each database: accounts,
// tokens, profiles, scores and their places, groups, limits and bad input.
#include "server/backend_api.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "server/rate_limiter.h"
#include "tests/server/api_fixture.h"

namespace sky::test {
namespace {

using server::ApiResult;
using server::Json;

// Calls BackendApi's operations directly, without HTTP, and checks the status and JSON body of the
// ApiResult. Create() supplies accounts whose callers go into the profile, score and group calls,
// and a later read shows what a call stored or left alone. Time moves only when a test changes
// nowSec, so token expiry and rate limits are stepped to exactly. Log-ins and writes draw on
// budgets per name, address or token, which bounds how many calls a test can make before it must
// move the clock. Open() acts as a restart over the same data.
class BackendApiTest : public ApiFixture {};

TEST_P(BackendApiTest, CreatingAnAccountLogsItInUnderItsOwnName) {
    ApiResult result = api->CreateAccount(
        Anonymous(),
        {{"name", "device-0001"}, {"password", kPassword}, {"profileData", {{"fly_player", "{\"plNick\":\"Ace\"}"}}}});
    ASSERT_EQ(result.status, 201) << result.body.dump();
    EXPECT_EQ(result.body["account"]["name"], "device-0001");
    EXPECT_EQ(result.body["account"]["profileData"]["fly_player"], "{\"plNick\":\"Ace\"}");
    // Thirty days, 2592000 seconds; the expiry test below steps the clock to this same lifetime.
    EXPECT_EQ(result.body["expiresInSec"], 30LL * 24 * 3600);
    const std::string token = result.body["token"].get<std::string>();
    // Exactly 64 lowercase hexadecimal digits; the same token in capitals does not authenticate.
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
    std::string hash;
    auto account = api->Authenticate(token, hash);
    ASSERT_TRUE(account.has_value());
    // Account ids are strings in JSON but integers from Authenticate(), hence the conversion.
    EXPECT_EQ(std::to_string(*account), result.body["account"]["accountId"].get<std::string>());
    // Authenticate() hands back a hash through its second argument, and that must not be the token
    // itself.
    EXPECT_NE(hash, token);
}

// The cost is raised only after Create(), which has to hash a password itself. It is raised in
// shared->settings, which the running api uses; the fixture's own settings would count only at the
// next Open().
TEST_P(BackendApiTest, ATakenNameIsAnsweredWithTheGamesTextWithoutHashing) {
    Create("device-0001");
    // Hashing with this cost fails, so an answer that needed it would throw.
    shared->settings.argonMemLimitBytes = static_cast<std::size_t>(-1);
    // The password differs from the first account's, so the name alone decides the answer.
    ApiResult result = api->CreateAccount(Anonymous(), {{"name", "device-0001"}, {"password", "other"}});
    EXPECT_EQ(result.status, 409);
    EXPECT_EQ(result.body, Json({{"error", "This username has already been taken"}}));
}

TEST_P(BackendApiTest, LogInAnswersATokenOnlyForTheRightPassword) {
    TestAccount first = Create("device-0001");
    struct Case {
        const char* name;
        const char* password;
        int status;
    };
    // The last case shows that names are case-sensitive: the right password under the name in
    // capitals is still refused.
    const Case cases[] = {
        {"device-0001", kPassword, 200},
        {"device-0001", "12345", 401},
        {"device-0002", kPassword, 401},  // unknown names answer as a wrong password does
        {"DEVICE-0001", kPassword, 401},
    };
    // An unknown name's log-in verifies against a hash of the same cost.
    EXPECT_EQ(shared->dummyPasswordHash.rfind("$argon2id$", 0), 0u);
    // Returns 0 when the hash was made with exactly these limits. An unknown name then costs as
    // much work as a wrong password, so the time taken does not tell which names exist.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(shared->dummyPasswordHash.c_str(), settings.argonOpsLimit,
                                             settings.argonMemLimitBytes),
              0);
    for (const Case& c : cases) {
        ApiResult result = api->LogIn(Anonymous(), {{"name", c.name}, {"password", c.password}});
        EXPECT_EQ(result.status, c.status) << c.name << " " << c.password;
        if (c.status == 200) {
            EXPECT_EQ(result.body["account"]["name"], "device-0001");
            EXPECT_EQ(result.body["account"]["accountId"], std::to_string(first.id));
            // Each log-in issues a token of its own instead of repeating the one from the
            // creation.
            EXPECT_NE(result.body["token"], first.token);
            EXPECT_EQ(WithToken(result.body["token"].get<std::string>()).account, first.id);
        } else {
            // Unknown name and wrong password share one body, so the reply does not tell whether
            // the name exists.
            EXPECT_EQ(result.body, Json({{"error", "Wrong name or password"}}));
        }
    }
}

TEST_P(BackendApiTest, AWrongMalformedOrExpiredTokenAuthenticatesNoOne) {
    TestAccount account = Create("device-0001");
    std::string hash;
    EXPECT_EQ(api->Authenticate(account.token, hash), account.id);
    EXPECT_FALSE(api->Authenticate(std::string(64, 'a'), hash).has_value());
    EXPECT_FALSE(api->Authenticate("", hash).has_value());
    // One character short, 63 instead of 64.
    EXPECT_FALSE(api->Authenticate(account.token.substr(1), hash).has_value());
    EXPECT_FALSE(api->Authenticate("' OR 1=1 --", hash).has_value());
    std::string upper = account.token;
    // The cast to unsigned char matters because std::toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A token made of digits alone has no letters to raise; it would equal the original and
    // rightly authenticate.
    if (upper != account.token) {
        EXPECT_FALSE(api->Authenticate(upper, hash).has_value());
    }

    // One second before the end of the lifetime the token still works; at exactly 2592000 seconds
    // it does not. The successful check in between also shows that using a token does not extend
    // it.
    nowSec += 30LL * 24 * 3600 - 1;
    EXPECT_EQ(api->Authenticate(account.token, hash), account.id);
    nowSec += 1;
    EXPECT_FALSE(api->Authenticate(account.token, hash).has_value());
}

TEST_P(BackendApiTest, EveryRouteButCreationAndLogInRefusesACallerWithoutAnAccount) {
    TestAccount account = Create("device-0001");
    const server::Caller nobody = Anonymous();
    const Json notLoggedIn = {{"error", "Not logged in"}};
    // Each call is well formed apart from its caller, so the 401 can only come from the missing
    // account.
    const std::vector<ApiResult> results = {
        api->SaveProfile(nobody, {{"profileData", Json::object()}}),
        api->SubmitScore(nobody, "_varnok", {{"score", "5"}}),
        api->TopScores(nobody, "_varnok", "1", "10"),
        api->AccountScore(nobody, "_varnok"),
        api->FetchAccount(nobody, std::to_string(account.id)),
        api->SaveGroup(nobody, {{"groupName", "Test Group"}, {"memberIds", Json::array()}}),
        api->JoinGroup(nobody, "Test Group"),
        api->FetchMemberships(nobody, std::to_string(account.id)),
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].status, 401) << i;
        EXPECT_EQ(results[i].body, notLoggedIn) << i;
    }
    ApiResult own = api->AccountScore(account.caller, "_varnok");
    EXPECT_EQ(own.body, Json({{"entry", nullptr}})) << "nothing was stored by the refused calls";
}

TEST_P(BackendApiTest, SavingAProfileReplacesTheWholeTable) {
    // Neither key appears in the table saved next, so a merge instead of a replacement would leave
    // them visible.
    TestAccount account = Create("device-0001", {{"a", "1"}, {"b", "2"}});
    ApiResult saved = api->SaveProfile(account.caller, {{"profileData", {{"fly_player", "{}"}}}});
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    EXPECT_EQ(saved.body["account"]["profileData"], Json({{"fly_player", "{}"}}));
    // A second read shows that the new table was stored and not merely echoed in the reply to the
    // save.
    ApiResult fetched = api->FetchAccount(account.caller, std::to_string(account.id));
    EXPECT_EQ(fetched.body["account"]["profileData"], Json({{"fly_player", "{}"}}));
}

TEST_P(BackendApiTest, AProfileOutsideItsLimitsIsRefusedAndNothingChanges) {
    TestAccount account = Create("device-0001", {{"kept", "yes"}});
    Json seventeen = Json::object();
    // One key over the limit of 16, each with a tiny value, so only the count can be at fault.
    for (int i = 0; i < 17; ++i) seventeen["k" + std::to_string(i)] = "v";
    Json sixteen = Json::object();
    // Both limits at their top at once: 16 keys of 4096 bytes, 65536 bytes of values in all, must
    // still be accepted.
    for (int i = 0; i < 16; ++i) sixteen["k" + std::to_string(i)] = std::string(4096, 'x');
    struct Case {
        const char* what;
        Json body;
        int status;
    };
    // The accepted case has to stay last, because it replaces the "kept" table that each refusal
    // is compared with. The text with a NUL is built with an explicit length of 3, as a plain
    // literal would end at the NUL.
    const std::vector<Case> cases = {
        {"seventeen keys", {{"profileData", seventeen}}, 400},
        {"a value of 4097 bytes", {{"profileData", {{"k", std::string(4097, 'x')}}}}, 400},
        {"a key of 65 bytes", {{"profileData", {{std::string(65, 'k'), "v"}}}}, 400},
        {"an empty key", {{"profileData", {{"", "v"}}}}, 400},
        {"a number value", {{"profileData", {{"k", 5}}}}, 400},
        {"a NUL in a value", {{"profileData", {{"k", std::string("a\0b", 3)}}}}, 400},
        {"invalid UTF-8 in a value", {{"profileData", {{"k", "\xC3\x28"}}}}, 400},
        {"an array", {{"profileData", Json::array({"k"})}}, 400},
        {"no profileData", Json::object(), 400},
        {"a body that is no object", Json::array(), 400},
        {"sixteen keys of 4096 bytes", {{"profileData", sixteen}}, 200},
    };
    for (const Case& c : cases) {
        ApiResult result = api->SaveProfile(account.caller, c.body);
        EXPECT_EQ(result.status, c.status) << c.what;
        if (c.status == 400) {
            // A body that is an object is blamed on profileData, present or not; an array has no
            // fields, so the error names the body.
            EXPECT_NE(result.body["error"].get<std::string>().find(c.body.is_object() ? "profileData" : "body"),
                      std::string::npos)
                << c.what << ": " << result.body.dump();
            ApiResult fetched = api->FetchAccount(account.caller, std::to_string(account.id));
            EXPECT_EQ(fetched.body["account"]["profileData"], Json({{"kept", "yes"}})) << c.what;
        }
    }
}

TEST_P(BackendApiTest, TheBestScoreIsKeptAndALowerOneChangesNothing) {
    TestAccount a = Create("device-000a");
    TestAccount b = Create("device-000b");
    EXPECT_EQ(Submit(a, 10).body, Json({{"best", 10}, {"place", 1}}));
    EXPECT_EQ(Submit(b, 12).body, Json({{"best", 12}, {"place", 1}}));
    // A lower score is still answered with 200, and the reply carries the kept best of 10. The
    // place is 2 because the other account's 12 came in between.
    EXPECT_EQ(Submit(a, 7).body, Json({{"best", 10}, {"place", 2}}));
    EXPECT_EQ(Submit(a, 10).body, Json({{"best", 10}, {"place", 2}}));
    EXPECT_EQ(Submit(a, 15).body, Json({{"best", 15}, {"place", 1}}));
    // Zero is a valid score; it leaves the best at 12, and the other account's 15 has pushed this
    // one to place 2.
    EXPECT_EQ(Submit(b, 0).body, Json({{"best", 12}, {"place", 2}}));
    // Boards are apart.
    EXPECT_EQ(Submit(b, 1, "other-board").body, Json({{"best", 1}, {"place", 1}}));
    // The same account has 15 points on the first board, yet no entry here.
    EXPECT_EQ(api->AccountScore(a.caller, "other-board").body, Json({{"entry", nullptr}}));
}

// The clock stands still through all four submissions, so times in whole seconds could not settle
// this order; it has to follow the order in which the 20s were reached.
TEST_P(BackendApiTest, EqualPointsRankTheEarlierScoreFirst) {
    TestAccount a = Create("device-000a");
    TestAccount b = Create("device-000b");
    TestAccount c = Create("device-000c");
    Submit(b, 20);
    Submit(a, 20);
    // This early 5 must not count for the tie. What ranks is when the best score was reached, not
    // when the account first appeared on the board.
    Submit(c, 5);
    Submit(c, 20);  // reaches 20 last
    ApiResult top = api->TopScores(a.caller, "_varnok", "1", "10");
    ASSERT_EQ(top.body["entries"].size(), 3u);
    // Not the order of creation: b submitted before a, so an order by account id would fail here.
    const std::int64_t expected[] = {b.id, a.id, c.id};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top.body["entries"][i]["place"], i + 1);
        EXPECT_EQ(top.body["entries"][i]["accountId"], std::to_string(expected[i]));
        EXPECT_EQ(top.body["entries"][i]["points"], 20);
    }
    EXPECT_EQ(api->AccountScore(a.caller, "_varnok").body["entry"]["place"], 2);
}

TEST_P(BackendApiTest, TheTopPageListsBestFirstWithinItsRange) {
    std::vector<TestAccount> accounts;
    // Twelve accounts get 100 to 111 points in order of creation, so the best score belongs to the
    // last one made.
    for (int i = 0; i < 12; ++i) {
        accounts.push_back(Create("device-" + std::to_string(1000 + i)));
        Submit(accounts.back(), 100 + i);
    }
    // Taken only after the loop, since push_back may move the vector's elements and leave an
    // earlier reference dangling.
    const server::Caller& caller = accounts[0].caller;
    ApiResult first = api->TopScores(caller, "_varnok", "1", "10");
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.body["entries"].size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const Json& entry = first.body["entries"][i];
        EXPECT_EQ(entry["place"], i + 1);
        // The first page runs from 111 down to 102. At i = 0 the entry belongs to accounts[11], at
        // i = 9 to accounts[2].
        EXPECT_EQ(entry["points"], 111 - i);
        EXPECT_EQ(entry["accountId"], std::to_string(accounts[11 - i].id));
        EXPECT_EQ(entry["account"]["accountId"], entry["accountId"]);
    }
    ApiResult second = api->TopScores(caller, "_varnok", "2", "10");
    ASSERT_EQ(second.body["entries"].size(), 2u);
    // Places count on across pages: the second page of ten starts at 11 and holds the remaining
    // two, 101 and 100 points.
    EXPECT_EQ(second.body["entries"][0]["place"], 11);
    EXPECT_EQ(second.body["entries"][1]["points"], 100);
    // A page past the end is an empty list with no error, and so is a board without scores.
    EXPECT_EQ(api->TopScores(caller, "_varnok", "3", "10").body, Json({{"entries", Json::array()}}));
    EXPECT_EQ(api->TopScores(caller, "_varnok", "", "").body["entries"].size(), 10u) << "page 1 of 10 by default";
    // 100 is the largest page size allowed; the bad cases below start at 101.
    EXPECT_EQ(api->TopScores(caller, "_varnok", "1", "100").body["entries"].size(), 12u);
    EXPECT_EQ(api->TopScores(caller, "empty", "1", "10").body, Json({{"entries", Json::array()}}));

    struct Case {
        const char* page;
        const char* perPage;
        const char* field;
    };
    // Numbers must be plain digits all through: a leading space, a sign and an exponent are
    // refused. The value of twenty digits does not fit into 64 bits and must be refused, not
    // wrapped or cut down.
    const Case bad[] = {{"0", "10", "page"},
                        {"-1", "10", "page"},
                        {"x", "10", "page"},
                        {"1", "0", "perPage"},
                        {"1", "101", "perPage"},
                        {"1", " 5", "perPage"},
                        {"99999999999999999999", "10", "page"},
                        {"1", "1e2", "perPage"}};
    for (const Case& c : bad) {
        ApiResult result = api->TopScores(caller, "_varnok", c.page, c.perPage);
        EXPECT_EQ(result.status, 400) << c.page << " " << c.perPage;
        // rfind with position 0 looks only at the start, so it returns 0 exactly when the error
        // begins with the field's name. An error about perPage does not pass for one about page.
        EXPECT_EQ(result.body["error"].get<std::string>().rfind(c.field, 0), 0u) << result.body.dump();
    }
}

TEST_P(BackendApiTest, AnAccountsOwnEntryIsNullUntilItScores) {
    TestAccount a = Create("device-000a");
    TestAccount b = Create("device-000b");
    EXPECT_EQ(api->AccountScore(a.caller, "_varnok").body, Json({{"entry", nullptr}}));
    Submit(b, 9);
    // Scored after b and lower, so the entry has place 2 while being the account's only one.
    Submit(a, 4);
    ApiResult own = api->AccountScore(a.caller, "_varnok");
    ASSERT_EQ(own.status, 200);
    const Json& entry = own.body["entry"];
    EXPECT_EQ(entry["place"], 2);
    EXPECT_EQ(entry["points"], 4);
    EXPECT_EQ(entry["accountId"], std::to_string(a.id));
    EXPECT_EQ(entry["account"]["accountId"], std::to_string(a.id));
}

TEST_P(BackendApiTest, AnAccountShowsItsNameOnlyToItself) {
    TestAccount a = Create("device-000a", {{"fly_player", "{\"plNick\":\"Ace\"}"}});
    TestAccount b = Create("device-000b");
    ApiResult own = api->FetchAccount(a.caller, std::to_string(a.id));
    EXPECT_EQ(own.body["account"]["name"], "device-000a");
    ApiResult other = api->FetchAccount(b.caller, std::to_string(a.id));
    ASSERT_EQ(other.status, 200);
    // Another account sees the alias in the name field, while the profile data comes through
    // unchanged.
    EXPECT_EQ(other.body["account"]["name"], api->Alias(a.id));
    EXPECT_EQ(other.body["account"]["profileData"]["fly_player"], "{\"plNick\":\"Ace\"}");

    // A well-formed id that belongs to no one gives 404; text that is no valid id gives 400.
    EXPECT_EQ(api->FetchAccount(b.caller, std::to_string(b.id + 1000)).status, 404);
    // 9223372036854775808 is 2 to the power 63, one more than a signed 64-bit integer holds.
    for (const char* bad : {"0", "-3", "abc", "", "9223372036854775808", "1 ", "0x10"}) {
        ApiResult result = api->FetchAccount(b.caller, bad);
        EXPECT_EQ(result.status, 400) << bad;
        EXPECT_EQ(result.body["error"].get<std::string>().rfind("accountId", 0), 0u) << bad;
    }
}

TEST_P(BackendApiTest, TheAliasIsStableAcrossRestartsAndNeverTheName) {
    std::vector<TestAccount> accounts;
    for (int i = 0; i < 20; ++i) accounts.push_back(Create("device-" + std::to_string(2000 + i)));
    std::vector<std::string> before;
    for (const TestAccount& account : accounts) {
        const std::string alias = api->Alias(account.id);
        EXPECT_TRUE(std::regex_match(alias, std::regex("Pilot-[A-Z0-9]{4}"))) << alias;
        EXPECT_EQ(alias.find(account.name), std::string::npos);
        EXPECT_EQ(alias, api->Alias(account.id));
        before.push_back(alias);
    }
    // Rebuilds the api over the same data, so an alias drawn at random and held only in memory
    // would change here.
    Open();
    for (std::size_t i = 0; i < accounts.size(); ++i) EXPECT_EQ(api->Alias(accounts[i].id), before[i]);
    // Twenty ids do not all share one alias.
    std::sort(before.begin(), before.end());
    // Aliases are short and may collide, so the test asks for more than 10 different ones among
    // 20, not for 20.
    EXPECT_GT(std::unique(before.begin(), before.end()) - before.begin(), 10);
}

TEST_P(BackendApiTest, NoReplyToAnotherAccountCarriesAnAccountsName) {
    // The name is a text that turns up nowhere else in the test, so finding it anywhere in a reply
    // means it leaked.
    TestAccount a = Create("secret-name-of-a", {{"fly_player", "{\"plNick\":\"Ace\"}"}});
    TestAccount b = Create("device-000b");
    Submit(a, 30);
    ASSERT_EQ(api->SaveGroup(a.caller, {{"groupName", "Test Group"}, {"memberIds", Json::array()}}).status, 201);

    // A braced list is evaluated from left to right, so b has scored and joined the group by the
    // time the later calls list scores and members.
    std::vector<ApiResult> replies = {
        Submit(b, 10),
        api->TopScores(b.caller, "_varnok", "1", "10"),
        api->AccountScore(b.caller, "_varnok"),
        api->FetchAccount(b.caller, std::to_string(a.id)),
        api->FetchAccount(b.caller, std::to_string(b.id)),
        api->JoinGroup(b.caller, "Test Group"),
        api->FetchMemberships(b.caller, std::to_string(a.id)),
        api->FetchMemberships(b.caller, std::to_string(b.id)),
        api->SaveGroup(b.caller, {{"groupName", "B's"}, {"memberIds", {std::to_string(a.id)}}}),
        api->SaveProfile(b.caller, {{"profileData", {{"fly_player", "{}"}}}}),
        api->LogIn(Anonymous(), {{"name", "device-000b"}, {"password", kPassword}}),
    };
    bool sawAlias = false;
    for (const ApiResult& reply : replies) {
        // An error reply holds no account data and would pass the search below without showing
        // anything, so each call has to succeed.
        EXPECT_LT(reply.status, 300) << reply.body.dump();
        const std::string text = reply.body.dump();
        EXPECT_EQ(text.find("secret-name-of-a"), std::string::npos) << text;
        sawAlias = sawAlias || text.find(api->Alias(a.id)) != std::string::npos;
    }
    // Shows that at least one reply really described a. Without this, replies that left a out
    // altogether would pass too.
    EXPECT_TRUE(sawAlias);
}

TEST_P(BackendApiTest, GroupsKeepTheirMembersInJoinOrder) {
    TestAccount a = Create("device-000a");
    TestAccount b = Create("device-000b");
    TestAccount c = Create("device-000c");
    // The caller lists itself, and lists itself last; the reply must still put it first and hold
    // it only once.
    ApiResult made = api->SaveGroup(
        a.caller, {{"groupName", "Test Group"}, {"memberIds", {std::to_string(b.id), std::to_string(a.id)}}});
    ASSERT_EQ(made.status, 201) << made.body.dump();
    EXPECT_EQ(made.body["group"]["groupName"], "Test Group");
    ASSERT_EQ(made.body["group"]["members"].size(), 2u);
    EXPECT_EQ(made.body["group"]["members"][0]["accountId"], std::to_string(a.id)) << "the caller is a member first";
    EXPECT_EQ(made.body["group"]["members"][1]["accountId"], std::to_string(b.id));

    // Group names are taken by the first to use them: saving again under the same name is refused
    // and does not add members. memberIds may be left out.
    EXPECT_EQ(api->SaveGroup(c.caller, {{"groupName", "Test Group"}}).status, 409);
    ApiResult joined = api->JoinGroup(c.caller, "Test Group");
    ASSERT_EQ(joined.status, 200);
    ASSERT_EQ(joined.body["group"]["members"].size(), 3u);
    EXPECT_EQ(joined.body["group"]["members"][2]["accountId"], std::to_string(c.id));
    // The whole body is compared, so a second join may neither add an entry nor move the account
    // within the order.
    EXPECT_EQ(api->JoinGroup(c.caller, "Test Group").body, joined.body) << "joining twice changes nothing";
    EXPECT_EQ(api->JoinGroup(c.caller, "No Such Group").status, 404);

    ASSERT_EQ(api->SaveGroup(c.caller, {{"groupName", "Other"}}).status, 201);
    ApiResult memberships = api->FetchMemberships(a.caller, std::to_string(c.id));
    ASSERT_EQ(memberships.status, 200);
    ASSERT_EQ(memberships.body["groups"].size(), 2u);
    // The groups too come in the order in which c entered them: joined Test Group first, then made
    // Other.
    EXPECT_EQ(memberships.body["groups"][0]["groupName"], "Test Group");
    EXPECT_EQ(memberships.body["groups"][1]["groupName"], "Other");
    EXPECT_EQ(memberships.body["groups"][1]["members"].size(), 1u);
    EXPECT_EQ(api->FetchMemberships(a.caller, std::to_string(c.id + 100)).status, 404);

    // One unknown member refuses the whole group, even though the caller itself could have been
    // stored.
    EXPECT_EQ(api->SaveGroup(a.caller, {{"groupName", "Ghosts"}, {"memberIds", {std::to_string(c.id + 100)}}}).status,
              404);
    EXPECT_EQ(api->FetchMemberships(a.caller, std::to_string(a.id)).body["groups"].size(), 1u)
        << "a refused group is not stored";
}

TEST_P(BackendApiTest, AFloodOfLogInsIsRefusedUntilTheMinuteEnds) {
    Create("device-0001");
    ApiResult last;
    int allowed = 0;
    for (int i = 0; i < 12; ++i) {
        // Right and wrong passwords alternate, starting with a wrong one, and both use up the
        // budget. The last attempt, i = 11, has the right password and is still refused.
        last = api->LogIn(Anonymous(), {{"name", "device-0001"}, {"password", i % 2 ? kPassword : "wrong"}});
        if (last.status != 429) ++allowed;
    }
    // The creation counted as one of the name's ten.
    EXPECT_EQ(allowed, 9);
    EXPECT_EQ(last.status, 429);
    EXPECT_GE(last.retryAfterSec, 1);
    EXPECT_LE(last.retryAfterSec, 60);
    // Waiting exactly as long as the reply says must be enough.
    nowSec += last.retryAfterSec;
    EXPECT_EQ(api->LogIn(Anonymous(), {{"name", "device-0001"}, {"password", kPassword}}).status, 200);
}

TEST_P(BackendApiTest, OneAddressIsLimitedAcrossNames) {
    int refused = 0;
    // Each name is used once, far below the ten per name, so only the address budget of 30 can
    // refuse the 31st. The names do not exist, so the attempts before it end in 401 and count all
    // the same.
    for (int i = 0; i < 31; ++i) {
        ApiResult result =
            api->LogIn(Anonymous("10.0.0.7"), {{"name", "device-" + std::to_string(3000 + i)}, {"password", "x"}});
        if (result.status == 429) ++refused;
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(api->LogIn(Anonymous("10.0.0.8"), {{"name", "device-3000"}, {"password", "x"}}).status, 401)
        << "another address keeps its own budget";
}

TEST_P(BackendApiTest, WritesAreLimitedPerToken) {
    TestAccount a = Create("device-000a");
    int refused = 0;
    // Sixty writes fit into a window and the 61st is refused; the clock does not move, so all fall
    // into one window.
    for (int i = 0; i < 61; ++i) {
        if (Submit(a, i).status == 429) ++refused;
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(api->TopScores(a.caller, "_varnok", "1", "10").status, 200) << "reads are not writes";
    // One whole window on, the budget is fresh, since every write was made at the same stepped
    // second.
    nowSec += server::RateLimiter::kWindowSec;
    EXPECT_EQ(Submit(a, 100).status, 200);
}

TEST_P(BackendApiTest, BadValuesAreRefusedNamingTheFieldAndStoreNothing) {
    struct Case {
        const char* what;
        Json body;
        const char* field;
    };
    const std::string longName(65, 'a');
    // The name with a NUL and the password with a NUL carry explicit lengths so the bytes after it
    // are kept. Among the passwords, C0 80 encodes NUL in two bytes where one is due, and ED A0 80
    // encodes the surrogate U+D800; UTF-8 forbids both, although each has the outline of a normal
    // sequence.
    const std::vector<Case> cases = {
        {"no name", {{"password", "x"}}, "name"},
        {"a number name", {{"name", 12345678}, {"password", "x"}}, "name"},
        {"a null name", {{"name", nullptr}, {"password", "x"}}, "name"},
        {"a short name", {{"name", "abc"}, {"password", "x"}}, "name"},
        {"a long name", {{"name", longName}, {"password", "x"}}, "name"},
        {"SQL in a name", {{"name", "x'); DROP TABLE accounts;--"}, {"password", "x"}}, "name"},
        {"a quote in a name", {{"name", "o'brien-1"}, {"password", "x"}}, "name"},
        {"a NUL in a name", {{"name", std::string("abcd\0efg", 8)}, {"password", "x"}}, "name"},
        {"a space in a name", {{"name", "abcd efg"}, {"password", "x"}}, "name"},
        {"no password", {{"name", "device-0001"}}, "password"},
        {"an empty password", {{"name", "device-0001"}, {"password", ""}}, "password"},
        {"a long password", {{"name", "device-0001"}, {"password", std::string(129, 'p')}}, "password"},
        {"a NUL in a password", {{"name", "device-0001"}, {"password", std::string("a\0b", 3)}}, "password"},
        {"invalid UTF-8 in a password", {{"name", "device-0001"}, {"password", "\xFF\xFE"}}, "password"},
        {"an overlong NUL in a password", {{"name", "device-0001"}, {"password", "\xC0\x80"}}, "password"},
        {"a surrogate in a password", {{"name", "device-0001"}, {"password", "\xED\xA0\x80"}}, "password"},
        {"a number password", {{"name", "device-0001"}, {"password", 54321}}, "password"},
        {"a string profile", {{"name", "device-0001"}, {"password", "x"}, {"profileData", "{}"}}, "profileData"},
        {"a body that is a string", Json("name"), "body"},
    };
    for (const Case& c : cases) {
        ApiResult result = api->CreateAccount(Anonymous(), c.body);
        EXPECT_EQ(result.status, 400) << c.what;
        EXPECT_EQ(result.body["error"].get<std::string>().rfind(c.field, 0), 0u)
            << c.what << ": " << result.body.dump();
    }
    // None of them made an account: the name is free.
    Create("device-0001");

    // The score cases need a real account, since a caller without one gets 401 instead of an error
    // naming a field.
    TestAccount a = Create("device-000a");
    struct ScoreCase {
        const char* what;
        std::string board;
        Json body;
        const char* field;
    };
    // The bounds are 0 and 1000000000, so 1000000001 is the first value too high. An integer as a
    // JSON number is refused even when in range; the score has to be a string of digits.
    const std::vector<ScoreCase> scores = {
        {"a number score", "_varnok", {{"score", 5}}, "score"},
        {"a negative score", "_varnok", {{"score", "-1"}}, "score"},
        {"a score past the top", "_varnok", {{"score", "1000000001"}}, "score"},
        {"a fraction", "_varnok", {{"score", "1.5"}}, "score"},
        {"an empty score", "_varnok", {{"score", ""}}, "score"},
        {"a signed score", "_varnok", {{"score", "+3"}}, "score"},
        {"a score with SQL", "_varnok", {{"score", "1; DROP TABLE scores"}}, "score"},
        {"no score", "_varnok", Json::object(), "score"},
        {"an empty board", "", {{"score", "1"}}, "board"},
        {"a long board", std::string(33, 'b'), {{"score", "1"}}, "board"},
        {"a board with a quote", "a'b", {{"score", "1"}}, "board"},
        {"a board with a slash", "a/b", {{"score", "1"}}, "board"},
    };
    for (const ScoreCase& c : scores) {
        ApiResult result = api->SubmitScore(a.caller, c.board, c.body);
        EXPECT_EQ(result.status, 400) << c.what;
        EXPECT_EQ(result.body["error"].get<std::string>().rfind(c.field, 0), 0u)
            << c.what << ": " << result.body.dump();
    }
    // One read covers the cases on this board: had any of them been stored, an entry would appear.
    EXPECT_EQ(api->AccountScore(a.caller, "_varnok").body, Json({{"entry", nullptr}}));
    EXPECT_EQ(Submit(a, 1000000000).body["best"], 1000000000) << "the top of the range is a score";

    // The literal with \x01 is split because a hexadecimal escape takes every digit that follows,
    // and the b would turn it into \x1b. C2 85 is valid UTF-8 for the control character U+0085,
    // while C3 alone is a sequence cut short.
    const std::vector<std::string> badGroupNames = {"",
                                                    "a\x01"
                                                    "b",
                                                    "tab\there",
                                                    "\xC2\x85",
                                                    "\xC3",
                                                    std::string(65, 'g')};
    for (const std::string& bad : badGroupNames) {
        EXPECT_EQ(api->SaveGroup(a.caller, {{"groupName", bad}}).status, 400) << bad;
        // Joining checks the name before looking it up, so a bad name gives 400 and not the 404 of
        // an unknown group.
        EXPECT_EQ(api->JoinGroup(a.caller, bad).status, 400) << bad;
    }
    // Member ids are strings as elsewhere in the API: a list holding a number is refused, and so
    // is a string where a list belongs.
    EXPECT_EQ(api->SaveGroup(a.caller, {{"groupName", "g"}, {"memberIds", {5}}}).status, 400);
    EXPECT_EQ(api->SaveGroup(a.caller, {{"groupName", "g"}, {"memberIds", "5"}}).status, 400);
    EXPECT_EQ(api->FetchMemberships(a.caller, std::to_string(a.id)).body["groups"].size(), 0u);
}

TEST_P(BackendApiTest, SqlAndQuotesInTextAreStoredAndReadBackVerbatim) {
    // Quotes that would end an SQL string, comment marks, the LIKE wildcards, a backslash and text
    // outside ASCII. Stored as parameters or correctly escaped, each comes back byte for byte.
    const std::string tricky[] = {
        "Robert'); DROP TABLE accounts;--",
        "\" OR \"1\"=\"1",
        "%_\\' ; SELECT * FROM sessions",
        "Пилот ✈ 飞行员",
    };
    TestAccount a = Create("device-000a");
    Json profile = Json::object();
    // Each text serves as key and as value, so both ways into the profile are covered; the loop
    // below uses them as group names.
    for (std::size_t i = 0; i < std::size(tricky); ++i) profile[tricky[i]] = tricky[i];
    ASSERT_EQ(api->SaveProfile(a.caller, {{"profileData", profile}}).status, 200);
    for (const std::string& name : tricky) {
        ASSERT_EQ(api->SaveGroup(a.caller, {{"groupName", name}}).status, 201) << name;
    }
    // Reopening makes the comparison run against what the database holds, not against anything the
    // old api kept in memory.
    Open();
    a.caller = WithToken(a.token);
    using Table = std::map<std::string, std::string>;
    // Both sides become sorted maps, so the comparison rests on keys and values alone and not on
    // the order of the JSON members.
    EXPECT_EQ(api->FetchAccount(a.caller, std::to_string(a.id)).body["account"]["profileData"].get<Table>(),
              profile.get<Table>());
    ApiResult groups = api->FetchMemberships(a.caller, std::to_string(a.id));
    ASSERT_EQ(groups.body["groups"].size(), std::size(tricky));
    for (std::size_t i = 0; i < std::size(tricky); ++i) EXPECT_EQ(groups.body["groups"][i]["groupName"], tricky[i]);
    // Looking a group up by a name full of quotes has to find it too; the caller is already a
    // member, so nothing is added.
    EXPECT_EQ(api->JoinGroup(a.caller, tricky[0]).status, 200);
}

TEST_P(BackendApiTest, ScoresAndSessionsSurviveARestart) {
    TestAccount a = Create("device-000a");
    TestAccount b = Create("device-000b");
    // Both reach 5, then a moves on to 8, so a leads 8 to 5 when the database is reopened.
    Submit(a, 5);
    Submit(b, 5);
    Submit(a, 8);
    Open();
    // Authenticates with the token issued before the restart, so the session must have been
    // stored, not held in memory.
    server::Caller caller = WithToken(b.token);
    ASSERT_EQ(caller.account, b.id);
    ApiResult top = api->TopScores(caller, "_varnok", "1", "10");
    ASSERT_EQ(top.body["entries"].size(), 2u);
    EXPECT_EQ(top.body["entries"][0]["accountId"], std::to_string(a.id));
    EXPECT_EQ(top.body["entries"][1]["accountId"], std::to_string(b.id));
    // b now draws level at 8 and still gets place 2, so the order in which scores were reached has
    // to be stored with them.
    EXPECT_EQ(api->SubmitScore(caller, "_varnok", {{"score", "8"}}).body, Json({{"best", 8}, {"place", 2}}))
        << "the tie goes to the score reached earlier, before the restart";
}

// Runs every test above once for each entry of TestDatabases(), with DatabaseName() supplying the
// last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, BackendApiTest, ::testing::ValuesIn(TestDatabases()), DatabaseName);

}  // namespace
}  // namespace sky::test
