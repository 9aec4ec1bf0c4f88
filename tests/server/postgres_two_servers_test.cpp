// Two skyturret-server processes on one PostgreSQL database, as behind a
// load balancer: a score posted to either shows in the other's places and
// top page, through the database's notifications.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/server/http_test_client.h"
#include "tests/server/postgres_test_database.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

const std::string kBoard = "_varnok";

// The entries of a server's top page as "accountId:points" in order, or
// the reply's status when it failed.
std::string TopPage(std::uint16_t port, const std::string& token) {
    auto reply = Fetch(port, "GET", "/api/v1/leaderboards/" + kBoard + "/top?page=1&perPage=10", "", token);
    if (!reply || reply->status != 200) return "status " + std::to_string(reply ? reply->status : 0);
    const Json body = reply->JsonBody();
    std::string page;
    for (const Json& entry : body["entries"]) {
        if (!page.empty()) page += " ";
        page += entry["accountId"].get<std::string>() + ":" + std::to_string(entry["points"].get<std::int64_t>());
    }
    return page;
}

// The caller's own entry on a server as "place:points".
std::string OwnEntry(std::uint16_t port, const std::string& token) {
    auto reply = Fetch(port, "GET", "/api/v1/leaderboards/" + kBoard + "/me", "", token);
    if (!reply || reply->status != 200) return "status " + std::to_string(reply ? reply->status : 0);
    const Json entry = reply->JsonBody()["entry"];
    if (entry.is_null()) return "none";
    return std::to_string(entry["place"].get<std::int64_t>()) + ":" +
           std::to_string(entry["points"].get<std::int64_t>());
}

int Post(std::uint16_t port, const HttpAccount& account, int points) {
    auto reply = Fetch(port, "POST", "/api/v1/leaderboards/" + kBoard + "/scores",
                       Json{{"score", std::to_string(points)}}.dump(), account.token);
    return reply ? reply->status : 0;
}

// Asks again until `read` answers `expected`, a bounded number of times:
// each try is a reply of the server; the pause between tries only spares
// the machine and nothing depends on its length. Answers the last reply.
std::string PollUntil(const std::function<std::string()>& read, const std::string& expected) {
    std::string last;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        last = read();
        if (last == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return last;
}

TEST(PostgresTwoServers, AScorePostedToEitherServerShowsInTheOthersPlacesAndTopPage) {
    SKY_SKIP_WITHOUT_POSTGRES();
    ServerProcess first(ServerDatabase::Postgres);
    ASSERT_TRUE(first.Listening()) << first.FirstLine() << first.Err();
    ServerProcess second(ServerDatabase::Postgres, {}, first.Database());
    ASSERT_TRUE(second.Listening()) << second.FirstLine() << second.Err();

    HttpAccount ace = CreateHttpAccount(first.Port());
    HttpAccount wing = CreateHttpAccount(second.Port());
    ASSERT_FALSE(ace.token.empty());
    ASSERT_FALSE(wing.token.empty());

    ASSERT_EQ(Post(first.Port(), ace, 9), 200);
    ASSERT_EQ(Post(second.Port(), wing, 5), 200);
    const std::string acePage = ace.id + ":9 " + wing.id + ":5";
    EXPECT_EQ(PollUntil([&] { return TopPage(second.Port(), wing.token); }, acePage), acePage);
    EXPECT_EQ(PollUntil([&] { return TopPage(first.Port(), ace.token); }, acePage), acePage);
    // A session made on one server is good on the other: they share it too.
    EXPECT_EQ(OwnEntry(second.Port(), ace.token), "1:9");
    EXPECT_EQ(OwnEntry(first.Port(), wing.token), "2:5");

    // The other way round, and past the leader.
    ASSERT_EQ(Post(second.Port(), wing, 12), 200);
    const std::string wingPage = wing.id + ":12 " + ace.id + ":9";
    EXPECT_EQ(PollUntil([&] { return TopPage(first.Port(), ace.token); }, wingPage), wingPage);
    EXPECT_EQ(OwnEntry(first.Port(), ace.token), "2:9");
    EXPECT_EQ(OwnEntry(first.Port(), wing.token), "1:12");
}

}  // namespace
}  // namespace sky::test
