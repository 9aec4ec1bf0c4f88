// The game against its server, both as real processes: the headless game
// driven by a script, skyturret-server on a loopback port it picked. What a
// player sees of the account, the profile and the leaderboard, and what no
// reply may show (another installation's account name).
//
// The game's script waits for its replies with `online` (the network is real;
// game time does not pass while it waits).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "online/online_settings.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

// The account name the game derives from a device identifier: characters 5
// to 16, upper-cased.
std::string AccountNameOf(const std::string& deviceId) {
    // "abcdfirstdevice1" gives "firstdevice1" and then "FIRSTDEVICE1". An identifier under 4
    // characters makes substr throw, and one under 16 gives a shorter name.
    std::string name = deviceId.substr(4, 12);
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The output of one launch, raw and parsed. The answers keep the order in which the game printed
// them and are told apart by the keys they carry, so a script that asks the same thing twice has
// to tell the replies apart by position.
struct GameRun {
    ProgramResult result;
    std::vector<Json> answers;

    // The first answer that has `key`.
    Json Answer(const std::string& key) const {
        // For `online` this is the reply to the one Play sends ahead of the script, so it tells
        // the connection as it was before the script did anything. A key nobody answered gives
        // null, which equals neither true nor false and fails either expectation.
        for (const Json& answer : answers)
            if (answer.is_object() && answer.contains(key)) return answer[key];
        return nullptr;
    }
    // The last `state` answer.
    Json LastState() const {
        // Each later match overwrites the earlier one. With no `state` in the script the result
        // stays null.
        Json state;
        for (const Json& answer : answers)
            if (answer.is_object() && answer.contains("screen")) state = answer;
        return state;
    }
    // In script order, which Lines relies on to cut them into lines.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Json& answer : answers)
            if (answer.is_object() && answer.contains("text")) texts.push_back(answer["text"].get<std::string>());
        return texts;
    }
};

// One installation: its own data folder and a device identifier.
class Installation {
public:
    explicit Installation(std::string deviceId) : device(std::move(deviceId)) {}

    // Launches through one object share its data folder, so what one launch saves the next one
    // finds. The `online` before the script lets the replies to the start come in first. A script
    // has to end with a newline, or its last command would run into `quit`.
    GameRun Play(const std::string& serverUrl, const std::string& script) const {
        GameRun run;
        run.result = RunProgram(SKYTURRET_GAME_BINARY,
                                {"--headless", "--script", "-", "--data-dir", data.path().string(), "--device-id",
                                 device, "--server", serverUrl},
                                "until mainMenu 20\nonline\n" + script + "quit\n");
        for (const std::string& line : run.result.OutLines()) {
            // With exceptions off, a line that is not JSON comes back discarded and is skipped, so
            // other output between the answers does no harm.
            Json answer = Json::parse(line, nullptr, false);
            if (!answer.is_discarded()) run.answers.push_back(std::move(answer));
        }
        return run;
    }
    // The string preference `key` as committed to the store.
    std::string Preference(const std::string& key) const {
        // A store that does not parse, or one without the key, reads as an empty string, as does
        // an entry that has no string value.
        const Json store = Json::parse(ReadFile(data / "prefs.json"), nullptr, false);
        if (!store.is_object() || !store["values"].contains(key)) return "";
        return store["values"][key].value("string", "");
    }

    std::string device;
    std::string accountName() const { return AccountNameOf(device); }

private:
    // The folder belongs to the object, not to the device: two Installations with one device
    // identifier share an account name but no saved data, which is how a reinstall is played.
    TempDir data{"skyturret-game-online"};
};

std::string Url(const ServerProcess& server) { return "http://127.0.0.1:" + std::to_string(server.Port()) + "/"; }

