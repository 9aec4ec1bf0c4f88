// The boot sequence: loading bar, texts, timings, languages, first menu.
#include <gtest/gtest.h>

#include "meta/localization.h"
#include "platform/prefs.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using BootTest = GameFixture;

// Steps the game by frames of a sixtieth of a second and checks the loading panel, the language
// and the counters at exact moments of the boot. Launch alone does not start the sequence; the
// first Frame does, and times are counted from it. Tests that care only about the result call Boot
// instead, which carries on to the main menu. Saved data has to be committed to prefs.json before
// either call, since the launch reads it. Many waits are shortened by one sixtieth to make up for
// a frame already run.
constexpr const char* kBar = "Canvas/loadingPanel/loadingBar";
constexpr const char* kText = "Canvas/loadingPanel/loadingText";
constexpr const char* kMoney = "Canvas/mainMenu/moneyPanel/moneyTmp";
constexpr const char* kGold = "Canvas/mainMenu/goldPanel/goldTmp";

float BarValue(World& w) { return w.Find(kBar)->GetComponent<Slider>()->Value(); }

// Seconds since the first frame (the one whose first-frame step starts the boot).
double SinceFirstFrame(World& w) { return w.time().Now() - 1.0 / 60.0; }

TEST_F(BootTest, TheBarMovesInStepsAFifthOfASecondApartWithTheTextsOfTheirKeys) {
    Launch();
    Frame();  // the first frame: the boot starts
    struct Step {
        float bar;
        const char* key;
    };
    // Each entry is the bar's value at the end of a step and the key of the text shown during it.
    // The last step returns to loading_0, which the final check relies on.
    const Step steps[] = {{0.1f, "loading_0"}, {0.3f, "loading_2"}, {0.4f, "loading_3"},
                          {0.5f, "loading_4"}, {0.6f, "loading_5"}, {1.0f, "loading_0"}};
    EXPECT_TRUE(Visible("Canvas/loadingPanel"));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        Frame();  // one step into the step's tween
        const std::string localized = Localization::getLocalizedString(steps[i].key);
        // A key missing from the table comes back as itself, and the comparison below would then
        // pass on an untranslated text.
        ASSERT_NE(localized, steps[i].key) << "the table has the key";
        // Only the beginning is compared, because the percentage after it is still moving.
        EXPECT_EQ(TextAt(kText).rfind(localized + " ", 0), 0u) << TextAt(kText);
        // A step lasts 0.2 s, or 12 frames; one was run above, so 11 remain.
        Advance(0.2 - 1.0 / 60.0);
        // At the start of the next step the previous tween is complete.
        if (i + 1 < std::size(steps)) {
            // For the third step i is 2: 0.6 s have passed, the bar stands at 0.4 and the text
            // ends in 40.00%.
            EXPECT_NEAR(SinceFirstFrame(world()), 0.2 * (i + 1), 1e-6);
            EXPECT_FLOAT_EQ(BarValue(world()), steps[i].bar);
            char percent[32];
            std::snprintf(percent, sizeof(percent), "%.2f%%", steps[i].bar * 100.0);
            EXPECT_EQ(TextAt(kText), localized + " " + percent);
        }
    }
    // The last tween ends 1.2 s after the first frame and hides the panel.
    EXPECT_NEAR(SinceFirstFrame(world()), 1.2, 1e-6);
    EXPECT_FLOAT_EQ(BarValue(world()), 1.0f);
    EXPECT_EQ(TextAt(kText), Localization::getLocalizedString("loading_0") + " 100.00%");
    EXPECT_FALSE(Visible("Canvas/loadingPanel"));
}

