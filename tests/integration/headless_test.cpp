// The game program, run headless as a player's machine or a tool would run it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/json.h"
#include "platform/prefs.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Runs the real game program as a child process, feeds it a script on standard input and checks
// the JSON it prints, one document per line. Run() puts the common flags first and the test's own
// after them; Answers() turns the output into values that the tests index by position. The data
// directory belongs to the fixture, so runs within one test share their saves while each test
// starts with a fresh directory. Tests about saved data rely on that, either by running the
// program twice or by writing the store file before it starts.
class HeadlessGame : public ::testing::Test {
protected:
    TempDir data;
    ProgramResult Run(std::vector<std::string> args, const std::string& script = "") {
        std::vector<std::string> all = {"--headless",      "--data-dir", data.path().string(),
                                        "--lang",          "en",         "--device-id",
                                        "integration0001", "--content",  SKYTURRET_TEST_CONTENT_DIR};
        all.insert(all.end(), args.begin(), args.end());
        // An empty script adds no flag at all, so Run({}) exercises the program without a script.
        // The "-" makes it read the script from standard input.
        if (!script.empty()) {
            all.push_back("--script");
            all.push_back("-");
        }
        return RunProgram(SKYTURRET_GAME_BINARY, all, script);
    }
    static std::vector<Json> Answers(const ProgramResult& result) {
        std::vector<Json> answers;
        // Json::parse throws on text that is not JSON, so a stray log line on standard output
        // fails the test.
        for (const auto& line : result.OutLines()) answers.push_back(Json::parse(line));
        return answers;
    }
};

TEST_F(HeadlessGame, WithoutAScriptBootsToTheMenuAndPrintsOneLineOfState) {
    ProgramResult result = Run({});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto lines = result.OutLines();
    ASSERT_EQ(lines.size(), 1u) << result.out;
    Json state = Json::parse(lines[0]);
    EXPECT_EQ(state["screen"], "mainMenu");
    EXPECT_EQ(state["money"], 100);
    EXPECT_EQ(state["moneyShown"], "100");
    EXPECT_EQ(state["goldShown"], "10");
    EXPECT_EQ(state["lang"], "en");
    // The store is written even by a run in which the player did nothing.
    EXPECT_TRUE(std::filesystem::exists(data / "prefs.json"));
}

TEST_F(HeadlessGame, AScriptDrivesAndReadsTheGame) {
    const std::string script =
        "# boot, then look around\n"
        "wait 1.6\n"
        "text Canvas/mainMenu/moneyPanel/moneyTmp\n"
        "visible Canvas/loadingPanel\n"
        "value Canvas/loadingPanel/loadingBar\n"
        "call FlyGUI.GetSuffixValue 2500000\n"
        "call FlyGUI.Share\n"
        "tap Canvas/mainMenu/gameBtn\n"
        "state\n"
        "tap Canvas/mainMenu/gameBtn\n"
        "tap Canvas/nowhere\n"
        "fly to the moon\n"
        "wait soon\n"
        "call FlyGUI.AddShootCount 3\n"
        "call Nobody.Nothing\n"
        "records\n"
        "tree\n"
        "quit\n"
        "state\n";
    // The 19 script lines give 13 answers. The comment, the successful wait, Share, the first tap
    // and quit print nothing, and the state after quit is not run. Adding or removing an answering
    // line shifts the indices below.
    ProgramResult result = Run({}, script);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto answers = Answers(result);
    ASSERT_EQ(answers.size(), 13u) << result.out;
    EXPECT_EQ(answers[0], Json::parse(R"({"text":"100"})"));
    EXPECT_EQ(answers[1], Json::parse(R"({"visible":false})"));
    EXPECT_EQ(answers[2], Json::parse(R"({"value":1})"));
    EXPECT_EQ(answers[3], Json::parse(R"({"result":"2.5M"})"));
    EXPECT_EQ(answers[4]["screen"], "battle");
    EXPECT_NE(answers[5]["error"].get<std::string>().find("hidden"), std::string::npos)
        << "the menu is hidden in battle";
    EXPECT_NE(answers[6]["error"].get<std::string>().find("no node"), std::string::npos);
    EXPECT_NE(answers[7]["error"].get<std::string>().find("unknown command"), std::string::npos);
    EXPECT_TRUE(answers[8].contains("error"));
    EXPECT_TRUE(answers[9].contains("error")) << "wrong argument count";
    EXPECT_TRUE(answers[10].contains("error"));
    // A new player has 10 gold and Share adds 2. The refused AddShootCount call has no part in it.
    EXPECT_EQ(answers[11]["gameData"]["gold"], 12);
    EXPECT_EQ(answers[11]["settings"]["lang"], "en");
    EXPECT_EQ(answers[11]["player_0"]["playerLevel"], 1);
    EXPECT_EQ(answers[11]["missions"]["myQuests"].size(), 5u);
    // Stays false both when the button is missing from the tree and when its kind differs.
    bool found = false;
    for (const auto& node : answers[12]["tree"])
        if (node["path"] == "Canvas/mainMenu/gameBtn") found = node["kind"] == "Image+Button";
    EXPECT_TRUE(found);
}

