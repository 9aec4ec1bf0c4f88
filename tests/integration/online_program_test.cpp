// The program's way online: the --server flag, the session that installs
// the HTTP clients for the life of its world, the script's `online` command
// and the state's online object, and the tests' own rule that a game they
// start plays offline unless they give it a server.
#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "app/script_driver.h"
#include "online/online_settings.h"
#include "platform/backend_client.h"
#include "platform/http.h"
#include "tests/common/command_line_parse.h"
#include "tests/common/game_fixture.h"
#include "tests/common/run_program.h"
#include "tests/common/scripted_http_server.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Follows the server address from the command line into a running game. The flag tests stop at the
// parser or at the program's exit code, while the session tests start a game inside the test
// process against a local scripted server. There a request passes through the installed client to
// the server, and its callback waits for a game frame, which the `online` command supplies. The
// client instances are shared by the whole process, so each session test quits its game and checks
// or restores what is installed.
const std::string kSession = R"({"account": {"accountId": "42", "name": "DEVICE0001", "profileData": {}}, "token": ")" +
                             std::string(64, 'a') + R"(", "expiresInSec": 2592000})";

TEST(ServerFlag, DefaultsToTheLocalServerTakesNoneForOfflineAndRefusesAnythingButAWebAddress) {
    EXPECT_EQ(Parse({}).line.game.serverUrl, kDefaultServerUrl);
    EXPECT_EQ(std::string(kDefaultServerUrl), "http://127.0.0.1:47615/");
    // Offline is stored as an empty address, the same value the offline session test requires
    // before it launches.
    EXPECT_EQ(Parse({"--server", "none"}).line.game.serverUrl, "");
    EXPECT_EQ(Parse({"--server", "https://game.example.org/sky/"}).line.game.serverUrl,
              "https://game.example.org/sky/");
    // In order: a scheme other than http or https, no scheme, a scheme without a host, an empty
    // value, "none" in the wrong case, and a user name before the host. An empty value is refused
    // although it is how offline is stored, so offline has to be asked for by the word.
    for (const char* bad : {"ftp://127.0.0.1/", "127.0.0.1:47615", "http://", "", "None", "http://a@b/"}) {
        const Parsed parsed = Parse({"--server", bad});
        EXPECT_FALSE(parsed.ok) << bad;
        EXPECT_EQ(parsed.exitCode, 2) << bad;
        EXPECT_NE(parsed.message.find("--server"), std::string::npos) << bad << ": " << parsed.message;
    }
}

