// Two real games on one data folder: the second says the folder is in use
// and exits with its own code, and the first keeps its progress.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/json.h"
#include "tests/common/child_program.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Each test launches the real game binary on the fixture's temporary folder and checks what other
// processes on that folder may do. StartFirst returns a live child that has already changed
// myBoxes, and Records starts one more game to read back what the folder holds. Since Records
// expects exit code 0, it has to come after the first game has quit or been killed.
constexpr int kExitDataFolderInUse = 4;

class OneGamePerFolder : public ::testing::Test {
protected:
    TempDir data;
    // Keep the script pair last: the first test cuts exactly two entries off the end to get a game
    // without a script.
    std::vector<std::string> Args() const {
        return {"--headless",  "--data-dir", data.path().string(),       "--lang",   "en", "--device-id",
                "folder00001", "--content",  SKYTURRET_TEST_CONTENT_DIR, "--script", "-"};
    }
    // The first game, booted and past a save of its own, still running.
    std::unique_ptr<ChildProgram> StartFirst() {
        auto first = std::make_unique<ChildProgram>(SKYTURRET_GAME_BINARY, Args());
        first->WriteLine("wait 1.6");
        first->WriteLine("call FlyGUI.AddBox 1");
        first->WriteLine("records");
        // Waiting for this answer puts the processes in order: once it arrives, the first game has
        // booted and handled AddBox, so a game started next meets a running one.
        const auto records = first->ReadLine();
        EXPECT_TRUE(records) << first->Err();
        // ASSERT_TRUE cannot be used in a function that returns a value, so this check keeps a
        // missing answer from being dereferenced.
        if (records) {
            EXPECT_EQ(Json::parse(*records)["gameData"]["myBoxes"], Json::parse("[3,2,0]"));
        }
        return first;
    }
    Json Records() {
        const ProgramResult run = RunProgram(SKYTURRET_GAME_BINARY, Args(), "records\nquit\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto lines = run.OutLines();
        return lines.empty() ? Json() : Json::parse(lines.back());
    }
};

TEST_F(OneGamePerFolder, ASecondGameSaysTheFolderIsInUseAndExitsWithCode4) {
    auto first = StartFirst();
    const std::string saved = ReadFile(data / "prefs.json");

    const ProgramResult second = RunProgram(SKYTURRET_GAME_BINARY, Args(), "wait 1.6\ncall FlyGUI.AddBox 0\nquit\n");
    EXPECT_EQ(second.exitCode, kExitDataFolderInUse) << second.err;
    EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(data.path().string()), std::string::npos) << "names the folder: " << second.err;
    EXPECT_EQ(second.out, "") << "the second game ran no command";
    EXPECT_TRUE(ReadFile(data / "prefs.json") == saved) << "the second game wrote nothing";

    std::vector<std::string> withoutScript = Args();
    withoutScript.resize(withoutScript.size() - 2);
    EXPECT_EQ(RunProgram(SKYTURRET_GAME_BINARY, withoutScript).exitCode, kExitDataFolderInUse);

    // AddBox 2 raises the third count from 0 to 1, turning [3,2,0] into [3,2,1]; this also shows
    // that the first game can still save after the second was turned away.
    first->WriteLine("call FlyGUI.AddBox 2");
    first->WriteLine("quit");
    EXPECT_EQ(first->Finish(), 0) << first->Err();
    EXPECT_EQ(Records()["gameData"]["myBoxes"], Json::parse("[3,2,1]")) << "both of the first game's saves are kept";
}

TEST_F(OneGamePerFolder, AGameThatWasKilledLeavesTheFolderFree) {
    auto first = StartFirst();
    first->Kill();
    EXPECT_EQ(Records()["gameData"]["myBoxes"], Json::parse("[3,2,0]"));
    // The lock file is still there after the kill and after a later run that ended normally, so
    // its presence alone does not mean the folder is in use.
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "lock"));
}

}  // namespace
}  // namespace sky::test