TEST_F(HeadlessGame, UntilRunsTheGameToAScreenWithinItsLimit) {
    // The bot plays while the script waits for the battle's end; a screen
    // that is not reached in time answers so, and the game goes on.
    ProgramResult result = Run({"--bot", "--dt", "0.05"},
                               "until mainMenu 0.5\n"
                               "until mainMenu 10\n"
                               "until results 1200\n"
                               "state\n"
                               "until nowhere 1\n"
                               "until battle soon\n"
                               "quit\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto answers = Answers(result);
    ASSERT_EQ(answers.size(), 6u) << result.out;
    // A known screen not reached in time answers `reached: false`, while the unknown name and the
    // limit that is no number, further down, answer with an error.
    EXPECT_EQ(answers[0]["reached"], false) << "the boot takes longer than half a second";
    EXPECT_EQ(answers[1]["reached"], true);
    EXPECT_EQ(answers[2]["reached"], true) << answers[2];
    EXPECT_EQ(answers[3]["screen"], "results");
    EXPECT_TRUE(answers[4].contains("error"));
    EXPECT_TRUE(answers[5].contains("error"));
}

TEST_F(HeadlessGame, TheSavedStateSurvivesARestart) {
    // The first process has exited before the second starts, so only the files in the data
    // directory can carry the gold and the box across.
    ASSERT_EQ(Run({}, "wait 1.6\ncall FlyGUI.Share\ncall FlyGUI.AddBox 1\nquit\n").exitCode, 0);
    ProgramResult second = Run({}, "wait 1.6\nrecords\nstate\n");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    auto answers = Answers(second);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["gameData"]["gold"], 12);
    EXPECT_EQ(answers[0]["gameData"]["myBoxes"], Json::parse("[3,2,0]"));
    EXPECT_EQ(answers[1]["goldShown"], "12");
}

TEST_F(HeadlessGame, ASavedValueNestedTooDeeplyIsKeptAsideAndTheGameStarts) {
    // The brackets balance, so this is well-formed JSON whose only fault is its depth of 100,000.
    // Code that recurses once per level could run out of stack on it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The money is readable and differs from a new player's 100, so finding 100 later proves that
    // the record was replaced whole and not partly salvaged.
    const std::string record = R"({"money": 5000, "future": )" + deep + "}";
    const std::filesystem::path file = data / "prefs.json";
    {
        SCOPED_TRACE("in the store file");
        // Here the depth is in the store file's own JSON, so the whole file is set aside. In the
        // second block the file itself is sound and the record is a string inside it, so only that
        // key is set aside.
        const std::string store = R"({"format":1,"values":{"gameData":{"int":)" + deep + "}}}";
        WriteFile(file, store);
        ProgramResult result = Run({}, "wait 1.6\nrecords\nquit\n");
        ASSERT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
        auto answers = Answers(result);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0]["gameData"]["money"], 100) << "a new game record";
        // EXPECT_TRUE with == keeps a failure from printing some 200,000 characters, as EXPECT_EQ
        // would. The substr on the error output limits it for the same reason.
        EXPECT_TRUE(ReadFile(data / "prefs.json.unreadable-1") == store) << "kept aside byte for byte";
    }
    {
        SCOPED_TRACE("in a record");
        // The first block's run left a store here; the seeded one must start without it.
        std::filesystem::remove(file);
        PrefsStore seed(file);
        seed.SetString("gameData", record);
        ASSERT_TRUE(seed.Commit());
        // The first `records` comes before the wait, while the seeded record is still in place;
        // the second sees what the boot made of it. Swapping them would lose the first check.
        ProgramResult result = Run({}, "records\nwait 1.6\nrecords\nquit\n");
        ASSERT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
        auto answers = Answers(result);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_TRUE(answers[0]["gameData"] == record) << "shown as its text, not walked";
        EXPECT_EQ(answers[1]["gameData"]["money"], 100);
        // A fresh store reads the file from disk after the game has exited, so this checks what
        // was committed.
        PrefsStore after(file);
        ASSERT_EQ(after.Load().outcome, PrefsLoadOutcome::Loaded);
        EXPECT_TRUE(after.CommittedString("gameData.unreadable-1") == record);
    }
}

TEST_F(HeadlessGame, AWrongCommandLineGetsAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each row pairs bad arguments with a word the error must contain. 2026-02-30 has the form of
    // a date but names no day, and the last row names a script file that should not exist.
    const Case cases[] = {
        {{"--clock", "2026-02-30"}, "--clock"},
        {{"--lang", "Klingon"}, "--lang"},
        {{"--dt", "0"}, "--dt"},
        {{"--device-id", "../../x"}, "--device-id"},
        {{"--no-such-flag"}, "no-such-flag"},
        {{"--script", (std::filesystem::temp_directory_path() / "skyturret-no-such-script").string()}, "script"},
    };
    for (const auto& c : cases) {
        // No script is passed, so the `--script` row is the only one that supplies that flag.
        ProgramResult result = Run(c.args);
        EXPECT_NE(result.exitCode, 0) << c.says;
        // RunProgram's -1 stands for a run that crashed, which would otherwise pass as a refusal
        // because it is not zero.
        EXPECT_NE(result.exitCode, -1) << "no crash: " << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace sky::test
