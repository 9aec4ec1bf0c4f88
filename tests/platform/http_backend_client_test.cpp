// The backend client over HTTP against a scripted server on a loopback
// port: what each operation sends, what it makes of the reply, what a
// refusal, a malformed reply, no server and a server that never answers
// give, and that callbacks run only in the drain of the main-thread queue,
// never after the client is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/backend_client.h"
#include "platform/json.h"
#include "platform/main_thread_queue.h"
#include "tests/common/scripted_http_server.h"

namespace sky::test {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string AccountJson(const std::string& id, const std::string& name, const Json& profile = Json::object()) {
    return Json{{"accountId", id}, {"name", name}, {"profileData", profile}}.dump();
}

std::string SessionReply(const std::string& id = "42", const std::string& name = "DEVICE0001",
                         const Json& profile = Json::object()) {
    return "{\"account\": " + AccountJson(id, name, profile) + ", \"token\": \"" + kToken +
           "\", \"expiresInSec\": 2592000}";
}

ScriptedReply Ok(std::string body, int status = 200) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

class HttpBackendClientTest : public ::testing::Test {
protected:
    std::unique_ptr<BackendClient> Client(const std::string& baseUrl, double requestTimeoutSec = 10.0) {
        HttpBackendSettings settings;
        settings.baseUrl = baseUrl;
        settings.connectTimeoutSec = 5.0;
        settings.requestTimeoutSec = requestTimeoutSec;
        return MakeHttpBackendClient(settings, queue);
    }

    // The main loop: drains the queue until `done` holds. Waits for the
    // replies themselves; the bound is a safety net only.
    template <class Done>
    bool DrainUntil(Done done, double boundSec = 10.0) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            draining = true;
            queue.Drain();
            draining = false;
            if (done()) return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(boundSec)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Logs `client` in against a server whose handler answers the log-in.
    void LogIn(BackendClient& client) {
        bool answered = false;
        bool ok = false;
        client.logIn("DEVICE0001", "12345", [&](bool success, const std::string&) {
            answered = true;
            ok = success;
        });
        ASSERT_TRUE(DrainUntil([&] { return answered; }));
        ASSERT_TRUE(ok);
    }

    // Every callback checks it runs on the main loop, inside a drain.
    void OnMainLoop() {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        EXPECT_TRUE(draining);
    }

    MainThreadQueue queue;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool draining = false;
};

// A server that answers the log-in and then whatever the case scripts.
ScriptedHttpServer::Handler LoginThen(ScriptedReply reply) {
    return [reply](const ScriptedRequest& request) {
        if (request.target == "/api/v1/login") return Ok(SessionReply());
        return reply;
    };
}

TEST_F(HttpBackendClientTest, LogInSendsNameAndPasswordAndKeepsTheAccountAndItsToken) {
    ScriptedHttpServer server([](const ScriptedRequest&) {
        return Ok(SessionReply("42", "DEVICE0001", Json{{"fly_player", "{\"plNick\":\"Ace\"}"}}));
    });
    ASSERT_TRUE(server.Listening());
    auto client = Client(server.BaseUrl());
    EXPECT_TRUE(client->isReady());
    EXPECT_EQ(client->currentAccount(), nullptr);
    LogIn(*client);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/login");
    EXPECT_EQ(requests[0].Header("authorization"), "");
    EXPECT_EQ(requests[0].Header("content-type"), "application/json");
    EXPECT_EQ(Json::parse(requests[0].body), (Json{{"name", "DEVICE0001"}, {"password", "12345"}}));

    const BackendAccount* account = client->currentAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->accountId, 42);
    EXPECT_EQ(account->accountName, "DEVICE0001");
    EXPECT_EQ(account->accountPassword, "12345");
    EXPECT_EQ(account->profileData.at("fly_player"), "{\"plNick\":\"Ace\"}");
    EXPECT_EQ(client->RequestsInFlight(), 0);
}

