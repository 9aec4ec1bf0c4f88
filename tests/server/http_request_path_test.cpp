// The request path's pieces that need no network: the route table, the
// bounds on a JSON body, the Bearer header, the error mapping over a
// database that fails, and the command line.
#include <gtest/gtest.h>

#include "server/leaderboard_index.h"
#include "server/rate_limiter.h"
#include "server/request_path.h"
#include "server/server_options.h"

namespace sky::server {
namespace {

struct RouteCase {
    const char* method;
    const char* target;
    const char* pattern;  // nullptr: no route
    bool pathKnown;
    std::vector<std::string> params;
};

TEST(RouteTable, MatchesMethodAndPatternAndDecodesTheParameters) {
    const RouteCase cases[] = {
        {"POST", "/api/v1/accounts", "/api/v1/accounts", false, {}},
        {"GET", "/api/v1/accounts", nullptr, true, {}},
        {"POST", "/api/v1/login", "/api/v1/login", false, {}},
        {"PUT", "/api/v1/me/profile", "/api/v1/me/profile", false, {}},
        {"POST", "/api/v1/me/profile", nullptr, true, {}},
        {"POST", "/api/v1/leaderboards/_varnok/scores", "/api/v1/leaderboards/{board}/scores", false, {"_varnok"}},
        {"GET",
         "/api/v1/leaderboards/_varnok/top?page=2&perPage=5",
         "/api/v1/leaderboards/{board}/top",
         false,
         {"_varnok"}},
        {"GET", "/api/v1/leaderboards/b/me", "/api/v1/leaderboards/{board}/me", false, {"b"}},
        {"GET", "/api/v1/accounts/42", "/api/v1/accounts/{id}", false, {"42"}},
        {"GET", "/api/v1/accounts/42/groups", "/api/v1/accounts/{id}/groups", false, {"42"}},
        {"POST", "/api/v1/groups", "/api/v1/groups", false, {}},
        {"POST",
         "/api/v1/groups/Sky%20Aces%2F%E2%9C%88/members",
         "/api/v1/groups/{name}/members",
         false,
         {"Sky Aces/\xE2\x9C\x88"}},
        {"GET", "/VarnokServer/Time.php", "/VarnokServer/Time.php", false, {}},
        {"POST", "/VarnokServer/Time.php", nullptr, true, {}},
        {"GET", "/api/v1/leaderboards//top", nullptr, false, {}},  // an empty segment is no parameter
        {"GET", "/api/v1/accounts/42/", nullptr, false, {}},
        {"GET", "/nowhere", nullptr, false, {}},
        {"GET", "http://example.org/VarnokServer/Time.php", nullptr, false, {}},
        {"get", "/VarnokServer/Time.php", nullptr, true, {}},  // methods are case-sensitive
    };
    for (const RouteCase& c : cases) {
        const RouteMatch match = MatchRoute(c.method, c.target);
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        if (c.pattern) {
            ASSERT_NE(match.route, nullptr);
            EXPECT_EQ(match.route->pattern, c.pattern);
            EXPECT_EQ(match.params, c.params);
            EXPECT_FALSE(match.malformed);
        } else {
            EXPECT_EQ(match.route, nullptr);
            EXPECT_EQ(match.pathKnown, c.pathKnown);
        }
    }
}

TEST(RouteTable, AKnownPathWithAnotherMethodNamesTheAllowedOnes) {
    EXPECT_EQ(MatchRoute("DELETE", "/api/v1/accounts/7").allow, "GET");
    EXPECT_EQ(MatchRoute("GET", "/api/v1/groups/x/members").allow, "POST");
}

TEST(RouteTable, ABadPercentEscapeIsMalformedAndTheQueryIsDecoded) {
    EXPECT_TRUE(MatchRoute("POST", "/api/v1/groups/a%2/members").malformed);
    EXPECT_TRUE(MatchRoute("POST", "/api/v1/groups/%zz/members").malformed);
    EXPECT_TRUE(MatchRoute("GET", "/api/v1/leaderboards/b/top?page=%").malformed);
    const RouteMatch match = MatchRoute("GET", "/api/v1/leaderboards/b/top?perPage=5&page=1&page=3&x");
    EXPECT_EQ(match.query.Get("page", "1"), "3");
    EXPECT_EQ(match.query.Get("perPage", "10"), "5");
    EXPECT_EQ(match.query.Get("missing", "fallback"), "fallback");
}

TEST(RequestBody, NestingIsBoundedOutsideStringsOnly) {
    const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    const std::string atLimit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_FALSE(JsonDepthWithin(deep, kMaxJsonDepth));
    EXPECT_TRUE(JsonDepthWithin(atLimit, kMaxJsonDepth));
    EXPECT_TRUE(JsonDepthWithin("{\"a\": \"" + std::string(100, '[') + "\"}", kMaxJsonDepth));
    EXPECT_TRUE(JsonDepthWithin("{\"a\": \"\\\"" + std::string(100, '{') + "\"}", kMaxJsonDepth));
}

TEST(RequestBody, OnlyABearerTokenIsTaken) {
    EXPECT_EQ(BearerToken("Bearer abc"), "abc");
    EXPECT_EQ(BearerToken("bearer  abc "), "abc");
    EXPECT_EQ(BearerToken("Basic YWxhZGRpbjpvcGVuc2VzYW1l"), "");
    EXPECT_EQ(BearerToken("Bearer "), "");
    EXPECT_EQ(BearerToken(""), "");
}

// A database that fails on every call, as one does when it goes away.
// A database failure's message names no value (the storage's promise); any
// other exception's may quote its input, as a JSON parser's does.
template <typename Failure>
class FailingStorage : public Storage {
public:
    static constexpr const char* kMessage =
        std::is_same_v<Failure, StorageError> ? "disk I/O error" : "syntax error near 'device-1234'";

