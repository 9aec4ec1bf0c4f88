// Bad input to the real server: each bad request gets a clear error status
// and stores nothing; a slow client is cut off; a flood of log-ins is
// refused by the rate limit.
#include <gtest/gtest.h>

#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

// Sends hand-made HTTP requests to a real server process and checks the status, the JSON error and
// what is stored afterwards. Before each parameterized test, SetUp starts a server for the
// database under test, makes an account with a known profile and posts one score to a board of its
// own. The tests then send bad input with that account's token, and two of them read the profile,
// score and groups back to see the same state. Malformed framing goes over raw connections, since
// it needs control of the exact bytes. The slow-client test stands apart, with its own server and
// short timeouts.
class HttpBadInput : public ::testing::TestWithParam<ServerDatabase> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER_DATABASE(GetParam());
        server = std::make_unique<ServerProcess>(GetParam());
        ASSERT_TRUE(server->Listening()) << server->FirstLine() << server->Err();
        // This profile value and the score of 5 below are the baseline that ExpectNothingChanged
        // compares with, so a change to either must be made there too.
        account = CreateHttpAccount(Port(), Json{{"fly_player", "orig"}});
        ASSERT_FALSE(account.token.empty());
        board = "/api/v1/leaderboards/" + UniqueName("b");
        // The score goes out as a decimal string and comes back from the board as the number 5; a
        // bare number in the request is one of the refused cases.
        const auto posted = Fetch(Port(), "POST", board + "/scores", R"({"score": "5"})", account.token);
        ASSERT_TRUE(posted);
        ASSERT_EQ(posted->status, 200) << posted->body;
    }
    // Valid only once SetUp has made the server, as it dereferences the pointer.
    std::uint16_t Port() const { return server->Port(); }

    // What the account has stored: its profile, its score, its groups.
    void ExpectNothingChanged() {
        // An ASSERT here leaves only this helper, not the test that called it, so the tests call
        // it after the requests it is to judge.
        const auto own = Fetch(Port(), "GET", "/api/v1/accounts/" + account.id, "", account.token);
        ASSERT_TRUE(own);
        // The parentheses around the braces keep the comma inside one macro argument; with bare
        // braces the preprocessor would split the expression in two.
        EXPECT_EQ(own->JsonBody()["account"]["profileData"], Json({{"fly_player", "orig"}})) << own->body;
        const auto mine = Fetch(Port(), "GET", board + "/me", "", account.token);
        ASSERT_TRUE(mine);
        EXPECT_EQ(mine->JsonBody()["entry"]["points"], 5) << mine->body;
        const auto top = Fetch(Port(), "GET", board + "/top", "", account.token);
        ASSERT_TRUE(top);
        // The board's name is made for this test, so one entry means that no refused score was
        // added beside the first.
        EXPECT_EQ(top->JsonBody()["entries"].size(), 1u) << top->body;
        const auto groups = Fetch(Port(), "GET", "/api/v1/accounts/" + account.id + "/groups", "", account.token);
        ASSERT_TRUE(groups);
        EXPECT_EQ(groups->JsonBody()["groups"], Json::array()) << groups->body;
    }

    std::unique_ptr<ServerProcess> server;
    HttpAccount account;
    std::string board;
};

// One row of the table of refused requests. `what` is printed with a failure, because the cases
// share one loop and a line number would not tell them apart.
struct BadRequest {
    const char* what;
    std::string method;
    std::string target;  // "{board}" stands for the test's board path
    std::string body;
    int status;
};

