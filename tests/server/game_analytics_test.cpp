// The launch's start event from the real game to the real server, both as
// processes: one row per launch, under one installation hash for one data
// folder and another for another, in the interface language, none once the
// setting is off; and a game whose server is gone starts and plays.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ads/ad_settings.h"
#include "platform/analytics.h"
#include "platform/json.h"
#include "server/storage.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "tests/server/server_process.h"

namespace sky::test {
namespace {

std::string Url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

// A loopback port nothing listens on: bound, read, let go.
std::uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) close(fd);
        return 0;
    }
    close(fd);
    return ntohs(address.sin_port);
}

class Installation {
public:
    // One launch: to the menu, past the end of the boot (when the start
    // goes), its reply waited for, then `script`.
    ProgramResult Play(const std::string& serverUrl, const std::string& script = "",
                       const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{"--headless", "--script", "-",        "--data-dir", data.path().string(),
                                      "--lang",     "en",       "--server", serverUrl};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(SKYTURRET_GAME_BINARY, args, "until mainMenu 20\nwait 3\nonline\n" + script + "quit\n");
    }
    // The hash the game sends for this folder (it is made by the first launch).
    std::string Hash() const {
        std::string problem;
        return AnalyticsInstallationHash(data.path(), problem);
    }
    const std::filesystem::path& folder() const { return data.path(); }

private:
    TempDir data{"skyturret-game-analytics"};
};

std::vector<server::StartEventRow> StartsOf(const ServerProcess& server, const std::string& installation) {
    return server::OpenSqlite(server.Database())->Connect()->StartEventsOf(installation);
}

TEST(GameAnalytics, EachLaunchStoresOneStartUnderTheFoldersHashAndNoneOnceTheSettingIsOff) {
    ServerProcess server;
    ASSERT_TRUE(server.Listening()) << server.Err();
    Installation first;
    Installation second;

    ProgramResult run = first.Play(Url(server.Port()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string hash = first.Hash();
    std::vector<server::StartEventRow> rows = StartsOf(server, hash);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    EXPECT_EQ(rows[0].appId, AdSettings{}.analyticsAppId);
    EXPECT_EQ(rows[0].version, SKYTURRET_GAME_VERSION);
    EXPECT_EQ(rows[0].language, "en");

    // The player switches to Chinese: the next launch reports it.
    run = first.Play(Url(server.Port()), "call Settings_WindowController.SwitchLanguage 4\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = first.Play(Url(server.Port()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    rows = StartsOf(server, hash);
    ASSERT_EQ(rows.size(), 3u) << "one per launch, under one hash";
    EXPECT_EQ(rows[1].language, "en");
    EXPECT_EQ(rows[2].language, "zh") << "the interface language, not the system's";
    EXPECT_EQ(first.Hash(), hash);

    run = second.Play(Url(server.Port()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(second.Hash(), hash) << "another data folder is another installation";
    EXPECT_EQ(StartsOf(server, second.Hash()).size(), 1u);

    // Off mid-launch: this launch's start is stored already and stays; the
    // next launch sends none.
    run = first.Play(Url(server.Port()), "call Settings_WindowController.SetAnalytics false\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(StartsOf(server, hash).size(), 4u);
    run = first.Play(Url(server.Port()), "wait 5\nonline\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(StartsOf(server, hash).size(), 4u) << "nothing sent with the setting off";
}

TEST(GameAnalytics, WithTheServerGoneTheGameStartsAndTheBotPlaysABattle) {
    const std::uint16_t port = ClosedPort();
    ASSERT_NE(port, 0);
    Installation player;
    const ProgramResult run = player.Play(Url(port), "wait 30\nstate\n", {"--bot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json state;
    for (const std::string& line : run.OutLines()) {
        Json answer = Json::parse(line, nullptr, false);
        if (answer.is_object() && answer.contains("screen")) state = answer;
    }
    ASSERT_TRUE(state.is_object()) << run.out;
    EXPECT_EQ(state["screen"], "battle") << run.out;
    EXPECT_GT(state["battle"]["shots"].get<double>(), 0.0) << "the bot fired";
    EXPECT_EQ(state["online"]["inFlight"], 0) << "the failed start came back and nothing waits on it";
    EXPECT_TRUE(std::filesystem::exists(player.folder() / "analytics-id")) << "the start was tried";
}

TEST(GameAnalytics, OfflineTheGameSendsNothingAndKeepsNoIdentifier) {
    Installation player;
    const ProgramResult run = player.Play("none");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(player.folder() / "analytics-id"));
}

}  // namespace
}  // namespace sky::test
