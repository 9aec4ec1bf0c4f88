// Valid requests mutated at random (flipped bytes, truncations, fields
// duplicated or removed, huge numbers, values of other types, broken
// headers), a few thousand, sent to the real server: no crash, every reply
// a well-formed HTTP reply, and the server still answers valid requests
// after. The seed is fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <random>

#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

struct Template {
    std::string method;
    std::string target;
    Json body;  // null: no body
};

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random(seed) {}

    int Below(int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); }

    Json OddValue() {
        static const char* kValues[] = {"1e999999",
                                        "99999999999999999999999999999999",
                                        "-9223372036854775809",
                                        "18446744073709551616",
                                        "-0.0",
                                        "1.5",
                                        "true",
                                        "null",
                                        "[]",
                                        "{}",
                                        "\"\"",
                                        "\"\\u0000\"",
                                        "\"\\ud800\"",
                                        "[[[[[[[[[[]]]]]]]]]]",
                                        "\"1000000001\"",
                                        "\"-1\"",
                                        "\"17\""};
        const char* text = kValues[Below(static_cast<int>(std::size(kValues)))];
        Json value = Json::parse(text, nullptr, false);
        if (value.is_discarded()) return Json(std::string(text));
        if (Below(8) == 0) return Json(std::string(static_cast<std::size_t>(Below(15000)), 'x'));
        return value;
    }

    // The body's text with one mutation.
    std::string MutateBody(const Json& body) {
        std::string text = body.is_null() ? "" : body.dump();
        switch (Below(7)) {
            case 0:  // flipped bytes
                for (int i = 0, n = 1 + Below(3); i < n && !text.empty(); ++i)
                    text[static_cast<std::size_t>(Below(static_cast<int>(text.size())))] =
                        static_cast<char>(Below(256));
                return text;
            case 1:  // truncated
                return text.substr(0,
                                   text.empty() ? 0 : static_cast<std::size_t>(Below(static_cast<int>(text.size()))));
            case 2:  // a field duplicated with another value
                if (body.is_object() && !body.empty()) {
                    const auto it = std::next(body.begin(), Below(static_cast<int>(body.size())));
                    return "{" + Json(it.key()).dump() + ":" + OddValue().dump() + "," + text.substr(1);
                }
                return text;
            case 3:  // a field removed
                if (body.is_object() && !body.empty()) {
                    Json copy = body;
                    copy.erase(std::next(copy.begin(), Below(static_cast<int>(copy.size()))).key());
                    return copy.dump();
                }
                return text;
            case 4:  // a value replaced by a huge number or another type
                if (body.is_object() && !body.empty()) {
                    Json copy = body;
                    *std::next(copy.begin(), Below(static_cast<int>(copy.size()))) = OddValue();
                    return copy.dump();
                }
                return OddValue().dump();
            case 5:  // not an object at all
                return OddValue().dump();
            default:  // as it was
                return text;
        }
    }

    // The whole request's bytes, now and then with its header broken.
    std::string MutateRequest(const Template& t, const std::string& token) {
        std::string target = t.target;
        if (Below(10) == 0) target.insert(static_cast<std::size_t>(Below(static_cast<int>(target.size()))), "%");
        if (Below(20) == 0) target += "/x";
        const std::string method = Below(25) == 0 ? std::string("DELETE") : t.method;
        std::string usedToken = token;
        if (Below(15) == 0 && !usedToken.empty()) usedToken[static_cast<std::size_t>(Below(64))] ^= 1;
        std::string bytes = RequestBytes(method, target, MutateBody(t.body), usedToken);
        switch (Below(12)) {
            case 0:  // a flipped byte anywhere
                bytes[static_cast<std::size_t>(Below(static_cast<int>(bytes.size())))] = static_cast<char>(Below(256));
                break;
            case 1:  // truncated anywhere
                bytes.resize(static_cast<std::size_t>(Below(static_cast<int>(bytes.size()))));
                break;
            case 2:  // a second, different length
                bytes.insert(bytes.find("\r\n") + 2, "Content-Length: " + std::to_string(Below(100000)) + "\r\n");
                break;
            case 3:  // a length and a chunked body at once
                bytes.insert(bytes.find("\r\n") + 2, "Transfer-Encoding: chunked\r\n");
                break;
            default: break;
        }
        return bytes;
    }

private:
    std::mt19937 random;
};

TEST(HttpMutation, MutatedRequestsGetWellFormedRepliesAndTheServerGoesOn) {
    ServerProcess server(ServerDatabase::Sqlite, {"--login-limit", "1000000", "--address-login-limit", "1000000",
                                                  "--write-limit", "1000000", "--no-access-log"});
    ASSERT_TRUE(server.Listening()) << server.Err();
    const HttpAccount account = CreateHttpAccount(server.Port(), Json{{"fly_player", "{}"}});
    ASSERT_FALSE(account.token.empty());
    const std::vector<Template> templates = {
        {"POST",
         "/api/v1/accounts",
         {{"name", "device-mutant-1"}, {"password", "12345"}, {"profileData", {{"fly_player", "{}"}}}}},
        {"POST", "/api/v1/login", {{"name", account.name}, {"password", account.password}}},
        {"PUT", "/api/v1/me/profile", {{"profileData", {{"fly_player", R"({"nick":"Ace","avatar":3})"}}}}},
        {"POST", "/api/v1/leaderboards/_varnok/scores", {{"score", "17"}}},
        {"GET", "/api/v1/leaderboards/_varnok/top?page=1&perPage=10", nullptr},
        {"GET", "/api/v1/leaderboards/_varnok/me", nullptr},
        {"GET", "/api/v1/accounts/" + account.id, nullptr},
        {"POST", "/api/v1/groups", {{"groupName", "Aces"}, {"memberIds", {account.id}}}},
        {"POST", "/api/v1/groups/Aces/members", Json::object()},
        {"GET", "/api/v1/accounts/" + account.id + "/groups", nullptr},
        {"GET", "/VarnokServer/Time.php", nullptr},
    };
    Mutator mutator(20261225);
    int replies = 0;
    int closedWithoutReply = 0;
    for (int i = 0; i < 3000; ++i) {
        const Template& t = templates[static_cast<std::size_t>(mutator.Below(static_cast<int>(templates.size())))];
        const std::string bytes = mutator.MutateRequest(t, account.token);
        HttpConnection connection(server.Port());
        ASSERT_TRUE(connection.Connected()) << "request " << i << "; the server is gone: " << server.Err();
        connection.Send(bytes);
        connection.ShutdownSend();  // a request cut short ends here, not at a timeout
        const auto reply = connection.Read();
        ASSERT_FALSE(connection.Malformed()) << "request " << i << ":\n" << bytes;
        if (reply) {
            ++replies;
            EXPECT_GE(reply->status, 100) << bytes;
            EXPECT_LT(reply->status, 600) << bytes;
            EXPECT_NE(reply->status, 500) << bytes << "\n" << reply->body;
            if (reply->status >= 400) {
                EXPECT_TRUE(reply->JsonBody()["error"].is_string()) << bytes;
            }
        } else {
            ++closedWithoutReply;  // a request that never became whole
        }
    }
    EXPECT_GT(replies, 2000);
    const auto after = Fetch(server.Port(), "POST", "/api/v1/login",
                             Json{{"name", account.name}, {"password", account.password}}.dump());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200) << after->body;
    EXPECT_EQ(server.Terminate(), 0) << server.Err();
    std::printf("mutated requests: %d replies, %d closed before a whole request\n", replies, closedWithoutReply);
}

}  // namespace
}  // namespace sky::test
