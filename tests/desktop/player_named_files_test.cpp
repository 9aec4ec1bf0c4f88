// The real game writing files the player names: a screenshot the disk
// refuses is reported and leaves no file, and the state file replaces
// nothing but a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/json.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Files may grow to this much in the limited game: the store and the state
// file fit, a frame's PNG does not.
constexpr const char* kFileLimitBytes = "16384";

// Counts what lies directly in the folder, hidden files included, without going into subfolders.
// The iterator throws when the folder does not exist, so callers create it or check for it first.
size_t Entries(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Runs the real game binary as a separate program, with its home, configuration and data folders
// all pointed into a temporary folder, so a test neither reads nor changes the files of the user
// running it.
class PlayerNamedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(temp / "home" / "Pictures");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            // The value is copied because setenv below may invalidate the pointer getenv returned.
            // An empty optional marks a variable that was not set, so TearDown removes it instead
            // of leaving it as an empty string.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    std::vector<std::string> Game(std::vector<std::string> args) const {
        std::vector<std::string> all = {"--headless", "--data-dir", (temp / "data").string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // The game run with its files limited to kFileLimitBytes.
    ProgramResult RunLimited(const std::vector<std::string>& args, const std::string& script = "") const {
        // The tool takes the limit first, then the program to run, then that program's own
        // arguments.
        std::vector<std::string> all = {kFileLimitBytes, SKYTURRET_GAME_BINARY};
        for (const auto& arg : Game(args)) all.push_back(arg);
        return RunProgram(std::string(SKYTURRET_TEST_TOOLS_DIR) + "/file_size_limited", all, script);
    }

    TempDir temp;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(PlayerNamedFiles, AScreenshotTheDiskRefusesIsReportedAndLeavesNoFile) {
    const auto shots = temp / "shots";
    std::filesystem::create_directories(shots);
    const auto shot = shots / "shot.png";
    const ProgramResult scripted = RunLimited({"--script", "-"}, "wait 1.6\nscreenshot " + shot.string() + "\nquit\n");
    // Asked before the exit code, so that a machine without offscreen GL skips the test instead of
    // failing it.
    if (scripted.out.find("no offscreen rendering") != std::string::npos) GTEST_SKIP() << "no offscreen GL here";
    ASSERT_EQ(scripted.exitCode, 0) << scripted.err;
    const auto lines = scripted.OutLines();
    // Of the three commands only the screenshot answers, so its reply is the single line.
    ASSERT_EQ(lines.size(), 1u) << scripted.out;
    const Json answer = Json::parse(lines[0]);
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_NE(answer["error"].get<std::string>().find(shot.string()), std::string::npos) << answer;
    // The folder was created empty by the test, so a leftover under any name, a temporary one too,
    // is counted.
    EXPECT_EQ(Entries(shots), 0u) << "no empty or partial picture";

    // The timed series (and the screenshot key, which saves the same way).
    const auto stateFile = temp / "state.json";
    const ProgramResult series =
        RunLimited({"--capture-every", "1.5", "--capture-count", "1", "--state-file", stateFile.string()});
    ASSERT_EQ(series.exitCode, 0) << series.err;
    EXPECT_NE(series.out.find("skyturret: no screenshot: "), std::string::npos) << series.out;
    // The failure line reads "skyturret: no screenshot: ", which does not contain this text, so
    // the two searches cannot be confused.
    EXPECT_EQ(series.out.find("skyturret: screenshot "), std::string::npos) << "reported as written: " << series.out;
    EXPECT_TRUE(Json::parse(std::ifstream(stateFile))["screenshots"].empty());
    const auto pictures = temp / "home" / "Pictures" / "Skyturret";
    // The game may never have made the folder; testing that first keeps Entries from throwing.
    EXPECT_TRUE(!std::filesystem::exists(pictures) || Entries(pictures) == 0) << "no empty or partial picture";
}

TEST_F(PlayerNamedFiles, TheStateFileReplacesOnlyARegularFile) {
    const auto pipe = temp / "pipe";
    // Nobody reads from this pipe, and opening one for writing normally blocks until a reader
    // comes, so a game that simply opened it would hang.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto folder = temp / "folder";
    WriteFile(folder / "inside", "kept");
    for (const auto& path : {pipe, folder}) {
        SCOPED_TRACE(path.filename().string());
        const ProgramResult run = RunProgram(
            SKYTURRET_GAME_BINARY, Game({"--state-file", path.string(), "--script", "-"}), "frames 3\nquit\n");
        // Refusing the state file is not fatal: the game plays its three frames and quits
        // normally.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string said = "skyturret: the state file: \"" + path.string() + "\" is ";
        const auto first = run.err.find(said);
        EXPECT_NE(first, std::string::npos) << run.err;
        // Three frames ran, so a message for each frame would be found again here. If the first
        // search found nothing, npos + 1 wraps to 0 and this search merely starts from the
        // beginning.
        EXPECT_EQ(run.err.find(said, first + 1), std::string::npos) << "said once, not every frame";
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(ReadFile(folder / "inside"), "kept");
    EXPECT_EQ(Entries(folder), 1u);
    // Must come before the regular state file is written below, which would be a fifth entry.
    EXPECT_EQ(Entries(temp.path()), 4u) << "home, data, the pipe and the folder: no temporary file is left";

    const auto regular = temp / "state.json";
    // The old text is not JSON, so the parse at the end succeeds only if the game has replaced it.
    WriteFile(regular, "an old state");
    const ProgramResult run = RunProgram(SKYTURRET_GAME_BINARY,
                                         Game({"--state-file", regular.string(), "--script", "-"}), "frames 3\nquit\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Json::parse(std::ifstream(regular))["state"]["frame"], 3);
}

}  // namespace
}  // namespace sky::test