// Opens the leaderboard and reads its own line and the top lines.
const std::string kReadLeaderboard = [] {
    // Game time stands still during `online`, so the short wait lets the game run on after the
    // first replies and the second `online` collects whatever it asked for then.
    std::string script = "tap Canvas/mainMenu/lbButton\nonline\nwait 0.1\nonline\nwait 1.5\n";
    for (const std::string line : {"curPlayer", "players0", "players1", "players2", "players3", "players4"})
        for (const char* label : {"placeTmp", "nameTmp", "scoreTmp"})
            script += "text Canvas/leaderboard/window/" + line + "/" + label + "\n";
    return script;
}();

struct Line {
    std::string place, name, score;
};
// Three texts make a line: place, name, score. After kReadLeaderboard the 18 texts give six lines,
// with the player's own at 0 and players0 to players4 at 1 to 5. Any `text` command placed before
// it in the script would shift them all.
std::vector<Line> Lines(const GameRun& run) {
    const std::vector<std::string> texts = run.Texts();
    std::vector<Line> lines;
    // Adding to i instead of subtracting from size() keeps an empty list from wrapping around;
    // texts left over at the end are dropped.
    for (std::size_t i = 0; i + 2 < texts.size(); i += 3) lines.push_back({texts[i], texts[i + 1], texts[i + 2]});
    return lines;
}

TEST(GameOnline, AFirstLaunchCreatesTheAccountAndASecondInstallationOfTheDeviceGetsItsProfileBack) {
    ServerProcess server;
    ASSERT_TRUE(server.Listening()) << server.Err();
    Installation first("abcdfirstdevice1");
    // The `online` after each change waits for its reply, so both are settled on the server before
    // the game quits and the second installation asks for them.
    const GameRun created = first.Play(Url(server),
                                       "state\nvisible Canvas/mainMenu/lbButton/offline\n"
                                       "call Game_Services.UpdateNick Ace\nonline\n"
                                       "call Game_Services.UpdateAvatar 3\nonline\nstate\n");
    ASSERT_EQ(created.result.exitCode, 0) << created.result.err;
    EXPECT_EQ(created.Answer("online")["connected"], true);
    EXPECT_EQ(created.Answer("visible"), false) << "the offline caption shows while connected";
    EXPECT_EQ(first.Preference("player"), first.accountName());

    // Another data folder on the same device: the name is taken, the game
    // logs in with it and gets the nickname and the avatar back.
    Installation again(first.device);
    const GameRun reinstalled = again.Play(Url(server), "state\n");
    ASSERT_EQ(reinstalled.result.exitCode, 0) << reinstalled.result.err;
    const Json state = reinstalled.LastState();
    ASSERT_TRUE(state.contains("account")) << reinstalled.result.out;
    EXPECT_EQ(state["account"]["connected"], true);
    EXPECT_EQ(state["account"]["nick"], "Ace");
    EXPECT_EQ(state["account"]["avatarID"], 3);
    EXPECT_EQ(again.Preference("player"), first.accountName());
    // The first launch created the account; the second was refused and
    // logged in.
    EXPECT_TRUE(server.WaitForErr("POST /api/v1/accounts 409"));
    // The 409 alone would only show that the name was taken; this one shows that the game went on
    // to log in with it.
    EXPECT_TRUE(server.WaitForErr("POST /api/v1/login 200"));
}

