// The game started from a folder that is not the source tree: it finds its
// content through the build (or SKYTURRET_CONTENT), never through the folder
// it was started in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/json.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

TEST(WorkingDirectory, TheHeadlessGameBootsAndRendersFromAnyFolder) {
    TempDir temp;
    const std::string elsewhere = (temp / "elsewhere").string();
    std::filesystem::create_directories(elsewhere);
    // No --content: the game's own default is what is under test.
    const ProgramResult run = RunProgram(
        SKYTURRET_GAME_BINARY, {"--headless", "--data-dir", (temp / "data").string(), "--lang", "en", "--script", "-"},
        "until mainMenu 10\ntext Canvas/mainMenu/gameBtn/label\nscreenshot shot.png\nquit\n", [&] {
            if (chdir(elsewhere.c_str()) != 0) _exit(127);
        });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = run.OutLines();
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(Json::parse(lines[0])["reached"], true) << lines[0];
    EXPECT_EQ(Json::parse(lines[1]), Json::parse(R"({"text":"Play"})")) << "the tables were found";
    const Json shot = Json::parse(lines[2]);
    if (shot.contains("error") && shot["error"].get<std::string>().find("no offscreen rendering") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL here: " << lines[2];
    EXPECT_EQ(shot, (Json{{"screenshot", "shot.png"}, {"width", 1280}, {"height", 720}}));
    EXPECT_TRUE(std::filesystem::exists(temp / "elsewhere" / "shot.png"));
}

}  // namespace
}  // namespace sky::test