TEST(ServerFlag, TheProgramExitsWith2OnABadServerAndTellsWhy) {
    TempDir data;
    const ProgramResult run = RunProgram(SKYTURRET_GAME_BINARY,
                                         {"--headless", "--data-dir", data.path().string(), "--server", "gopher://x/"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--server: only http:// and https://"), std::string::npos) << run.err;
}

// The offline pair goes directly after the game's own path, wherever that path stands, so a
// wrapper's arguments before it keep their places. Either spelling of the flag, as two arguments
// or joined by an equals sign, leaves the list as it was.
TEST(OfflineGameArgs, TheGameTheTestsStartPlaysOfflineUnlessTheTestGivesAServer) {
    const std::string game = SKYTURRET_GAME_BINARY;
    using Args = std::vector<std::string>;
    EXPECT_EQ(OfflineGameArgs(game, {"--headless"}), (Args{"--server", "none", "--headless"}));
    EXPECT_EQ(OfflineGameArgs(game, {"--server", "http://127.0.0.1:9/"}), (Args{"--server", "http://127.0.0.1:9/"}));
    EXPECT_EQ(OfflineGameArgs(game, {"--server=none"}), (Args{"--server=none"}));
    // Through a wrapper that runs the game with the arguments after it.
    EXPECT_EQ(OfflineGameArgs("/bin/wrapper", {"100", game, "--headless"}),
              (Args{"100", game, "--server", "none", "--headless"}));
    // The game is neither the program nor among its arguments here, so nothing is added that
    // another program might not understand.
    EXPECT_EQ(OfflineGameArgs("/bin/other", {"--headless"}), (Args{"--headless"}));
}

TEST(OnlineProgram, TheHeadlessGameAnswersOnlineAndItsStateWithTheClientItWasGiven) {
    ScriptedHttpServer server([](const ScriptedRequest&) { return ScriptedReply{200, "{}"}; });
    struct Case {
        std::string server;
        bool ready;
    };
    for (const Case& c : {Case{server.BaseUrl(), true}, Case{"none", false}}) {
        SCOPED_TRACE(c.server);
        TempDir data;
        const ProgramResult run =
            RunProgram(SKYTURRET_GAME_BINARY,
                       {"--headless", "--data-dir", data.path().string(), "--server", c.server, "--script", "-"},
                       "online\nstate\nquit\n");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto lines = run.OutLines();
        // The commands online and state answer with one line each and quit with none.
        ASSERT_EQ(lines.size(), 2u) << run.out;
        const Json expected = {{"ready", c.ready}, {"inFlight", 0}, {"connected", false}};
        EXPECT_EQ(Json::parse(lines[0]), (Json{{"online", expected}}));
        EXPECT_EQ(Json::parse(lines[1]).at("online"), expected);
    }
}

class OnlineSession : public GameFixture {};

TEST_F(OnlineSession, InstallsItsClientsForTheLifeOfItsWorldAndTheirCallbacksRunInItsFrames) {
    ScriptedHttpServer server([](const ScriptedRequest& request) {
        return request.target == "/api/v1/login" ? ScriptedReply{200, kSession}
                                                 : ScriptedReply{200, "2026:359:20261225:064512", "text/plain"};
    });
    // The address has to be in the options before Launch, because the session installs its clients
    // as it starts.
    options.serverUrl = server.BaseUrl();
    Launch();
    BackendClient* client = BackendClient::Instance();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->isReady());
    ASSERT_NE(HttpClient::Instance(), nullptr);

    bool loggedIn = false;
    std::string clock;
    // Both callbacks write to locals of this test through references, so those locals must outlive
    // the requests; Quit below ends the session while they are still in scope.
    client->logIn("DEVICE0001", "12345", [&](bool ok, const std::string&) { loggedIn = ok; });
    HttpGet(server.BaseUrl() + "VarnokServer/Time.php", [&](bool, const std::string& body) { clock = body; });
    ASSERT_TRUE(server.WaitForReplies(2));
    // The server has sent both replies, yet both requests still count as in flight: a request is
    // finished when its callback has run, and that takes a frame of the game.
    EXPECT_EQ(game().RequestsInFlight(), 2);
    std::ostringstream out;
    ScriptDriver driver(game(), out);
    // The command runs frames until nothing is in flight, which delivers both callbacks before it
    // prints its answer.
    ASSERT_TRUE(driver.RunLine("online"));
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(clock, "2026:359:20261225:064512");
    EXPECT_EQ(Json::parse(out.str()), (Json{{"online", {{"ready", true}, {"inFlight", 0}, {"connected", false}}}}));
    // The session reply carries the id as the string "42", and the client turns it into a number.
    EXPECT_EQ(client->currentAccount()->accountId, 42);

    Quit();
    EXPECT_EQ(BackendClient::Instance(), nullptr);
    EXPECT_EQ(HttpClient::Instance(), nullptr);
}

TEST_F(OnlineSession, OnlineAnswersAnErrorWhenARequestOutlastsItsBound) {
    // Declared before the server, whose handler refers to it, so that it is destroyed after the
    // server.
    ScriptedReply silent;
    silent.kind = ScriptedReply::Kind::Silent;
    ScriptedHttpServer server([&](const ScriptedRequest&) { return silent; });
    options.serverUrl = server.BaseUrl();
    Launch();
    int callbacks = 0;
    BackendClient::Instance()->logIn("DEVICE0001", "12345", [&](bool, const std::string&) { ++callbacks; });
    // Wait for the request and not for a reply, since none will ever come.
    ASSERT_TRUE(server.WaitForRequests(1));
    std::ostringstream out;
    ScriptDriver driver(game(), out);
    // A short bound keeps the test quick, and the same 0.05 appears in the error text expected
    // below.
    driver.SetOnlineBound(0.05);
    EXPECT_TRUE(driver.RunLine("online"));  // the run goes on
    // The test's log-in, the game's own (it creates its account once the
    // client is ready) and the first loads of the two ad units, all held by
    // the silent server.
    EXPECT_EQ(Json::parse(out.str()), (Json{{"error", "online: 4 request(s) still in flight after 0.05 s"}}));
    Quit();  // the held request is cancelled; its callback never runs
    EXPECT_EQ(callbacks, 0);
}

TEST_F(OnlineSession, AnOfflineSessionLeavesATestsClientInstalled) {
    // A client that is never ready, reports nothing in flight and drops every callback. The test
    // needs it for its address, to tell whether the session replaced it.
    struct Offline : BackendClient {
        bool isReady() const override { return false; }
        const BackendAccount* currentAccount() const override { return nullptr; }
        void saveAccount(const BackendAccount&, ResultCallback) override {}
        void logIn(const std::string&, const std::string&, ResultCallback) override {}
        void submitScore(const std::string&, const std::string&, SuccessCallback) override {}
        void fetchTopScores(const std::string&, ScoreScope, int, int, EntriesCallback) override {}
        void fetchAccountScore(const std::string&, const BackendAccount&, ScoreInterval, int, EntryCallback) override {}
        void fetchAccount(std::int64_t, AccountCallback) override {}
        void saveGroup(const BackendGroup&, ResultCallback) override {}
        void joinGroup(const BackendGroup&, ResultCallback) override {}
        void fetchMemberships(std::int64_t, GroupsCallback) override {}
        int RequestsInFlight() const override { return 0; }
    } scripted;
    // Installed before Launch, so the session finds a client already in place.
    BackendClient::SetInstance(&scripted);
    // The test depends on the fixture being offline by default; with an address set, the session
    // would install its own client.
    ASSERT_TRUE(options.serverUrl.empty());
    Launch();
    EXPECT_EQ(BackendClient::Instance(), &scripted);
    EXPECT_EQ(HttpClient::Instance(), nullptr);
    EXPECT_EQ(game().OnlineState().at("ready"), false);
    Quit();
    EXPECT_EQ(BackendClient::Instance(), &scripted);
    // The scripted client is a local of this test, so the shared pointer has to be cleared before
    // it goes out of scope, or later tests in the process would reach a destroyed object.
    BackendClient::SetInstance(nullptr);
}

TEST(StoreKeyFlag, DefaultsToTheBuildsKeyAndRefusesAnythingButSixtyFourHexDigits) {
    EXPECT_EQ(Parse({}).line.game.storePublicKey, OnlineSettings{}.storePublicKey);
    const std::string key(64, 'a');
    EXPECT_EQ(Parse({"--store-public-key", key}).line.game.storePublicKey, key);
    // Capital digits are accepted and kept as they were typed, not turned to lower case.
    EXPECT_EQ(Parse({"--store-public-key", std::string(64, 'F')}).line.game.storePublicKey, std::string(64, 'F'));
    // Empty, one digit short, one too many, and the right length with a letter that is not hex.
    // The last value is 62 digits, a newline and a 0, which makes 64 characters, so a check of the
    // length alone would let it through.
    for (const std::string& bad : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'),
                                   std::string(62, 'a') + "\n0"}) {
        const Parsed parsed = Parse({"--store-public-key", bad});
        EXPECT_FALSE(parsed.ok) << bad;
        EXPECT_EQ(parsed.exitCode, 2) << bad;
        EXPECT_NE(parsed.message.find("--store-public-key: 64 hex digits"), std::string::npos) << parsed.message;
    }
}

}  // namespace
}  // namespace sky::test