// Each operation after the log-in: its request line, its token and body,
// and what its callback receives, written as JSON to compare whole.
TEST_F(HttpBackendClientTest, EveryOperationSendsItsRequestWithTheTokenAndMapsItsReply) {
    const std::string entry =
        R"({"place": 11, "accountId": "7", "points": 17, "account": {"accountId": "7", "name": "Pilot-7QX2",)"
        R"( "profileData": {"fly_player": "{}"}}})";
    const std::string group = R"({"groupName": "Test Group", "members": [)" + AccountJson("42", "DEVICE0001") + "]}";
    struct Case {
        const char* name;
        std::function<void(BackendClient&, Json&)> call;  // sets the Json when its callback runs
        const char* method;
        const char* target;
        const char* body;  // the JSON sent; null for none
        std::string reply;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"submitScore", [](BackendClient& c, Json& got) { c.submitScore("17", "_varnok", [&](bool ok) { got = ok; }); },
         "POST", "/api/v1/leaderboards/_varnok/scores", R"({"score": "17"})", R"({"best": 17, "place": 3})", true},
        {"fetchTopScores",
         [](BackendClient& c, Json& got) {
             c.fetchTopScores("_varnok", ScoreScope::AllTime, 1, 10, [&](const std::vector<ScoreEntry>& entries) {
                 got = Json::array();
                 for (const auto& e : entries)
                     got.push_back({e.place, e.accountId, e.points, e.account.accountName,
                                    e.account.profileData.at("fly_player")});
             });
         },
         "GET", "/api/v1/leaderboards/_varnok/top?page=1&perPage=10", nullptr, "{\"entries\": [" + entry + "]}",
         Json::array({Json::array({11, "7", 17, "Pilot-7QX2", "{}"})})},
        {"fetchAccountScore",
         [](BackendClient& c, Json& got) {
             c.fetchAccountScore("_varnok", *c.currentAccount(), ScoreInterval::Total, 1,
                                 [&](const ScoreEntry* e, int page, const std::string& error) {
                                     got = {e ? e->place : -1, e ? e->PointsAsFloat() : -1.0f, page, error};
                                 });
         },
         "GET", "/api/v1/leaderboards/_varnok/me", nullptr, "{\"entry\": " + entry + "}",
         Json::array({11, 17.0, 2, ""})},
        {"fetchAccountScore with no score yet",
         [](BackendClient& c, Json& got) {
             c.fetchAccountScore("_varnok", *c.currentAccount(), ScoreInterval::Total, 1,
                                 [&](const ScoreEntry* e, int page, const std::string& error) {
                                     got = {e != nullptr, page, error};
                                 });
         },
         "GET", "/api/v1/leaderboards/_varnok/me", nullptr, R"({"entry": null})", Json::array({false, 0, ""})},
        {"fetchAccount",
         [](BackendClient& c, Json& got) {
             c.fetchAccount(7, [&](const BackendAccount* a) {
                 got = a ? Json{a->accountId, a->accountName} : Json(nullptr);
             });
         },
         "GET", "/api/v1/accounts/7", nullptr, "{\"account\": " + AccountJson("7", "Pilot-7QX2") + "}",
         Json::array({7, "Pilot-7QX2"})},
        {"saveGroup",
         [](BackendClient& c, Json& got) {
             BackendGroup g{"Test Group", {*c.currentAccount()}};
             c.saveGroup(g, [&](bool ok, const std::string& error) { got = {ok, error}; });
         },
         "POST", "/api/v1/groups", R"({"groupName": "Test Group", "memberIds": ["42"]})", "{\"group\": " + group + "}",
         Json::array({true, ""})},
        {"joinGroup, its name percent-encoded",
         [](BackendClient& c, Json& got) {
             c.joinGroup(BackendGroup{"Test Group/\xC3\xA4?%", {}}, [&](bool ok, const std::string& error) {
                 got = {ok, error};
             });
         },
         "POST", "/api/v1/groups/Test%20Group%2F%C3%A4%3F%25/members", "{}", "{\"group\": " + group + "}",
         Json::array({true, ""})},
        {"fetchMemberships",
         [](BackendClient& c, Json& got) {
             c.fetchMemberships(42, [&](const std::vector<BackendGroup>& groups, const std::string& error) {
                 got = Json::array();
                 for (const auto& g : groups) got.push_back({g.groupName, g.members.size(), error});
             });
         },
         "GET", "/api/v1/accounts/42/groups", nullptr, "{\"groups\": [" + group + "]}",
         Json::array({Json::array({"Test Group", 1, ""})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server(LoginThen(Ok(c.reply)));
        auto client = Client(server.BaseUrl());
        LogIn(*client);
        Json got;
        c.call(*client, got);
        EXPECT_EQ(client->RequestsInFlight(), 1);
        ASSERT_TRUE(DrainUntil([&] { return !got.is_null(); }));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(client->RequestsInFlight(), 0);

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        const ScriptedRequest& sent = requests[1];
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.Header("authorization"), std::string("Bearer ") + kToken);
        if (c.body) {
            EXPECT_EQ(Json::parse(sent.body), Json::parse(c.body));
        } else {
            EXPECT_EQ(sent.body, "");
        }
    }
}

TEST_F(HttpBackendClientTest, SavingANewAccountCreatesItAndSavingTheCurrentOneStoresItsProfile) {
    ScriptedHttpServer server([](const ScriptedRequest& request) {
        if (request.method == "POST") return Ok(SessionReply("42", "DEVICE0001"), 201);
        const Json sent = Json::parse(request.body);
        return Ok("{\"account\": " + AccountJson("42", "DEVICE0001", sent.at("profileData")) + "}");
    });
    auto client = Client(server.BaseUrl());
    BackendAccount fresh;
    fresh.accountName = "DEVICE0001";
    fresh.accountPassword = "12345";
    int answers = 0;
    client->saveAccount(fresh, [&](bool ok, const std::string& error) {
        OnMainLoop();
        EXPECT_TRUE(ok) << error;
        ++answers;
    });
    ASSERT_TRUE(DrainUntil([&] { return answers == 1; }));
    ASSERT_NE(client->currentAccount(), nullptr);
    EXPECT_EQ(client->currentAccount()->accountId, 42);
    EXPECT_EQ(client->currentAccount()->accountPassword, "12345");

    BackendAccount changed = *client->currentAccount();
    changed.profileData["fly_player"] = R"({"plNick":"Ace","avatarID":3})";
    client->saveAccount(changed, [&](bool ok, const std::string& error) {
        EXPECT_TRUE(ok) << error;
        ++answers;
    });
    ASSERT_TRUE(DrainUntil([&] { return answers == 2; }));
    EXPECT_EQ(client->currentAccount()->profileData.at("fly_player"), R"({"plNick":"Ace","avatarID":3})");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/accounts");
    EXPECT_EQ(requests[0].Header("authorization"), "");
    EXPECT_EQ(Json::parse(requests[0].body),
              (Json{{"name", "DEVICE0001"}, {"password", "12345"}, {"profileData", Json::object()}}));
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].target, "/api/v1/me/profile");
    EXPECT_EQ(requests[1].Header("authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(Json::parse(requests[1].body),
              (Json{{"profileData", {{"fly_player", R"({"plNick":"Ace","avatarID":3})"}}}}));
}

