// Every route through HTTP once against the real server: status and body
// shape as the server's interface gives them.
#include <gtest/gtest.h>

#include <regex>

#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

class HttpRoutes : public ::testing::TestWithParam<ServerDatabase> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER_DATABASE(GetParam());
        server = std::make_unique<ServerProcess>(GetParam());
        ASSERT_TRUE(server->Listening()) << server->FirstLine() << server->Err();
    }
    std::uint16_t Port() const { return server->Port(); }

    std::unique_ptr<ServerProcess> server;
};

void ExpectAccountShape(const Json& account) {
    ASSERT_TRUE(account.is_object()) << account;
    ASSERT_TRUE(account["accountId"].is_string()) << account;
    EXPECT_TRUE(account["name"].is_string()) << account;
    EXPECT_TRUE(account["profileData"].is_object()) << account;
}

TEST_P(HttpRoutes, TheClockAnswersFourFieldsInPlainText) {
    const auto reply = Fetch(Port(), "GET", "/VarnokServer/Time.php");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->Header("content-type").rfind("text/plain", 0), 0u);
    EXPECT_TRUE(std::regex_match(reply->body, std::regex(R"(\d{4}:\d{1,3}:\d{8}:\d{6})"))) << reply->body;
}

TEST_P(HttpRoutes, AnAccountIsCreatedOnceAndLogsIn) {
    const std::string name = UniqueName("device-");
    const Json body{{"name", name}, {"password", "12345"}, {"profileData", {{"fly_player", "{}"}}}};
    const auto created = Fetch(Port(), "POST", "/api/v1/accounts", body.dump());
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201) << created->body;
    EXPECT_EQ(created->Header("content-type"), "application/json");
    const Json createdJson = created->JsonBody();
    ExpectAccountShape(createdJson["account"]);
    EXPECT_EQ(createdJson["account"]["name"], name);  // its own creation shows its name
    EXPECT_EQ(createdJson["account"]["profileData"]["fly_player"], "{}");
    EXPECT_EQ(createdJson["token"].get<std::string>().size(), 64u);
    EXPECT_GT(createdJson["expiresInSec"].get<std::int64_t>(), 0);

    const auto again = Fetch(Port(), "POST", "/api/v1/accounts", body.dump());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(again->JsonBody(), Json({{"error", "This username has already been taken"}}));

    const auto login = Fetch(Port(), "POST", "/api/v1/login", Json{{"name", name}, {"password", "12345"}}.dump());
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200) << login->body;
    EXPECT_EQ(login->JsonBody()["account"]["accountId"], createdJson["account"]["accountId"]);
    EXPECT_NE(login->JsonBody()["token"], createdJson["token"]);

    const auto wrong = Fetch(Port(), "POST", "/api/v1/login", Json{{"name", name}, {"password", "54321"}}.dump());
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_EQ(wrong->JsonBody(), Json({{"error", "Wrong name or password"}}));
}

TEST_P(HttpRoutes, ProfileScoresAndTheLeaderboardGoThroughHttp) {
    const HttpAccount first = CreateHttpAccount(Port());
    const HttpAccount second = CreateHttpAccount(Port());
    ASSERT_FALSE(first.token.empty());
    ASSERT_FALSE(second.token.empty());
    const std::string board = "/api/v1/leaderboards/" + UniqueName("b");

    const Json profile{{"profileData", {{"fly_player", R"({"nick":"Ace"})"}}}};
    const auto saved = Fetch(Port(), "PUT", "/api/v1/me/profile", profile.dump(), first.token);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    EXPECT_EQ(saved->JsonBody()["account"]["profileData"], profile["profileData"]);

    const auto none = Fetch(Port(), "GET", board + "/me", "", first.token);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 200);
    EXPECT_EQ(none->JsonBody(), Json({{"entry", nullptr}}));

    const auto posted = Fetch(Port(), "POST", board + "/scores", R"({"score": "17"})", first.token);
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    EXPECT_EQ(posted->JsonBody(), Json({{"best", 17}, {"place", 1}}));
    const auto lower = Fetch(Port(), "POST", board + "/scores", R"({"score": "3"})", first.token);
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->JsonBody(), Json({{"best", 17}, {"place", 1}}));
    const auto other = Fetch(Port(), "POST", board + "/scores", R"({"score": "9"})", second.token);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->JsonBody(), Json({{"best", 9}, {"place", 2}}));

    const auto top = Fetch(Port(), "GET", board + "/top?page=1&perPage=10", "", second.token);
    ASSERT_TRUE(top);
    ASSERT_EQ(top->status, 200) << top->body;
    const Json entries = top->JsonBody()["entries"];
    ASSERT_EQ(entries.size(), 2u) << top->body;
    EXPECT_EQ(entries[0]["place"], 1);
    EXPECT_EQ(entries[0]["accountId"], first.id);
    EXPECT_EQ(entries[0]["points"], 17);
    ExpectAccountShape(entries[0]["account"]);
    EXPECT_EQ(entries[0]["account"]["name"].get<std::string>().rfind("Pilot-", 0), 0u);
    EXPECT_EQ(entries[1]["accountId"], second.id);
    EXPECT_EQ(top->body.find(first.name), std::string::npos);  // never another account's name

    const auto mine = Fetch(Port(), "GET", board + "/me", "", second.token);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->JsonBody()["entry"]["place"], 2);
    EXPECT_EQ(mine->JsonBody()["entry"]["points"], 9);
}

