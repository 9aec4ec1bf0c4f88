// The quality level a launch starts at: the one the desktop chose for its
// renderer when nothing is saved yet, the player's own once it is.
#include <gtest/gtest.h>

#include "platform/engine_settings.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

class FirstLaunchQualityTest : public GameFixture {};

TEST_F(FirstLaunchQualityTest, AGameWithoutSavedSettingsStartsAtTheChosenLevelAndKeepsItNextTime) {
    options.firstLaunchQuality = 0;
    Boot();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(gui().mySettings->graphicQuality, 0) << "the settings window shows the level in use";
    EXPECT_EQ(Json::parse(Committed("settings"))["graphicQuality"], 0);

    // The next launch reads it as the player's: whatever the renderer would choose.
    options.firstLaunchQuality = 2;
    Boot();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
}

TEST_F(FirstLaunchQualityTest, ALevelThePlayerSavedWinsOverTheRenderersChoice) {
    for (int saved : {0, 1, 2}) {
        SCOPED_TRACE(saved);
        TempDir folder;
        {
            PrefsStore store(folder.path() / "prefs.json");
            store.Load();
            store.SetString("settings", R"({"graphicQuality":)" + std::to_string(saved) + R"(,"lang":"en"})");
            ASSERT_TRUE(store.Commit());
        }
        options.dataDir = folder.path();
        options.firstLaunchQuality = saved == 0 ? 2 : 0;
        Boot();
        EXPECT_EQ(QualitySettings::GetQualityLevel(), saved);
        EXPECT_EQ(gui().mySettings->graphicQuality, saved);
        Quit();
    }
}

TEST_F(FirstLaunchQualityTest, WithoutAChoiceAFreshRecordKeepsTheEnginesDefault) {
    Boot();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_EQ(gui().mySettings->graphicQuality, 1);
}

}  // namespace
}  // namespace sky::test