TEST_F(HttpBackendClientTest, ATakenNameFailsWithTheServersExactTextAndLogsNobodyIn) {
    ScriptedHttpServer server(
        [](const ScriptedRequest&) { return Ok(R"({"error": "This username has already been taken"})", 409); });
    auto client = Client(server.BaseUrl());
    BackendAccount fresh;
    fresh.accountName = "DEVICE0001";
    fresh.accountPassword = "12345";
    std::string error;
    bool answered = false;
    client->saveAccount(fresh, [&](bool ok, const std::string& text) {
        EXPECT_FALSE(ok);
        error = text;
        answered = true;
    });
    ASSERT_TRUE(DrainUntil([&] { return answered; }));
    EXPECT_EQ(error, "This username has already been taken");
    EXPECT_EQ(client->currentAccount(), nullptr);
}

// Replies that are not what the interface says: each fails the request with
// a text, keeps the client as it was, and crashes nothing.
TEST_F(HttpBackendClientTest, AMalformedReplyFailsTheRequestAndChangesNothing) {
    auto withToken = [](const std::string& token) {
        return "{\"account\": " + AccountJson("42", "DEVICE0001") + ", \"token\": \"" + token + "\"}";
    };
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 200; ++i) deep += "}";
    ScriptedReply truncated = Ok(SessionReply());
    truncated.kind = ScriptedReply::Kind::Truncated;
    ScriptedReply closed;
    closed.kind = ScriptedReply::Kind::Close;
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const std::vector<Case> cases = {
        {"not JSON", Ok("<html>hello</html>")},
        {"empty", Ok("")},
        {"JSON cut short", Ok(SessionReply().substr(0, 40))},
        {"a body shorter than its Content-Length", truncated},
        {"no reply at all", closed},
        {"an array", Ok("[1, 2]")},
        {"no token", Ok("{\"account\": " + AccountJson("42", "DEVICE0001") + "}")},
        {"no account", Ok(std::string("{\"token\": \"") + kToken + "\"}")},
        {"the id a number", Ok(R"({"account": {"accountId": 42, "name": "N", "profileData": {}}, "token": ")" +
                               std::string(kToken) + "\"}")},
        {"the id zero", Ok(withToken(kToken).replace(withToken(kToken).find("\"42\""), 4, "\"0\""))},
        {"the id past 64 bits",
         Ok(withToken(kToken).replace(withToken(kToken).find("\"42\""), 4, "\"99999999999999999999\""))},
        {"a profile value not a string",
         Ok(R"({"account": {"accountId": "42", "name": "N", "profileData": {"fly_player": 3}}, "token": ")" +
            std::string(kToken) + "\"}")},
        {"the name null", Ok(R"({"account": {"accountId": "42", "name": null, "profileData": {}}, "token": ")" +
                             std::string(kToken) + "\"}")},
        {"a token with a line break", Ok(withToken("abcdefghijklmnop\\r\\nX-Evil: 1"))},
        {"a token too short", Ok(withToken("abc"))},
        {"nested too deep", Ok(deep)},
        {"larger than a reply may be", Ok("{\"pad\": \"" + std::string(2 << 20, 'x') + "\"}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const ScriptedRequest&) { return c.reply; });
        auto client = Client(server.BaseUrl());
        bool answered = false;
        client->logIn("DEVICE0001", "12345", [&](bool ok, const std::string& error) {
            OnMainLoop();
            EXPECT_FALSE(ok);
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find(kToken), std::string::npos);
            answered = true;
        });
        ASSERT_TRUE(DrainUntil([&] { return answered; }));
        EXPECT_EQ(client->currentAccount(), nullptr);
        EXPECT_EQ(client->RequestsInFlight(), 0);
    }
}