// Runs the table of bad requests in one server's lifetime, then checks the stored state once at
// the end, so a request that stored something shows up there even if its own reply was a proper
// refusal.
TEST_P(HttpBadInput, EachBadRequestIsRefusedAndStoresNothing) {
    const std::string longName(65, 'a');
    const std::string longValue(4097, 'v');
    Json manyKeys = Json::object();
    // Makes the keys k0 to k16, each with a short value, so that no single value is too long.
    for (int i = 0; i < 17; ++i) manyKeys["k" + std::to_string(i)] = "v";
    // Forty opening and forty closing brackets: the nesting is balanced, so the text is not
    // refused for being cut short.
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    const BadRequest cases[] = {
        {"truncated JSON", "POST", "/api/v1/accounts", R"({"name": "device-trunc1234", "password": "123)", 400},
        {"malformed JSON", "POST", "/api/v1/accounts", R"({"name": "device-bad1234" "password": "12345"})", 400},
        {"not an object", "POST", "/api/v1/accounts", R"(["device-array1234", "12345"])", 400},
        {"empty body", "POST", "/api/v1/accounts", "", 400},
        {"deep nesting", "POST", "/api/v1/accounts", R"({"name": )" + deep + "}", 400},
        {"name of the wrong type", "POST", "/api/v1/accounts", R"({"name": 12345678, "password": "12345"})", 400},
        {"password of the wrong type", "POST", "/api/v1/login", R"({"name": "device-x1234", "password": 12345})", 400},
        {"name with SQL", "POST", "/api/v1/accounts", R"({"name": "x'); DROP TABLE accounts;--", "password": "1"})",
         400},
        {"name with quotes", "POST", "/api/v1/accounts", R"({"name": "dev\"ice\"'1", "password": "12345"})", 400},
        {"name with NUL", "POST", "/api/v1/accounts", R"({"name": "device\u0000nul1", "password": "12345"})", 400},
        {"name of invalid UTF-8", "POST", "/api/v1/accounts", "{\"name\": \"device\xC3\x28utf\", \"password\": \"1\"}",
         400},
        {"name too long", "POST", "/api/v1/accounts", R"({"name": ")" + longName + R"(", "password": "12345"})", 400},
        {"password with NUL", "POST", "/api/v1/accounts", R"({"name": "device-pwnul1", "password": "12\u000045"})",
         400},
        {"profile value with NUL", "PUT", "/api/v1/me/profile", R"({"profileData": {"fly_player": "a\u0000b"}})", 400},
        {"profile value of the wrong type", "PUT", "/api/v1/me/profile", R"({"profileData": {"fly_player": 5}})", 400},
        {"profile of the wrong type", "PUT", "/api/v1/me/profile", R"({"profileData": "fly_player"})", 400},
        {"profile of invalid UTF-8", "PUT", "/api/v1/me/profile", "{\"profileData\": {\"fly_player\": \"\xFF\xFE\"}}",
         400},
        {"profile truncated", "PUT", "/api/v1/me/profile", R"({"profileData": {"fly_player": "x"})", 400},
        {"profile with too many keys", "PUT", "/api/v1/me/profile", Json{{"profileData", manyKeys}}.dump(), 400},
        {"profile value too long", "PUT", "/api/v1/me/profile",
         Json{{"profileData", {{"fly_player", longValue}}}}.dump(), 400},
        {"score as a number", "POST", "{board}/scores", R"({"score": 17})", 400},
        {"negative score", "POST", "{board}/scores", R"({"score": "-1"})", 400},
        {"score too high", "POST", "{board}/scores", R"({"score": "1000000001"})", 400},
        {"huge score", "POST", "{board}/scores", R"({"score": "99999999999999999999999999"})", 400},
        {"score not decimal", "POST", "{board}/scores", R"({"score": "0x11"})", 400},
        {"score missing", "POST", "{board}/scores", R"({})", 400},
        {"board with SQL", "POST", "/api/v1/leaderboards/b';DROP%20TABLE%20scores;--/scores", R"({"score": "9"})", 400},
        {"page of 0", "GET", "{board}/top?page=0", "", 400},
        {"perPage too large", "GET", "{board}/top?perPage=1000", "", 400},
        {"page not a number", "GET", "{board}/top?page=one", "", 400},
        {"account id not a number", "GET", "/api/v1/accounts/abc", "", 400},
        {"account id 0", "GET", "/api/v1/accounts/0", "", 400},
        {"account id too large", "GET", "/api/v1/accounts/99999999999999999999999", "", 400},
        {"group name empty", "POST", "/api/v1/groups", R"({"groupName": "", "memberIds": []})", 400},
        {"group name with a control character", "POST", "/api/v1/groups", R"({"groupName": "a\u0001b"})", 400},
        {"group name too long", "POST", "/api/v1/groups", R"({"groupName": ")" + longName + R"("})", 400},
        {"member ids of the wrong type", "POST", "/api/v1/groups", R"({"groupName": "g1", "memberIds": [42]})", 400},
        {"group name with NUL in the path", "POST", "/api/v1/groups/a%00b/members", "", 400},
        {"bad percent escape", "POST", "/api/v1/groups/a%2/members", "", 400},
    };
    for (const BadRequest& c : cases) {
        std::string target = c.target;
        // The placeholder is 7 characters long, so "{board}/scores" keeps "/scores" and gets the
        // board's path in front.
        if (target.starts_with("{board}")) target = board + target.substr(7);
        // The token goes with each case, so a 400 is about the input and not about a missing
        // log-in.
        const auto reply = Fetch(Port(), c.method, target, c.body, account.token);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what << ": " << reply->body;
        // The object check comes first and short-circuits, so a reply of another JSON type is
        // never indexed by key.
        EXPECT_TRUE(reply->JsonBody().is_object() && reply->JsonBody()["error"].is_string()) << c.what;
    }
    ExpectNothingChanged();
    // These names came with refused account requests. A 401 rather than a 200 shows that no
    // account answers to the name with this password.
    for (const char* name : {"device-trunc1234", "device-bad1234", "device-array1234", "device-pwnul1"}) {
        const auto login = Fetch(Port(), "POST", "/api/v1/login", Json{{"name", name}, {"password", "12345"}}.dump());
        ASSERT_TRUE(login);
        EXPECT_EQ(login->status, 401) << name;
    }
}