TEST_P(HttpRoutes, AccountsAndGroupsGoThroughHttp) {
    const HttpAccount first = CreateHttpAccount(Port());
    const HttpAccount second = CreateHttpAccount(Port());
    ASSERT_FALSE(first.token.empty());

    const auto own = Fetch(Port(), "GET", "/api/v1/accounts/" + first.id, "", first.token);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->status, 200) << own->body;
    ExpectAccountShape(own->JsonBody()["account"]);
    EXPECT_EQ(own->JsonBody()["account"]["name"], first.name);
    const auto others = Fetch(Port(), "GET", "/api/v1/accounts/" + second.id, "", first.token);
    ASSERT_TRUE(others);
    EXPECT_EQ(others->status, 200);
    EXPECT_EQ(others->body.find(second.name), std::string::npos);
    const auto unknown = Fetch(Port(), "GET", "/api/v1/accounts/999999999999", "", first.token);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    const std::string group = UniqueName("Sky Aces ");
    const Json create{{"groupName", group}, {"memberIds", Json::array()}};
    const auto created = Fetch(Port(), "POST", "/api/v1/groups", create.dump(), first.token);
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201) << created->body;
    EXPECT_EQ(created->JsonBody()["group"]["groupName"], group);
    EXPECT_EQ(created->JsonBody()["group"]["members"].size(), 1u);
    const auto taken = Fetch(Port(), "POST", "/api/v1/groups", create.dump(), second.token);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 409);

    std::string encoded;
    for (char c : group) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    const auto joined = Fetch(Port(), "POST", "/api/v1/groups/" + encoded + "/members", "{}", second.token);
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->status, 200) << joined->body;
    EXPECT_EQ(joined->JsonBody()["group"]["members"].size(), 2u);
    EXPECT_EQ(joined->body.find(first.name), std::string::npos);
    const auto noGroup = Fetch(Port(), "POST", "/api/v1/groups/" + UniqueName("none") + "/members", "", second.token);
    ASSERT_TRUE(noGroup);
    EXPECT_EQ(noGroup->status, 404);

    const auto memberships = Fetch(Port(), "GET", "/api/v1/accounts/" + second.id + "/groups", "", second.token);
    ASSERT_TRUE(memberships);
    ASSERT_EQ(memberships->status, 200) << memberships->body;
    const Json groups = memberships->JsonBody()["groups"];
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]["groupName"], group);
    EXPECT_EQ(groups[0]["members"].size(), 2u);
}

TEST_P(HttpRoutes, UnknownPathsAndMethodsAndMissingTokensAreRefused) {
    const auto unknown = Fetch(Port(), "GET", "/api/v1/nothing");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_TRUE(unknown->JsonBody()["error"].is_string());
    const auto method = Fetch(Port(), "DELETE", "/api/v1/accounts/1");
    ASSERT_TRUE(method);
    EXPECT_EQ(method->status, 405);
    EXPECT_EQ(method->Header("allow"), "GET");

    const std::string board = "/api/v1/leaderboards/b";
    const std::pair<const char*, std::string> needAccount[] = {
        {"PUT", "/api/v1/me/profile"},
        {"POST", board + "/scores"},
        {"GET", board + "/top"},
        {"GET", board + "/me"},
        {"GET", "/api/v1/accounts/1"},
        {"POST", "/api/v1/groups"},
        {"POST", "/api/v1/groups/g/members"},
        {"GET", "/api/v1/accounts/1/groups"},
    };
    for (const std::string& token : {std::string(), std::string(64, 'f'), std::string("not-a-token")}) {
        for (const auto& [verb, target] : needAccount) {
            const auto reply = Fetch(Port(), verb, target, "{}", token);
            ASSERT_TRUE(reply) << verb << " " << target;
            EXPECT_EQ(reply->status, 401) << verb << " " << target << " " << token;
            EXPECT_EQ(reply->JsonBody(), Json({{"error", "Not logged in"}}));
        }
    }
}

TEST_P(HttpRoutes, KeepAliveServesSeveralRequestsOnOneConnection) {
    HttpConnection connection(Port());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(connection.Send(RequestBytes("GET", "/VarnokServer/Time.php")));
        const auto reply = connection.Read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_TRUE(reply->keepAlive);
    }
    // Two pipelined requests in one write are answered in order.
    ASSERT_TRUE(connection.Send(RequestBytes("GET", "/VarnokServer/Time.php") + RequestBytes("GET", "/nowhere")));
    const auto firstReply = connection.Read();
    const auto secondReply = connection.Read();
    ASSERT_TRUE(firstReply && secondReply);
    EXPECT_EQ(firstReply->status, 200);
    EXPECT_EQ(secondReply->status, 404);
}

TEST_P(HttpRoutes, TheAccessLogShowsRoutePatternsButNoNameTokenOrBody) {
    const HttpAccount account = CreateHttpAccount(Port());
    ASSERT_FALSE(account.token.empty());
    const std::string board = UniqueName("privateboard");
    ASSERT_TRUE(Fetch(Port(), "POST", "/api/v1/leaderboards/" + board + "/scores", R"({"score": "5"})", account.token));
    ASSERT_TRUE(Fetch(Port(), "GET", "/api/v1/" + UniqueName("privatepath"), "", account.token));
    ASSERT_TRUE(server->WaitForErr("POST /api/v1/leaderboards/{board}/scores 200"));
    ASSERT_TRUE(server->WaitForErr(" GET - 404 "));
    const std::string log = server->Err();
    EXPECT_NE(log.find(" 127.0.0.1 POST /api/v1/accounts 201 "), std::string::npos) << log;
    for (const std::string& secret :
         {account.name, account.token, board, std::string("privatepath"), std::string("\"score\"")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
}

INSTANTIATE_TEST_SUITE_P(Databases, HttpRoutes, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

}  // namespace
}  // namespace sky::test
