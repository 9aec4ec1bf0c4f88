// The headless game's start and exit: it loads only what a game without a
// window uses, and its quick exit keeps every answer, save and exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/json.h"
#include "tests/common/run_program.h"
#include "tests/common/scripted_http_server.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

class HeadlessStart : public ::testing::Test {
protected:
    TempDir data;
    ProgramResult Run(const std::string& script, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {
            "--headless",      "--data-dir", data.path().string(),       "--lang",   "en", "--device-id",
            "integration0002", "--content",  SKYTURRET_TEST_CONTENT_DIR, "--script", "-"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(SKYTURRET_GAME_BINARY, args, script);
    }
};

// The dynamic loader names every library it opens when LD_DEBUG asks.
class LoaderReport {
public:
    LoaderReport() { setenv("LD_DEBUG", "files", 1); }
    ~LoaderReport() { unsetenv("LD_DEBUG"); }
    LoaderReport(const LoaderReport&) = delete;
    LoaderReport& operator=(const LoaderReport&) = delete;
};

TEST_F(HeadlessStart, TheHeadlessGameNeverLoadsTheSoundMixer) {
    ProgramResult result;
    {
        LoaderReport report;
        result = Run("until mainMenu 10\nquit\n");
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_NE(result.err.find("libBulletDynamics"), std::string::npos) << "the loader reported its libraries";
    EXPECT_EQ(result.err.find("libSDL2_mixer"), std::string::npos)
        << "a game without a window plays no sound and must not load the mixer";
}

TEST_F(HeadlessStart, LibcurlIsLoadedOnlyByAGameThatTalksToAServer) {
    struct Case {
        std::vector<std::string> args;
        bool loadsCurl;
    };
    // Nothing listens on the second address: its requests fail, but sending
    // them needs libcurl.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(ScriptedHttpServer::UnusedPort()) + "/";
    const Case cases[] = {{{"--server", "none"}, false}, {{"--server", nowhere}, true}};
    for (const Case& c : cases) {
        ProgramResult result;
        {
            LoaderReport report;
            result = Run("until mainMenu 10\nquit\n", c.args);
        }
        const std::string which = "--server " + c.args[1];
        ASSERT_EQ(result.exitCode, 0) << which << ": " << result.err;
        ASSERT_NE(result.err.find("libBulletDynamics"), std::string::npos) << "the loader reported its libraries";
        EXPECT_EQ(result.err.find("libcurl") != std::string::npos, c.loadsCurl) << which;
    }
}

TEST_F(HeadlessStart, EveryAnswerAndSaveOutlivesTheExit) {
    // Enough answers to fill the output's buffer many times over: the last
    // ones are written at the exit.
    std::string script = "until mainMenu 10\ncall FlyGUI.AddBox 1\n";
    constexpr int kStates = 300;
    for (int i = 0; i < kStates; ++i) script += "state\n";
    ProgramResult first = Run(script + "quit\n");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto lines = first.OutLines();
    int states = 0;
    for (const std::string& line : lines) states += Json::parse(line).contains("timeSec") ? 1 : 0;
    EXPECT_EQ(states, kStates) << first.err;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Json::parse(lines.back())["screen"], "mainMenu");

    // Without a quit the script's end is the game's end, the same way.
    ProgramResult second = Run("until mainMenu 10\nrecords\n");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    lines = second.OutLines();
    ASSERT_FALSE(lines.empty()) << second.err;
    EXPECT_EQ(Json::parse(lines.back())["gameData"]["myBoxes"], Json::parse("[3,2,0]")) << "the box bought is saved";
}

}  // namespace
}  // namespace sky::test