TEST_F(HttpBackendClientTest, ALeaderboardPageWithABadEntryOrAHugeNumberGivesNoEntries) {
    auto page = [](const std::string& place, const std::string& points) {
        return R"({"entries": [{"place": )" + place + R"(, "accountId": "7", "points": )" + points +
               R"(, "account": {"accountId": "7", "name": "Pilot-7QX2", "profileData": {}}}]})";
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a place past an int", page("4294967296", "1")},
        {"a place of 0", page("0", "1")},
        {"a place as text", page("\"1\"", "1")},
        {"a fraction of a point", page("1", "1.5")},
        {"points past 64 bits", page("1", "18446744073709551616")},
        {"points of 1e400", page("1", "1e400")},
        {"negative points", page("1", "-1")},
        {"entries not an array", R"({"entries": {}})"},
        {"an entry's account of another id",
         R"({"entries": [{"place": 1, "accountId": "7", "points": 1, "account": {"accountId": "8", "name": "P", )"
         R"("profileData": {}}}]})"},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        ScriptedHttpServer server(LoginThen(Ok(body)));
        auto client = Client(server.BaseUrl());
        LogIn(*client);
        bool answered = false;
        client->fetchTopScores("_varnok", ScoreScope::AllTime, 1, 10, [&](const std::vector<ScoreEntry>& entries) {
            EXPECT_TRUE(entries.empty());
            answered = true;
        });
        ASSERT_TRUE(DrainUntil([&] { return answered; }));
    }
}

