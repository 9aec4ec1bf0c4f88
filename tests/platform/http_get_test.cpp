// The plain GET (the server clock's) against a scripted server on a
// loopback port, and the checks of the addresses the game is given.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/http.h"
#include "platform/main_thread_queue.h"
#include "platform/world.h"
#include "tests/common/scripted_http_server.h"

namespace sky::test {
namespace {

class HttpGetTest : public ::testing::Test {
protected:
    std::unique_ptr<HttpClient> Client(std::size_t maxBodyBytes = 64 * 1024, double requestTimeoutSec = 10.0) {
        HttpGetSettings settings;
        settings.maxBodyBytes = maxBodyBytes;
        settings.requestTimeoutSec = requestTimeoutSec;
        return MakeHttpClient(settings, queue);
    }

    // The outcome of one GET, drained on this thread; false when it did not
    // arrive within the safety bound.
    bool Get(HttpClient& client, const std::string& url, bool& ok, std::string& body) {
        bool answered = false;
        client.Get(url, [&](bool success, const std::string& text) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            ok = success;
            body = text;
            answered = true;
        });
        EXPECT_FALSE(answered);  // never inside the call
        const auto start = std::chrono::steady_clock::now();
        while (!answered && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            queue.Drain();
            if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answered;
    }

    MainThreadQueue queue;
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(HttpGetTest, ASuccessGivesTheBodyAndEverythingElseFailsWithAnEmptyOne) {
    ScriptedReply truncated;
    truncated.body = "2026:359";
    truncated.kind = ScriptedReply::Kind::Truncated;
    ScriptedReply closed;
    closed.kind = ScriptedReply::Kind::Close;
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool ok;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"the clock's reply", {200, "2026:359:20261225:064512", "text/plain"}, true, "2026:359:20261225:064512"},
        {"an empty body", {200, "", "text/plain"}, true, ""},
        {"a body of exactly the bound", {200, std::string(1024, '7'), "text/plain"}, true, std::string(1024, '7')},
        {"a body past the bound", {200, std::string(1025, '7'), "text/plain"}, false, ""},
        {"a server error", {503, "2026:359:20261225:064512", "text/plain"}, false, ""},
        {"not found", {404, "nothing here", "text/plain"}, false, ""},
        {"a body shorter than its Content-Length", truncated, false, ""},
        {"no reply at all", closed, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const ScriptedRequest&) { return c.reply; });
        auto client = Client(/*maxBodyBytes=*/1024);
        bool ok = !c.ok;
        std::string body = "unset";
        ASSERT_TRUE(Get(*client, server.BaseUrl() + "VarnokServer/Time.php", ok, body));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(body, c.body);
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].method, "GET");
        EXPECT_EQ(server.Requests()[0].target, "/VarnokServer/Time.php");
        EXPECT_EQ(client->RequestsInFlight(), 0);
    }
}