TEST_F(BootTest, TheLoadingTextsFollowTheDeviceAndTheMenuTheSavedLanguage) {
    {
        // Russian saved against a Spanish device: with two different languages each check shows
        // which one is in force.
        PrefsStore store(dataDir / "prefs.json");
        store.Load();
        store.SetString("settings", R"({"lang":"ru"})");
        ASSERT_TRUE(store.Commit());
    }
    options.language = SystemLanguage::Spanish;
    Launch();
    Frame();
    Advance(0.1);
    EXPECT_EQ(Localization::langCode(), "es");
    EXPECT_EQ(TextAt(kText).rfind("Cargando", 0), 0u) << TextAt(kText);
    // The first frame counts as zero and 0.1 s have passed, so this stops at about 1.283 s, the
    // last frame before the switch.
    Advance(1.3 - 0.1 - 1.0 / 60.0);  // the frame just before 1.3 s
    EXPECT_EQ(Localization::langCode(), "es");
    Frame();
    EXPECT_EQ(Localization::langCode(), "ru");
    EXPECT_EQ(TextAt("Canvas/mainMenu/gameBtn/label"), "Играть") << "the menu opens in the saved language";
    EXPECT_EQ(gui().mySettings->lang, "ru");
}

TEST_F(BootTest, AFirstLaunchKeepsTheDeviceLanguage) {
    options.language = SystemLanguage::Japanese;
    Boot();
    // With nothing saved, the device's language becomes the setting instead of being replaced at
    // the language step.
    EXPECT_EQ(gui().mySettings->lang, "ja");
    EXPECT_EQ(Localization::langCode(), "ja");
    Advance(0.2);
    EXPECT_EQ(TextAt("Canvas/mainMenu/gameBtn/label"), "出撃");
}

TEST_F(BootTest, TheCountersShowZeroWhileLoadingAndCountUpAfterTheLanguageStep) {
    Launch();
    Frame();
    Advance(1.3 - 1.0 / 60.0);  // the frame before 1.3 s
    EXPECT_EQ(gui().curMoney, 0);
    EXPECT_EQ(TextAt(kMoney), "0");
    EXPECT_TRUE(Visible("Canvas/mainMenu/gameBtn")) << "the menu is open since 1.0 s";
    Frame();  // 1.3 s: the counters start
    EXPECT_NEAR(SinceFirstFrame(world()), 1.3, 1e-6);
    Frame();
    // One frame into a count that takes 0.2 s: it has left 0 but not reached the 100 of a new
    // record.
    EXPECT_GT(gui().curMoney, 0);
    EXPECT_LT(gui().curMoney, 100);
    Advance(0.2 - 1.0 / 60.0);
    EXPECT_EQ(TextAt(kMoney), "100");
    EXPECT_EQ(TextAt(kGold), "10");
    EXPECT_TRUE(gui().BootFinished());
}

TEST_F(BootTest, TheMenuAvatarIsAlwaysPilotZeros) {
    {
        PrefsStore store(dataDir / "prefs.json");
        store.Load();
        // Pilot 0 has an avatar of its own while the selected pilot is 5, which has no record. The
        // two pictures therefore cannot agree by chance.
        store.SetString("player_0", R"({"playerAvatar":3,"playerLevel":12})");
        store.SetString("gameData", R"({"playerSelected":5})");
        ASSERT_TRUE(store.Commit());
    }
    Boot();
    auto* avatar = NodeAt("Canvas/mainMenu/playerBtn/btnPlayerImg").GetComponent<Image>();
    ASSERT_NE(avatar->sprite, nullptr);
    EXPECT_EQ(avatar->sprite->path, "Pictures/Avatars/avatar_3.png");
    // The level icon follows the current pilot; with no pilot 5 there is none.
    EXPECT_EQ(NodeAt("Canvas/mainMenu/playerBtn/myAvatarLevelIcon").GetComponent<Image>()->sprite, nullptr);
}

TEST_F(BootTest, TheBootRunsOnceAndTheScreensFollow) {
    Boot();
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_FALSE(Visible("Canvas/gameMenu"));
    EXPECT_FALSE(Visible("Canvas/endGameWindow"));
    EXPECT_FALSE(Visible("Canvas/rewardPanel"));
    // Long enough for a repeated or leftover sequence to show itself, either by changing the
    // screen or by still running.
    Advance(5.0);
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_EQ(gui().RunningSequenceCount(), 0);
}

}  // namespace
}  // namespace sky::test