TEST_P(HttpBadInput, SqlAndQuotesInFreeTextAreStoredAsText) {
    // The quotes and the backslash are escaped by dump() and must be restored by the server, and
    // the last character takes three bytes in UTF-8. The comparison below is exact, so a lost or
    // doubled escape fails it.
    const std::string text = "x'); DROP TABLE accounts;-- \"q\" \\ \xE2\x9C\x88";
    const Json profile{{"profileData", {{"fly_player", text}}}};
    const auto saved = Fetch(Port(), "PUT", "/api/v1/me/profile", profile.dump(), account.token);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    const auto own = Fetch(Port(), "GET", "/api/v1/accounts/" + account.id, "", account.token);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->JsonBody()["account"]["profileData"]["fly_player"], text);

    // A group name may hold the quotes and semicolons that an account name may not; here they must
    // come back unchanged.
    const std::string group = UniqueName("g'); DROP TABLE groups;-- ");
    const auto created = Fetch(Port(), "POST", "/api/v1/groups",
                               Json{{"groupName", group}, {"memberIds", Json::array()}}.dump(), account.token);
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201) << created->body;
    const auto groups = Fetch(Port(), "GET", "/api/v1/accounts/" + account.id + "/groups", "", account.token);
    ASSERT_TRUE(groups);
    // Fatal on purpose: the next line reads element 0, which must exist.
    ASSERT_EQ(groups->JsonBody()["groups"].size(), 1u) << groups->body;
    EXPECT_EQ(groups->JsonBody()["groups"][0]["groupName"], group);
}

TEST_P(HttpBadInput, AnOversizedBodyIs413BeforeItIsRead) {
    // The value alone is 16384 bytes, and the JSON around it makes the body a little longer.
    const std::string profileBody = Json{{"profileData", {{"fly_player", std::string(16 * 1024, 'x')}}}}.dump();
    const auto whole = Fetch(Port(), "PUT", "/api/v1/me/profile", profileBody, account.token);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 413);
    // Body bytes left unread on the connection would be taken for the next request, so it must not
    // be reused after this refusal.
    EXPECT_FALSE(whole->keepAlive);

    // Only the header: the refusal comes without a byte of the body sent.
    HttpConnection connection(Port());
    ASSERT_TRUE(connection.Send("PUT /api/v1/me/profile HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                account.token + "\r\nContent-Length: 1000000\r\n\r\n"));
    const auto early = connection.Read();
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 413);
    EXPECT_TRUE(early->JsonBody()["error"].is_string());

    // A chunked body that grows past the limit.
    HttpConnection chunked(Port());
    std::string chunks = "PUT /api/v1/me/profile HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                         account.token + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: "1000" is 4096 bytes, so five chunks make 20480. No total is
    // announced, so the server can only find the excess by counting as the chunks arrive.
    for (int i = 0; i < 5; ++i) chunks += "1000\r\n" + std::string(4096, ' ') + "\r\n";
    // The zero chunk ends the body correctly, which leaves its size as the reason to refuse it.
    ASSERT_TRUE(chunked.Send(chunks + "0\r\n\r\n"));
    const auto grown = chunked.Read();
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->status, 413);
    ExpectNothingChanged();
}

TEST_P(HttpBadInput, AnOversizedOrMalformedHeaderIsRefused) {
    HttpConnection large(Port());
    // The filler alone is 9216 bytes. The request is otherwise well formed, so the answer is 431
    // and not the 400 of the malformed ones below.
    ASSERT_TRUE(large.Send("GET /VarnokServer/Time.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " +
                           std::string(9 * 1024, 'f') + "\r\n\r\n"));
    const auto tooLarge = large.Read();
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 431);

    // In turn: no valid request line, an HTTP version that does not exist, a header line without a
    // colon and a length that is not a number.
    for (const std::string& garbage : {std::string("GARBAGE\r\n\r\n"), std::string("GET / HTTP/9.9\r\n\r\n"),
                                       std::string("GET /VarnokServer/Time.php HTTP/1.1\r\nNo colon here\r\n\r\n"),
                                       std::string("POST /api/v1/login HTTP/1.1\r\nContent-Length: x\r\n\r\n")}) {
        // Each case needs a connection of its own, as the server does not keep one alive after
        // such a request.
        HttpConnection connection(Port());
        ASSERT_TRUE(connection.Send(garbage));
        const auto reply = connection.Read();
        ASSERT_TRUE(reply) << garbage;
        EXPECT_EQ(reply->status, 400) << garbage;
        EXPECT_FALSE(reply->keepAlive);
    }
}

