// The game program under a file-size limit (ulimit -f): every commit fails,
// and the game plays on and says so instead of being killed by SIGXFSZ in
// the middle of a commit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include "platform/json.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Far below the smallest store the game commits, so every commit fails.
constexpr rlim_t kFileSizeLimitBytes = 256;

class FileSizeLimit : public ::testing::Test {
protected:
    TempDir data;

    ProgramResult Run(std::vector<std::string> args, const std::string& script = "") {
        std::vector<std::string> all = {"--headless",    "--data-dir", data.path().string(),
                                        "--lang",        "en",         "--device-id",
                                        "sizelimit0001", "--content",  SKYTURRET_TEST_CONTENT_DIR};
        all.insert(all.end(), args.begin(), args.end());
        if (!script.empty()) {
            all.push_back("--script");
            all.push_back("-");
        }
        return RunProgram(SKYTURRET_GAME_BINARY, all, script, [] {
            // The default disposition, as a shell gives it: the game itself
            // must ignore the signal.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{kFileSizeLimitBytes, kFileSizeLimitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }

    void ExpectNothingWritten() {
        EXPECT_FALSE(std::filesystem::exists(data / "prefs.json"));
        EXPECT_FALSE(std::filesystem::exists(data / "prefs.json.tmp")) << "a failed commit leaves no temporary file";
    }
};

const std::string kFileTooLarge = std::make_error_code(std::errc::file_too_large).message();

TEST_F(FileSizeLimit, TheBotPlaysABattleOnANewDataFolderAndReportsTheFailedCommit) {
    // A seed whose battle pays (the bot first collects the new player's daily
    // reward, so the battle begins two seconds into the run).
    ProgramResult result = Run({"--bot", "--seed", "8", "--dt", "0.05"});
    ASSERT_EQ(result.exitCode, 0) << "killed by a signal, or did not finish: " << result.err;
    const auto lines = result.OutLines();
    ASSERT_EQ(lines.size(), 1u) << result.out;
    const Json summary = Json::parse(lines[0]);
    EXPECT_EQ(summary["finished"], true);
    EXPECT_GT(summary["money"].get<int>(), 0) << "the battle paid, in memory";
    EXPECT_EQ(summary["saveFailed"], true);
    EXPECT_NE(summary["saveError"].get<std::string>().find(kFileTooLarge), std::string::npos) << summary["saveError"];
    EXPECT_EQ(summary["storeUnreadable"], false);
    ExpectNothingWritten();
}

TEST_F(FileSizeLimit, TheStateAndTheBannerSayTheLastCommitFailed) {
    ProgramResult result = Run({}, "wait 2\nstate\nvisible Canvas/saveNotice\ntext Canvas/saveNotice/text\nquit\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = result.OutLines();
    ASSERT_EQ(lines.size(), 3u) << result.out;
    const Json state = Json::parse(lines[0]);
    EXPECT_EQ(state["screen"], "mainMenu");
    EXPECT_EQ(state["saveFailed"], true);
    EXPECT_NE(state["saveError"].get<std::string>().find(kFileTooLarge), std::string::npos) << state["saveError"];
    EXPECT_EQ(Json::parse(lines[1]), Json::parse(R"({"visible":true})"));
    EXPECT_EQ(Json::parse(lines[2])["text"], "Progress could not be saved: " + kFileTooLarge);
    ExpectNothingWritten();
}

}  // namespace
}  // namespace sky::test