TEST_F(HttpBackendClientTest, NoServerAndAServerThatNeverAnswersBothFail) {
    {
        auto client = Client("http://127.0.0.1:" + std::to_string(ScriptedHttpServer::UnusedPort()) + "/");
        std::string error;
        bool answered = false;
        client->logIn("DEVICE0001", "12345", [&](bool ok, const std::string& text) {
            EXPECT_FALSE(ok);
            error = text;
            answered = true;
        });
        ASSERT_TRUE(DrainUntil([&] { return answered; }));
        EXPECT_NE(error.find("no reply from the server"), std::string::npos) << error;
    }
    {
        ScriptedReply silent;
        silent.kind = ScriptedReply::Kind::Silent;
        ScriptedHttpServer server([&](const ScriptedRequest&) { return silent; });
        auto client = Client(server.BaseUrl(), /*requestTimeoutSec=*/0.2);
        std::string error;
        bool answered = false;
        client->logIn("DEVICE0001", "12345", [&](bool ok, const std::string& text) {
            EXPECT_FALSE(ok);
            error = text;
            answered = true;
        });
        ASSERT_TRUE(DrainUntil([&] { return answered; }));
        EXPECT_NE(error.find("timed out"), std::string::npos) << error;
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// What the client refuses itself: nothing is sent, and the failure still
// arrives on the main loop (never inside the call).
TEST_F(HttpBackendClientTest, RequestsItCannotMakeFailOnTheNextDrainWithoutBeingSent) {
    ScriptedHttpServer server([](const ScriptedRequest&) { return Ok("{}"); });
    auto client = Client(server.BaseUrl());
    int failures = 0;
    auto failed = [&](bool ok, const std::string& error) {
        OnMainLoop();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        ++failures;
    };
    client->submitScore("17", "_varnok", [&](bool ok) { failed(ok, "not logged in"); });  // no token yet
    client->fetchTopScores("no/such board", ScoreScope::AllTime, 1, 10,
                           [&](const std::vector<ScoreEntry>& entries) { failed(!entries.empty(), "bad id"); });
    client->fetchTopScores("_varnok", ScoreScope::AllTime, 0, 10,
                           [&](const std::vector<ScoreEntry>& entries) { failed(!entries.empty(), "bad page"); });
    client->fetchAccount(0, [&](const BackendAccount* account) { failed(account != nullptr, "bad id"); });
    BackendAccount stranger;
    stranger.accountId = 9;
    client->saveAccount(stranger, failed);
    BackendAccount notUtf8;
    notUtf8.accountName = "bad\xFF";
    notUtf8.accountPassword = "12345";
    client->saveAccount(notUtf8, failed);
    client->joinGroup(BackendGroup{"", {}}, failed);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(client->RequestsInFlight(), 7);
    ASSERT_TRUE(DrainUntil([&] { return failures == 7; }));
    EXPECT_EQ(client->RequestsInFlight(), 0);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpBackendClientTest, OnlyAnHttpOrHttpsBaseAddressMakesAReadyClient) {
    for (const char* url : {"ftp://127.0.0.1/", "file:///etc/passwd", "127.0.0.1:47615", "", "http://"}) {
        SCOPED_TRACE(url);
        auto client = Client(url);
        EXPECT_FALSE(client->isReady());
        bool answered = false;
        client->logIn("DEVICE0001", "12345", [&](bool ok, const std::string&) {
            EXPECT_FALSE(ok);
            answered = true;
        });
        ASSERT_TRUE(DrainUntil([&] { return answered; }));
    }
}

TEST_F(HttpBackendClientTest, ABaseAddressWithAPathKeepsItAndARedirectIsNotFollowed) {
    ScriptedHttpServer server([](const ScriptedRequest& request) {
        if (request.target == "/game/api/v1/login") {
            ScriptedReply moved = Ok("{}", 302);
            return moved;
        }
        return Ok(SessionReply());
    });
    auto client = Client("http://127.0.0.1:" + std::to_string(server.Port()) + "/game");
    bool answered = false;
    client->logIn("DEVICE0001", "12345", [&](bool ok, const std::string& error) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("302"), std::string::npos) << error;
        answered = true;
    });
    ASSERT_TRUE(DrainUntil([&] { return answered; }));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/game/api/v1/login");
}

TEST_F(HttpBackendClientTest, RepliesWaitInTheQueueUntilTheMainLoopDrainsIt) {
    ScriptedHttpServer server([](const ScriptedRequest&) { return Ok(SessionReply()); });
    auto client = Client(server.BaseUrl());
    int answers = 0;
    for (int i = 0; i < 3; ++i)
        client->logIn("DEVICE0001", "12345", [&](bool ok, const std::string&) {
            OnMainLoop();
            EXPECT_TRUE(ok);
            ++answers;
        });
    ASSERT_TRUE(server.WaitForReplies(3));
    // Every reply is read and posted, and still no callback has run: they
    // run in the drain, on this thread.
    const auto start = std::chrono::steady_clock::now();
    while (queue.Waiting() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(queue.Waiting(), 3u);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(client->RequestsInFlight(), 3);
    draining = true;
    queue.Drain();
    draining = false;
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(client->RequestsInFlight(), 0);
}

TEST_F(HttpBackendClientTest, DestroyingTheClientRunsNoCallbackOfRequestsInFlightOrAlreadyPosted) {
    ScriptedReply silent;
    silent.kind = ScriptedReply::Kind::Silent;
    ScriptedHttpServer server([&](const ScriptedRequest& request) {
        return request.target == "/api/v1/login" ? Ok(SessionReply()) : silent;
    });
    auto client = Client(server.BaseUrl());
    int callbacks = 0;
    // Two replies posted and not drained, three requests the server holds.
    client->logIn("DEVICE0001", "12345", [&](bool, const std::string&) { ++callbacks; });
    client->logIn("DEVICE0001", "12345", [&](bool, const std::string&) { ++callbacks; });
    ASSERT_TRUE(server.WaitForReplies(2));
    const auto start = std::chrono::steady_clock::now();
    while (queue.Waiting() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(queue.Waiting(), 2u);
    BackendAccount fresh;
    fresh.accountName = "DEVICE0002";
    fresh.accountPassword = "12345";
    for (int i = 0; i < 3; ++i) client->saveAccount(fresh, [&](bool, const std::string&) { ++callbacks; });
    ASSERT_TRUE(server.WaitForRequests(5));
    EXPECT_EQ(client->RequestsInFlight(), 5);

    client.reset();  // returns at once though the server holds three requests
    queue.Drain();
    queue.Drain();
    EXPECT_EQ(callbacks, 0);
}

}  // namespace
}  // namespace sky::test