TEST_P(HttpBadInput, AFloodOfLogInsIsRefusedWithRetryAfter) {
    int successes = 0;
    std::optional<HttpReply> refused;
    const std::string body = Json{{"name", account.name}, {"password", account.password}}.dump();
    // Stops at the first 429; the bound of 40 ends the loop if the limit never comes. Name and
    // password are right each time, so the count of attempts is what gets refused, not a wrong
    // password.
    for (int attempt = 0; attempt < 40 && !refused; ++attempt) {
        auto reply = Fetch(Port(), "POST", "/api/v1/login", body);
        ASSERT_TRUE(reply);
        if (reply->status == 429) refused = reply;
        else EXPECT_EQ(reply->status, 200) << reply->body;
        if (reply->status == 200) ++successes;
    }
    ASSERT_TRUE(refused) << "no log-in was refused";
    EXPECT_LE(successes, 10);
    // std::stoi throws on a missing or non-numeric header, which also fails the test. The range
    // below rules out 0, which would invite the client to retry at once.
    const int retryAfter = std::stoi(refused->Header("retry-after"));
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 60);
    EXPECT_TRUE(refused->JsonBody()["error"].is_string());
}

// Request smuggling: a body length that two readers could take two ways (a
// length and a chunked body, two different lengths) is refused, and the
// connection closes, so a request hidden behind it is never served.
TEST_P(HttpBadInput, AnAmbiguousBodyLengthIsRefusedAndEndsTheConnection) {
    const std::string hidden = RequestBytes("GET", "/VarnokServer/Time.php");
    // The body sent, "0\r\n\r\n", is both 5 bytes long and a complete empty chunked body, so the
    // hidden request starts right after it under either reading. With the length 49 a reader would
    // go 44 bytes further, into the hidden request. The first two cases differ only in header
    // order, which must not matter.
    for (const std::string& framing : {std::string("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"),
                                       std::string("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"),
                                       std::string("Content-Length: 5\r\nContent-Length: 49\r\n")}) {
        HttpConnection connection(Port());
        ASSERT_TRUE(
            connection.Send("POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + "\r\n0\r\n\r\n" + hidden));
        const auto reply = connection.Read();
        ASSERT_TRUE(reply) << framing;
        EXPECT_EQ(reply->status, 400) << framing;
        EXPECT_TRUE(connection.ClosedByServer()) << framing;
    }
}

// Runs each TEST_P once per database. The label becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, HttpBadInput, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

// A client that sends half a header (or half a body) and stalls is cut off
// after the header timeout (set small here), and so is an idle keep-alive
// connection; others are served meanwhile.
TEST(HttpSlowClient, HalfAHeaderHalfABodyOrAnIdleConnectionIsClosedAfterItsTimeout) {
    ServerProcess server(ServerDatabase::Sqlite, {"--header-timeout-ms", "200", "--idle-timeout-ms", "300"});
    ASSERT_TRUE(server.Listening()) << server.Err();
    // The three stalled connections are opened before the ordinary request and stay open during
    // it, so a server that waited on one of them would not answer in time.
    HttpConnection slow(server.Port());
    ASSERT_TRUE(slow.Send("GET /VarnokServer/Time.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: "));
    HttpConnection silent(server.Port());
    HttpConnection halfBody(server.Port());
    // Sends at most the first 120 bytes of the request and never the rest.
    ASSERT_TRUE(halfBody.Send(RequestBytes("POST", "/api/v1/login", "{\"name\": \"device-slow1\"}").substr(0, 120)));
    const auto served = Fetch(server.Port(), "GET", "/VarnokServer/Time.php");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(slow.ClosedByServer());
    EXPECT_TRUE(silent.ClosedByServer());
    EXPECT_TRUE(halfBody.ClosedByServer());

    // The first reply must promise keep-alive; the close that follows is then due to the idle
    // timeout and not to the end of the reply.
    HttpConnection idle(server.Port());
    ASSERT_TRUE(idle.Send(RequestBytes("GET", "/VarnokServer/Time.php")));
    const auto first = idle.Read();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->keepAlive);
    EXPECT_TRUE(idle.ClosedByServer());
}

}  // namespace
}  // namespace sky::test
