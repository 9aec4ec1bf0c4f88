// The headless game's start: it loads only what a game without a window uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

class HeadlessStart : public ::testing::Test {
protected:
    TempDir data;
    ProgramResult Run(const std::string& script) {
        return RunProgram(SKYTURRET_GAME_BINARY,
                          {"--headless", "--data-dir", data.path().string(), "--lang", "en", "--device-id",
                           "integration0002", "--content", SKYTURRET_TEST_CONTENT_DIR, "--script", "-"},
                          script);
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

}  // namespace
}  // namespace sky::test