    std::optional<std::int64_t> CreateAccount(const std::string&, const std::string&, const ProfileData&) override {
        throw Failure(kMessage);
    }
    std::optional<AccountRow> AccountByName(const std::string&) override { throw Failure(kMessage); }
    std::optional<AccountRow> AccountById(std::int64_t) override { throw Failure(kMessage); }
    std::vector<AccountRow> AccountsByIds(const std::vector<std::int64_t>&) override { throw Failure(kMessage); }
    bool SaveProfile(std::int64_t, const ProfileData&) override { throw Failure(kMessage); }
    void SaveSession(const std::string&, std::int64_t, std::int64_t) override { throw Failure(kMessage); }
    std::optional<std::int64_t> SessionAccount(const std::string&, std::int64_t) override { throw Failure(kMessage); }
    void DeleteExpiredSessions(std::int64_t) override { throw Failure(kMessage); }
    std::optional<ScoreRow> SubmitBest(const std::string&, std::int64_t, std::int64_t) override {
        throw Failure(kMessage);
    }
    std::optional<ScoreRow> ScoreOf(const std::string&, std::int64_t) override { throw Failure(kMessage); }
    void ForEachScore(const std::function<void(const ScoreRow&)>&) override { throw Failure(kMessage); }
    std::int64_t CountScores(const std::string&) override { throw Failure(kMessage); }
    std::int64_t PlaceByCount(const std::string&, std::int64_t, std::int64_t) override { throw Failure(kMessage); }
    bool CreateGroup(const std::string&, const std::vector<std::int64_t>&) override { throw Failure(kMessage); }
    JoinResult JoinGroup(const std::string&, std::int64_t) override { throw Failure(kMessage); }
    std::vector<GroupRow> GroupsOf(std::int64_t) override { throw Failure(kMessage); }
    std::string GetOrCreateMeta(const std::string&, const std::string&) override { throw Failure(kMessage); }
    void SaveStartEvent(const server::StartEventRow&) override { throw Failure(kMessage); }
    std::vector<server::StartEventRow> StartEventsOf(const std::string&) override { throw Failure(kMessage); }
    void SaveAdImpression(const server::AdImpressionRow&) override { throw Failure(kMessage); }
    std::vector<server::AdImpressionRow> AdImpressionsOf(const std::string&) override { throw Failure(kMessage); }
};

template <typename Failure>
Reply ServeOnFailingDatabase(const RequestView& request, std::vector<std::string>& logLines) {
    auto shared = std::make_shared<ApiShared>();
    shared->aliasKey = std::string(32, 'k');
    shared->limits = std::make_shared<RateLimiter>();
    shared->index = std::make_shared<LeaderboardIndex>();
    shared->nowSec = [] { return std::int64_t{1798181112}; };
    BackendApi api(shared, std::make_unique<FailingStorage<Failure>>());
    RequestPath path(api, shared->nowSec, [&](const std::string& line) { logLines.push_back(line); });
    return path.Serve(request);
}

TEST(ErrorMapping, ADatabaseFailureIsA503WithNoDataAndAnyOtherFailureA500) {
    const std::string token(64, 'a');
    const std::string authorization = "Bearer " + token;
    const RequestView requests[] = {
        {"GET", "/api/v1/leaderboards/_varnok/top", authorization, "", "127.0.0.1"},
        {"POST", "/api/v1/login", "", R"({"name": "device-1234", "password": "12345"})", "127.0.0.1"},
    };
    for (const RequestView& request : requests) {
        SCOPED_TRACE(std::string(request.target));
        std::vector<std::string> log;
        const Reply unavailable = ServeOnFailingDatabase<StorageError>(request, log);
        EXPECT_EQ(unavailable.status, 503);
        EXPECT_EQ(unavailable.body, R"({"error":"The database is unavailable"})");
        const Reply failed = ServeOnFailingDatabase<std::runtime_error>(request, log);
        EXPECT_EQ(failed.status, 500);
        EXPECT_EQ(failed.body, R"({"error":"Internal server error"})");
        for (const std::string& line : log) {
            EXPECT_EQ(line.find(token), std::string::npos) << line;
            EXPECT_EQ(line.find("device-1234"), std::string::npos) << line;
        }
    }
}

TEST(ErrorMapping, TheClockNeedsNoDatabase) {
    std::vector<std::string> log;
    const Reply clock =
        ServeOnFailingDatabase<StorageError>({"GET", "/VarnokServer/Time.php", "", "", "127.0.0.1"}, log);
    EXPECT_EQ(clock.status, 200);
    EXPECT_EQ(clock.contentType.rfind("text/plain", 0), 0u);
    EXPECT_EQ(clock.body, "2026:359:20261225:064512");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" 127.0.0.1 GET /VarnokServer/Time.php 200 "), std::string::npos) << log[0];
}