TEST(GameOnline, OfflineTheLeaderboardControlSaysSoANicknameChangeSendsNothingAndTheBestScoreWaitsForTheServer) {
    // A server that is gone: its port refuses.
    auto server = std::make_unique<ServerProcess>();
    ASSERT_TRUE(server->Listening());
    // The address and the database path are read while the server still runs. The object itself
    // lives until the test ends, longer than the server started later on the same data.
    const std::string goneUrl = Url(*server);
    const std::string database = server->Database();
    ASSERT_EQ(server->Terminate(), 0);

    Installation player("abcdofflinepilot");
    // The lower score comes second on purpose: keeping the latest instead of the best would leave
    // 4, not 9.
    const GameRun offline = player.Play(goneUrl,
                                        "visible Canvas/mainMenu/lbButton/offline\n"
                                        "call Game_Services.UpdateNick Nobody\nonline\n"
                                        "call Game_Services.PostScore 9\ncall Game_Services.PostScore 4\nonline\n"
                                        "tap Canvas/mainMenu/gameBtn\nwait 3\nstate\n");
    ASSERT_EQ(offline.result.exitCode, 0) << offline.result.err;
    EXPECT_EQ(offline.Answer("visible"), true);
    const Json state = offline.LastState();
    EXPECT_EQ(state["screen"], "battle") << "the game plays on without its server";
    EXPECT_EQ(state["account"]["connected"], false);
    EXPECT_EQ(state["account"]["nick"], "") << "nothing was stored, so nothing is shown";
    EXPECT_EQ(state["account"]["unsentScore"], 9) << "the best unsent score is kept";

    // The server is back (on its data, at a new port): the next launch logs
    // in, posts the kept score once and forgets it; the nickname never went.
    ServerProcess back(ServerDatabase::Sqlite, {}, database);
    ASSERT_TRUE(back.Listening()) << back.Err();
    // This database has no account for the player yet, since its first server stopped before any
    // launch. The extra `online` leaves room for the kept score to be posted once the game is
    // connected, before `state` and the leaderboard are read.
    const GameRun online = player.Play(Url(back), "online\nstate\n" + kReadLeaderboard);
    ASSERT_EQ(online.result.exitCode, 0) << online.result.err;
    const std::vector<Line> lines = Lines(online);
    // The only player appears twice: on the own line as "You" and in first place under the public
    // name.
    ASSERT_GE(lines.size(), 2u) << online.result.out;
    EXPECT_EQ(lines[0].name, "You");
    EXPECT_EQ(lines[0].score, "9");
    EXPECT_EQ(lines[1].score, "9");
    // rfind from position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(lines[1].name.rfind("Pilot-", 0), 0u) << "a player without a nickname shows the alias: " << lines[1].name;
    const Json after = online.LastState();
    EXPECT_TRUE(after["account"]["unsentScore"].is_null()) << "posted and forgotten: " << after;
}