TEST_F(HttpGetTest, NoServerATimeoutAndAnAddressThatIsNotTheWebFail) {
    auto client = Client(64 * 1024, /*requestTimeoutSec=*/0.2);
    ScriptedReply silent;
    silent.kind = ScriptedReply::Kind::Silent;
    ScriptedHttpServer server([&](const ScriptedRequest&) { return silent; });
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(ScriptedHttpServer::UnusedPort()) + "/VarnokServer/Time.php",
        server.BaseUrl() + "VarnokServer/Time.php",
        "file:///etc/hostname",
        "gopher://127.0.0.1/",
        "not an address",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        bool ok = true;
        std::string body = "unset";
        ASSERT_TRUE(Get(*client, url, ok, body));
        EXPECT_FALSE(ok);
        EXPECT_EQ(body, "");
    }
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpGetTest, DestroyingTheClientRunsNoCallbackAndDoesNotWaitForTheServer) {
    ScriptedReply silent;
    silent.kind = ScriptedReply::Kind::Silent;
    ScriptedHttpServer server([&](const ScriptedRequest& request) {
        return request.target == "/answered" ? ScriptedReply{200, "x", "text/plain"} : silent;
    });
    auto client = Client();
    int callbacks = 0;
    client->Get(server.BaseUrl() + "answered", [&](bool, const std::string&) { ++callbacks; });
    ASSERT_TRUE(server.WaitForReplies(1));
    const auto start = std::chrono::steady_clock::now();
    while (queue.Waiting() < 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(queue.Waiting(), 1u);
    client->Get(server.BaseUrl() + "held", [&](bool, const std::string&) { ++callbacks; });
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(client->RequestsInFlight(), 2);
    client.reset();
    queue.Drain();
    EXPECT_EQ(callbacks, 0);
}

TEST(HttpGet, GoesThroughTheInstalledClientAndWithoutOneFailsOnTheNextDrain) {
    World world;
    ASSERT_EQ(HttpClient::Instance(), nullptr);
    bool answered = false;
    bool ok = true;
    HttpGet("http://127.0.0.1:1/VarnokServer/Time.php", [&](bool success, const std::string& body) {
        answered = true;
        ok = success;
        EXPECT_EQ(body, "");
    });
    EXPECT_FALSE(answered);
    world.mainThread().Drain();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(ok);

    struct Double : HttpClient {
        std::string asked;
        void Get(const std::string& url, GetCallback done) override {
            asked = url;
            done(true, "2026:1:20260101:000000");
        }
        int RequestsInFlight() const override { return 0; }
    } scripted;
    HttpClient::SetInstance(&scripted);
    std::string body;
    HttpGet("http://example.test/VarnokServer/Time.php", [&](bool, const std::string& text) { body = text; });
    HttpClient::SetInstance(nullptr);
    EXPECT_EQ(scripted.asked, "http://example.test/VarnokServer/Time.php");
    EXPECT_EQ(body, "2026:1:20260101:000000");
}

TEST(CheckServerUrl, TakesAWebAddressWithAHostAndNamesWhatIsWrongWithAnyOther) {
    for (const char* good :
         {"http://127.0.0.1:47615/", "https://game.example.org", "http://[::1]:8080/base/", "HTTP://LOCALHOST:1/"})
        EXPECT_EQ(CheckServerUrl(good), "") << good;
    struct Case {
        const char* url;
        const char* says;
    };
    const Case bad[] = {
        {"", "no address"},
        {"ftp://127.0.0.1/", "only http:// and https://"},
        {"file:///etc/passwd", "only http:// and https://"},
        {"127.0.0.1:47615", "not an address of the form http://HOST[:PORT]/"},
        {"http://", "not an address"},
        {"http://:80/", "not an address"},
        {"http://user:secret@127.0.0.1/", "no user name or password"},
        {"http://127.0.0.1/?a=1", "no query"},
        {"http://127.0.0.1/#top", "no fragment"},
        {"http://127.0.0.1/ x", "white space"},
        {"http://127.0.0.1/\r\nHost: evil", "white space or a control character"},
        {"http://127.0.0.1:99999/", "not an address"},
    };
    for (const Case& c : bad) {
        const std::string problem = CheckServerUrl(c.url);
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.url << ": " << problem;
    }
}

TEST(PercentEncode, KeepsOnlyUnreservedBytesAsTheyAre) {
    EXPECT_EQ(PercentEncode("Test Group"), "Test%20Group");
    EXPECT_EQ(PercentEncode("a-b.c_d~e09AZ"), "a-b.c_d~e09AZ");
    EXPECT_EQ(PercentEncode("/?#%&+"), "%2F%3F%23%25%26%2B");
    EXPECT_EQ(PercentEncode("\xD0\xBF\xC3\xA4"), "%D0%BF%C3%A4");
    EXPECT_EQ(PercentEncode(std::string("a\0b", 3)), "a%00b");
}

}  // namespace
}  // namespace sky::test