struct PasswordCase {
    const char* url;
    const char* shown;
};

TEST(ServerCommandLine, APostgresPasswordIsNeverShown) {
    const PasswordCase cases[] = {
        {"postgresql://sky:s3cret@db.example:5432/sky", "postgresql://sky:***@db.example:5432/sky"},
        {"postgres://sky@db.example/sky", "postgres://sky@db.example/sky"},
        {"postgresql://sky:p%40ss@db/sky?sslmode=require", "postgresql://sky:***@db/sky?sslmode=require"},
        {"postgresql:///sky?user=sky&password=s3cret&host=/tmp", "postgresql:///sky?user=sky&password=***&host=/tmp"},
        {"host=db user=sky password=s3cret dbname=sky", "host=db user=sky password=*** dbname=sky"},
        {"host=db password='s3 cret' dbname=sky", "host=db password='***' dbname=sky"},
    };
    for (const PasswordCase& c : cases) EXPECT_EQ(WithoutPassword(c.url), c.shown);
    EXPECT_EQ(ScrubPassword("password authentication failed (s3cret)", "postgresql://sky:s3cret@db/sky"),
              "password authentication failed (***)");
}

struct CommandLineCase {
    std::vector<std::string> args;
    int exitCode;  // 0 with options: runs
    bool runs;
};

TEST(ServerCommandLine, NeedsExactlyOneDatabaseAndValuesInRange) {
    const CommandLineCase cases[] = {
        {{"--db", "x.sqlite"}, 0, true},
        {{"--postgres", "postgresql:///sky", "--port", "0", "--threads", "3"}, 0, true},
        {{"--help"}, 0, false},
        {{}, 2, false},
        {{"--db", "x.sqlite", "--postgres", "postgresql:///sky"}, 2, false},
        {{"--db", "x.sqlite", "--port", "65536"}, 2, false},
        {{"--db", "x.sqlite", "--port", "-1"}, 2, false},
        {{"--db", "x.sqlite", "--port", "http"}, 2, false},
        {{"--db", "x.sqlite", "--threads", "100000"}, 2, false},
        {{"--db", "x.sqlite", "--address", "localhost:80"}, 2, false},
        {{"--db", "x.sqlite", "--header-timeout-ms", "0"}, 2, false},
        {{"--db", "x.sqlite", "--bogus"}, 2, false},
        {{"--db"}, 2, false},
    };
    for (const CommandLineCase& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + " ";
        SCOPED_TRACE(joined);
        const ParsedCommandLine parsed = ParseServerCommandLine(c.args);
        EXPECT_EQ(parsed.options.has_value(), c.runs);
        EXPECT_EQ(parsed.exitCode, c.exitCode);
        if (!c.runs) {
            EXPECT_FALSE(parsed.message.empty());
        }
    }
    const ParsedCommandLine defaults = ParseServerCommandLine({"--db", "x.sqlite"});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->address, "127.0.0.1");
    EXPECT_EQ(defaults.options->headerTimeoutMs, 10000);
    EXPECT_EQ(defaults.options->idleTimeoutMs, 30000);
}

}  // namespace
}  // namespace sky::server