TEST(GameOnline, TwoInstallationsSeeEachOthersNicknameAndBestScoreButNeverTheOthersAccountName) {
    ServerProcess server;
    ASSERT_TRUE(server.Listening()) << server.Err();
    Installation ace("abcdacepilot0001");
    Installation plain("abcdplainpilot02");
    ASSERT_EQ(
        ace.Play(Url(server), "call Game_Services.UpdateNick Ace\nonline\ncall Game_Services.PostScore 12\nonline\n")
            .result.exitCode,
        0);
    ASSERT_EQ(plain.Play(Url(server), "call Game_Services.PostScore 5\nonline\n").result.exitCode, 0);

    // Both look only after both scores are in, so they see the same ranking: Ace with 12, then the
    // player without a nickname with 5. Only the own line differs between them.
    const GameRun seenByPlain = plain.Play(Url(server), kReadLeaderboard);
    const GameRun seenByAce = ace.Play(Url(server), kReadLeaderboard);
    for (const GameRun* run : {&seenByPlain, &seenByAce}) {
        const std::vector<Line> lines = Lines(*run);
        ASSERT_GE(lines.size(), 3u) << run->result.out;
        EXPECT_EQ(lines[1].name, "Ace");
        EXPECT_EQ(lines[1].score, "12");
        EXPECT_EQ(lines[2].name.rfind("Pilot-", 0), 0u) << lines[2].name;
        EXPECT_EQ(lines[2].score, "5");
    }
    EXPECT_EQ(Lines(seenByPlain)[0].score, "5");
    EXPECT_EQ(Lines(seenByAce)[0].score, "12");
    // The whole output is searched, not just the leaderboard. The search minds case, so the
    // nickname "Ace" does not match the account name "ACEPILOT0001".
    EXPECT_EQ(seenByPlain.result.out.find(ace.accountName()), std::string::npos);
    EXPECT_EQ(seenByAce.result.out.find(plain.accountName()), std::string::npos);

    // Every reply the server gives one of them about the other, read as that
    // installation logs in: none carries the other's account name.
    const auto login =
        Fetch(server.Port(), "POST", "/api/v1/login",
              Json{{"name", plain.accountName()}, {"password", OnlineSettings{}.accountPassword}}.dump());
    ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "no reply");
    const std::string token = login->JsonBody()["token"];
    const auto top = Fetch(server.Port(), "GET", "/api/v1/leaderboards/_varnok/top?page=1&perPage=10", "", token);
    ASSERT_TRUE(top && top->status == 200);
    // Ace is recognised by the 12 points, which only that account has, as the replies must not
    // give the account name away.
    std::string aceId;
    // Kept in a variable because looping over a member of the temporary that JsonBody returns
    // would leave the loop reading a destroyed object.
    const Json topPage = top->JsonBody();
    for (const Json& entry : topPage["entries"])
        if (entry["points"] == 12) aceId = entry["accountId"];
    ASSERT_FALSE(aceId.empty()) << top->body;
    std::vector<std::string> bodies{top->body};
    const std::vector<std::string> targets{"/api/v1/leaderboards/_varnok/me", "/api/v1/accounts/" + aceId,
                                           "/api/v1/accounts/" + aceId + "/groups"};
    for (const std::string& target : targets) {
        const auto reply = Fetch(server.Port(), "GET", target, "", token);
        // An error reply would hold no account name either and pass the search below for nothing,
        // so each request has to succeed.
        ASSERT_TRUE(reply && reply->status == 200) << target << ": " << (reply ? reply->body : "no reply");
        bodies.push_back(reply->body);
    }
    for (const std::string& body : bodies) EXPECT_EQ(body.find(ace.accountName()), std::string::npos) << body;
    EXPECT_EQ(server.Err().find(ace.accountName()), std::string::npos) << "the access log names no account";
    EXPECT_EQ(server.Err().find(plain.accountName()), std::string::npos);
}

TEST(GameOnline, TheFirstThreePlacesShowOnlyTheirBadgeAndTheFourthItsNumber) {
    ServerProcess server;
    ASSERT_TRUE(server.Listening()) << server.Err();
    // These three go straight to the server without a game, which leaves the game's 7 points in
    // fourth place.
    for (int points : {30, 20, 10}) {
        const HttpAccount account = CreateHttpAccount(server.Port());
        ASSERT_FALSE(account.token.empty());
        const auto posted = Fetch(server.Port(), "POST", "/api/v1/leaderboards/_varnok/scores",
                                  Json{{"score", std::to_string(points)}}.dump(), account.token);
        ASSERT_TRUE(posted && posted->status == 200);
    }
    Installation fourth("abcdfourthplace1");
    std::string script = "call Game_Services.PostScore 7\nonline\n" + kReadLeaderboard;
    // Sixteen questions, the line outermost and the badge innermost; the index into `shown` below
    // depends on this order.
    for (int line = 0; line < 4; ++line)
        for (int badge = 0; badge < 4; ++badge)
            script += "visible Canvas/leaderboard/window/players" + std::to_string(line) + "/place" +
                      std::to_string(badge) + "\n";
    const GameRun run = fourth.Play(Url(server), script);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    const std::vector<Line> lines = Lines(run);
    ASSERT_GE(lines.size(), 5u) << run.result.out;
    EXPECT_EQ(lines[0].name, "You");
    EXPECT_EQ(lines[0].place, "4");
    EXPECT_EQ(lines[0].score, "7");
    const std::vector<std::string> scores{"30", "20", "10", "7"};
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(lines[line + 1].score, scores[line]);
        EXPECT_EQ(lines[line + 1].place, line < 3 ? "" : "4") << "line " << line;
    }
    std::vector<bool> shown;
    for (const Json& answer : run.answers)
        if (answer.contains("visible")) shown.push_back(answer["visible"].get<bool>());
    ASSERT_EQ(shown.size(), 16u);
    for (int line = 0; line < 4; ++line)
        for (int badge = 0; badge < 4; ++badge)
            EXPECT_EQ(shown[line * 4 + badge], badge == line) << "line " << line << " badge " << badge;
}

// A server killed in the middle of a load of score posts and started again
// on its data has every score it acknowledged.
class KilledServer : public ::testing::TestWithParam<ServerDatabase> {};

TEST_P(KilledServer, LosesNoAcknowledgedScore) {
    SKIP_WITHOUT_SERVER_DATABASE(GetParam());
    // The poster takes any reply but 200 as the end of the server, so the limit is set far above
    // the load; a refused write would stop the run early.
    auto server = std::make_unique<ServerProcess>(GetParam(), std::vector<std::string>{"--write-limit", "100000"});
    ASSERT_TRUE(server->Listening()) << server->Err();
    std::vector<HttpAccount> accounts;
    for (int i = 0; i < 4; ++i) accounts.push_back(CreateHttpAccount(server->Port()));
    // Posts rise, so each acknowledged one is the account's new best. A
    // thread keeps posting while the server is killed: the kill lands in the
    // middle of the load, with requests on their way.
    std::vector<std::atomic<int>> acknowledged(accounts.size());
    std::atomic<int> count{0};
    // Set only by the poster, when a post fails. The kill is what ends the thread, and the join
    // below counts on it.
    std::atomic<bool> stop{false};
    const std::uint16_t port = server->Port();
    // The thread holds references to the locals, and destroying it unjoined would end the whole
    // test program. No ASSERT may stand between here and the join, since it would return early.
    std::thread poster([&] {
        for (int round = 1; !stop; ++round)
            for (std::size_t i = 0; i < accounts.size() && !stop; ++i) {
                // Round 1 posts 10 to 13, round 2 posts 20 to 23: each account rises by 10 a
                // round, and no two of the four accounts ever post the same score.
                const int points = round * 10 + static_cast<int>(i);
                const auto reply = Fetch(port, "POST", "/api/v1/leaderboards/_varnok/scores",
                                         Json{{"score", std::to_string(points)}}.dump(), accounts[i].token);
                if (!reply || reply->status != 200) {
                    stop = true;
                    return;
                }
                // Noted only after the 200, so this is what the server has promised to keep. A
                // post cut off by the kill is not counted, even if it was stored.
                acknowledged[i] = points;
                ++count;
            }
    });
    while (count < 200 && !stop) std::this_thread::yield();
    // SIGKILL cannot be caught, so the server gets no chance to finish or save anything on its way
    // out.
    server->Signal(SIGKILL);
    // Joined first, so that the acknowledged scores no longer change when they are compared.
    poster.join();
    server->WaitForExit();
    // Fails if the poster stopped by itself before the kill. 200 posts are 50 rounds, so every
    // account has at least 500 points acknowledged.
    ASSERT_GE(count.load(), 200);
    const std::string database = server->Database();
    ServerProcess restarted(GetParam(), {}, database);
    ASSERT_TRUE(restarted.Listening()) << restarted.Err();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const auto login = Fetch(restarted.Port(), "POST", "/api/v1/login",
                                 Json{{"name", accounts[i].name}, {"password", accounts[i].password}}.dump());
        ASSERT_TRUE(login && login->status == 200);
        const auto own = Fetch(restarted.Port(), "GET", "/api/v1/leaderboards/_varnok/me", "",
                               login->JsonBody()["token"].get<std::string>());
        ASSERT_TRUE(own && own->status == 200);
        const Json entry = own->JsonBody()["entry"];
        ASSERT_TRUE(entry.is_object()) << own->body;
        // At least, not equal: the last post may have been stored although its reply never
        // arrived.
        EXPECT_GE(entry["points"].get<long long>(), acknowledged[i].load()) << "account " << i;
    }
}

// Runs the test once for each database, with the label as the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, KilledServer, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

}  // namespace
}  // namespace sky::test
