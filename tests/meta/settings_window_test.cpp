// The settings window through the menu's control, its sliders dragged by a
// pointer, its toggles and language controls tapped by path: what each
// control applies, when, and what is saved and comes back after a restart.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/script_driver.h"
#include "battle/player_fly_controller.h"
#include "battle/world_canvas_controller.h"
#include "meta/localization.h"
#include "meta/settings_window_controller.h"
#include "platform/device.h"
#include "platform/engine_settings.h"
#include "platform/game_time.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

// Checks the settings window by comparing three places after each change: the controls, the live
// values the game runs on, and the JSON committed under "settings". Sliders and toggles follow
// different rules, and the tests hold them apart: a slider's move is applied when the window
// closes, while toggles and languages are applied and saved at the tap. A further Boot in the same
// test plays the part of a restart, loading what the earlier run committed. The choice of joystick
// or touchpad is kept outside the record, under the key "conn". Pointers such as
// PlayerFly_Controller::init are fetched again after each Boot.
constexpr const char* kSettingsControl = "Canvas/mainMenu/settingsBtn";
constexpr const char* kWindow = "Canvas/settingsWindow";
// The paths below are joined from this string when the program starts, and globals in one source
// are built from top to bottom, so it has to stay above them.
const std::string kIn = "Canvas/settingsWindow/window/";
const std::string kGraph = kIn + "graphSlider";
const std::string kSound = kIn + "soundSlider";
const std::string kSense = kIn + "senseSlider";
const std::string kJoystick = kIn + "controls/jToggle";
const std::string kTouchpad = kIn + "controls/tToggle";
const std::string kInvert = kIn + "invertToggle";
const std::string kFullscreen = kIn + "fullscreenToggle";
const std::string kPalette = kIn + "paletteToggle";

class SettingsWindowTest : public GameFixture {
protected:
    Settings& settings() { return *gui().mySettings; }
    Json Saved() { return Json::parse(Committed("settings")); }
    // A settings record as an earlier game or a hand left it on disk.
    void StoreSettings(const std::string& record) {
        // Writes through a store of its own into the same prefs.json, and so has to run before
        // Boot, while no game holds the file. Load comes first so that other keys are kept when
        // the file is committed again. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        PrefsStore store(dataDir / "prefs.json");
        store.Load();
        store.SetString("settings", record);
        ASSERT_TRUE(store.Commit());
    }
    Slider& SliderAt(const std::string& path) { return *NodeAt(path).GetComponent<Slider>(); }
    Toggle& ToggleAt(const std::string& path) { return *NodeAt(path).GetComponent<Toggle>(); }
    void Open() {
        TapAt(kSettingsControl);
        Frame();
    }
    void Close() { TapAt(kIn + "closeBtn"); }
    // The driver's own drag, from one widget onto another.
    void Drag(const std::string& from, const std::string& to) {
        // The driver reports in two ways, so both are checked: the return value of RunLine, and
        // the word "error" in what it printed.
        std::ostringstream out;
        ScriptDriver driver(game(), out);
        ASSERT_TRUE(driver.RunLine("drag " + from + " " + to)) << out.str();
        EXPECT_EQ(out.str().find("error"), std::string::npos) << out.str();
    }
    // A pointer pressed on the slider's handle and dragged along the slider
    // to `fraction` of its length, a frame between moves, as a hand would.
    void DragSlider(const std::string& path, float fraction) {
        const auto corners = NodeAt(path).GetComponent<RectTransform>()->WorldCorners();
        const auto handle = NodeAt(path + "/handleArea/handle").GetComponent<RectTransform>()->WorldCorners();
        // Corners 0 and 2 are opposite each other, so half their sum is the middle of the handle,
        // where the press has to land to take hold of it.
        const glm::vec2 start = glm::vec2(handle[0] + handle[2]) * 0.5f;
        const float y = (corners[0].y + corners[2].y) * 0.5f;
        // The end point is measured along the slider's own width: with corners at x = 100 and x =
        // 300, a fraction of 0.2 ends at x = 140. Its height is the slider's middle line.
        const glm::vec2 end{corners[0].x + (corners[2].x - corners[0].x) * fraction, y};
        EventSystem& events = EventSystem::Of(world());
        events.PointerDown(EventSystem::kMouse, start);
        Frame();
        constexpr int kSteps = 6;
        // Counting from 1 to 6 makes the last move land exactly on the end point, where the
        // pointer is then released, so the release adds no movement. The cast keeps the division
        // from being done in whole numbers, which would give 0 for the first five moves.
        for (int i = 1; i <= kSteps; ++i) {
            events.PointerMove(EventSystem::kMouse, glm::mix(start, end, static_cast<float>(i) / kSteps));
            Frame();
        }
        events.PointerUp(EventSystem::kMouse, end);
        Frame();
    }
};

TEST_F(SettingsWindowTest, TheMenuOpensItCentredWithTheControlsOfTheRecord) {
    Boot();
    EXPECT_FALSE(Visible(kWindow)) << "hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
    Open();
    ASSERT_TRUE(Visible(kWindow));
    // These are a new player's values, and later tests move away from them: quality 1 on a scale
    // from 0 to 2, half volume, and a sensitivity of 1.2.
    EXPECT_FLOAT_EQ(SliderAt(kGraph).Value(), 1.0f);
    EXPECT_FLOAT_EQ(SliderAt(kSound).Value(), 0.5f);
    EXPECT_FLOAT_EQ(SliderAt(kSense).Value(), 1.2f);
    EXPECT_TRUE(ToggleAt(kJoystick).IsOn()) << "no \"conn\" counts as the joystick";
    EXPECT_FALSE(ToggleAt(kTouchpad).IsOn());
    Close();
    EXPECT_FALSE(Visible(kWindow));
}

// Runs the quality up to 2 and then down to 0, so neither result can be the starting level of 1
// left untouched. The level is read before the first closing as well, to show that the drag alone
// does not apply it.
TEST_F(SettingsWindowTest, AQualityDraggedToHighSetsLevelTwoAndStoresTwoOnClosing) {
    Boot();
    Open();
    Drag(kGraph + "/handleArea/handle", kIn + "graphHigh");
    EXPECT_FLOAT_EQ(SliderAt(kGraph).Value(), 2.0f);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1) << "a slider's move takes effect when the window closes";
    Close();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(world().settings().qualityLevel, 2) << "what the renderer reads on its next frame";
    EXPECT_EQ(settings().graphicQuality, 2);
    EXPECT_EQ(Saved()["graphicQuality"], 2);

    Open();
    Drag(kGraph + "/handleArea/handle", kIn + "graphLow");
    Close();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(Saved()["graphicQuality"], 0);
}

TEST_F(SettingsWindowTest, TheVolumeTakesEffectTheMomentTheWindowClosesAndReopensWhereItWasLeft) {
    Boot();
    Open();
    DragSlider(kSound, 0.2f);
    // The drag is only good to about 0.01, so the value the slider really reached is kept, and the
    // later checks compare against that instead of 0.2.
    const float dragged = SliderAt(kSound).Value();
    EXPECT_NEAR(dragged, 0.2f, 0.01f);
    Close();
    // No frame in between: the master volume is set by the closing itself.
    EXPECT_FLOAT_EQ(AudioListener::GetVolume(), dragged);
    EXPECT_FLOAT_EQ(world().settings().masterVolume, dragged);
    EXPECT_FLOAT_EQ(Saved()["volume"].get<float>(), dragged);
    Open();
    EXPECT_FLOAT_EQ(SliderAt(kSound).Value(), dragged);
}

TEST_F(SettingsWindowTest, TheSensitivityReachesTheTurretOnClosing) {
    Boot();
    Open();
    // A drag to the full length gives the slider's largest value, whatever that is set to, so the
    // test needs no number of its own. The turret still has the old 1.2 until Close.
    DragSlider(kSense, 1.0f);
    const float dragged = SliderAt(kSense).Value();
    EXPECT_FLOAT_EQ(dragged, SliderAt(kSense).maxValue);
    ASSERT_NE(PlayerFly_Controller::init, nullptr);
    EXPECT_FLOAT_EQ(PlayerFly_Controller::init->sense, 1.2f);
    Close();
    EXPECT_FLOAT_EQ(PlayerFly_Controller::init->sense, dragged);
    EXPECT_FLOAT_EQ(Saved()["sense"].get<float>(), dragged);
}

TEST_F(SettingsWindowTest, TheTouchpadIsStoredAtOnceShownOnReopeningAndInTheNextBattle) {
    Boot();
    Open();
    TapAt(kTouchpad);
    // The value 1 stands for the touchpad and 0 for the joystick; a missing key also reads as the
    // joystick, as the first test shows.
    EXPECT_EQ(game().prefs().CommittedInt("conn"), 1) << "stored at once, before the window closes";
    EXPECT_FALSE(ToggleAt(kJoystick).IsOn()) << "one group: one scheme on";
    Close();
    Open();
    EXPECT_TRUE(ToggleAt(kTouchpad).IsOn());
    EXPECT_FALSE(ToggleAt(kJoystick).IsOn());
    Close();
    // Entering a battle is where the stored scheme picks which of the two touch controls is
    // active, so the test switches to the game and then back, since the settings control belongs
    // to the menu.
    gui().SwitchToGame(true);
    EXPECT_TRUE(gui().myTouchPad->node().activeSelf());
    EXPECT_FALSE(gui().myJoistic->node().activeSelf());
    gui().SwitchToGame(false);

    Open();
    TapAt(kJoystick);
    EXPECT_EQ(game().prefs().CommittedInt("conn"), 0);
    // The second tap falls on a toggle that is already on. In a group that has to keep one scheme
    // chosen, it may not switch off, and the stored 0 has to stay.
    TapAt(kJoystick);
    EXPECT_TRUE(ToggleAt(kJoystick).IsOn()) << "tapping the scheme that is on keeps it";
    EXPECT_EQ(game().prefs().CommittedInt("conn"), 0);
}

// Every value chosen differs from a new player's: quality 0 instead of 1, volume near 0.75 instead
// of 0.5, the lowest sensitivity instead of 1.2, and the touchpad. A restart that fell back to the
// defaults would therefore fail.
TEST_F(SettingsWindowTest, EverySettingComesBackAfterARestart) {
    Boot();
    Open();
    Drag(kGraph + "/handleArea/handle", kIn + "graphLow");
    DragSlider(kSound, 0.75f);
    DragSlider(kSense, 0.0f);
    TapAt(kTouchpad);
    // Read before closing, as the position a drag reaches can differ slightly from the fraction
    // asked for.
    const float volume = SliderAt(kSound).Value();
    const float sense = SliderAt(kSense).Value();
    Close();

    Boot();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_FLOAT_EQ(AudioListener::GetVolume(), volume);
    ASSERT_NE(PlayerFly_Controller::init, nullptr);
    EXPECT_FLOAT_EQ(PlayerFly_Controller::init->sense, sense);
    Open();
    EXPECT_FLOAT_EQ(SliderAt(kGraph).Value(), 0.0f);
    EXPECT_FLOAT_EQ(SliderAt(kSound).Value(), volume);
    EXPECT_FLOAT_EQ(SliderAt(kSense).Value(), sense);
    EXPECT_TRUE(ToggleAt(kTouchpad).IsOn());
}

TEST_F(SettingsWindowTest, LanguageTwoIsStoredAtOnceAndTheActiveLabelsFollowATenthOfASecondLater) {
    Boot();
    // The box store was shown once: its labels have run their first frame.
    TapAt("Canvas/mainMenu/warehouseBtn");
    Frame();
    // Gives the store's labels time to take their English text before the window is hidden.
    // Without that visit the later check, that a hidden title still reads "Boxes", would have
    // nothing to hold on to.
    Advance(0.2);
    TapAt("Canvas/storeWindow/window/closeBtn");
    Open();
    Advance(0.2);
    const std::string title = kIn + "title";
    const std::string menuLabel = std::string(kSettingsControl) + "/label";
    ASSERT_EQ(TextAt(title), "Settings");
    ASSERT_EQ(TextAt(menuLabel), "Settings");

    EXPECT_TRUE(Visible(kIn + "lang1/mark")) << "the language in use is marked";
    EXPECT_FALSE(Visible(kIn + "lang2/mark"));
    TapAt(kIn + "lang2");
    EXPECT_EQ(Localization::langCode(), "po");
    EXPECT_EQ(Saved()["lang"], "po") << "saved at once";
    EXPECT_TRUE(Visible(kWindow)) << "the window stays open, its controls reloaded";
    EXPECT_TRUE(Visible(kIn + "lang2/mark"));
    EXPECT_FALSE(Visible(kIn + "lang1/mark"));
    // The labels change 0.1 s after the switch. The first look comes at 0.05 s and finds the old
    // text, the second at 0.15 s and finds the new one, while the code and the saved record have
    // already changed at the tap.
    Advance(0.05);
    EXPECT_EQ(TextAt(title), "Settings") << "not before a tenth of a second";
    Advance(0.1);
    EXPECT_EQ(TextAt(title), "Configurações");
    EXPECT_EQ(TextAt(menuLabel), "Configurações");
    EXPECT_EQ(TextAt("Canvas/storeWindow/window/title"), "Boxes")
        << "a hidden window's labels keep their text while it is hidden";
    // Opened again, the store does not mix two languages.
    TapAt(kIn + "closeBtn");
    TapAt("Canvas/mainMenu/warehouseBtn");
    Frame();
    EXPECT_EQ(TextAt("Canvas/storeWindow/window/title"), "Caixas") << "shown after the switch, in its language";
    TapAt("Canvas/storeWindow/window/closeBtn");

    Boot();
    EXPECT_EQ(Localization::langCode(), "po");
    // The labels are given the same short wait after a restart before their text is read.
    Advance(0.2);
    EXPECT_EQ(TextAt(menuLabel), "Configurações");
}

// The six languages are counted from 0, so 6 is one past the last and -1 one before the first. The
// call itself still succeeds; what must hold is that the language stays "en" and that the record
// says so.
TEST_F(SettingsWindowTest, AnIndexOutsideTheSixChangesNoLanguageButStillSaves) {
    Boot();
    Open();
    for (const char* index : {"6", "-1"}) {
        Json result;
        std::string error;
        ASSERT_TRUE(world().operations().Call("Settings_WindowController.SwitchLanguage", {index}, result, error))
            << error;
        EXPECT_EQ(Localization::langCode(), "en") << index;
        EXPECT_EQ(Saved()["lang"], "en") << index;
    }
}

// A language switch reloads the controls while the window is open. The volume has been moved but
// not yet applied, so a reload that simply copied the old record back into the slider would lose
// the player's move.
TEST_F(SettingsWindowTest, ASliderMovedBeforeALanguageSwitchIsStillAppliedOnClosing) {
    Boot();
    Open();
    DragSlider(kSound, 0.9f);
    const float dragged = SliderAt(kSound).Value();
    TapAt(kIn + "lang3");
    EXPECT_FLOAT_EQ(SliderAt(kSound).Value(), dragged) << "reloading the controls keeps the player's move";
    Close();
    EXPECT_FLOAT_EQ(Saved()["volume"].get<float>(), dragged);
    EXPECT_EQ(Saved()["lang"], "es");
}

TEST_F(SettingsWindowTest, TheLinksOpenTheirWebAddressesInTheBrowser) {
    Boot();
    Open();
    std::string opened;
    // Replaces the browser with a function that only notes the address, so no page is opened. It
    // holds a reference to the local string and would outlive it, which is why the opener is taken
    // out again at the end of the test.
    Device::SetUrlOpener([&opened](const std::string& url) {
        opened = url;
        return true;
    });
    for (const char* link : {"siteBtn", "privacyBtn"}) {
        // Emptied before each tap, or the second link could pass on the address left by the first.
        opened.clear();
        TapAt(kIn + link);
        // A search backwards from position 0 can only match at the very start, so this asks
        // whether the address begins with https.
        EXPECT_EQ(opened.rfind("https://", 0), 0u) << link << ": " << opened;
    }
    EXPECT_EQ(Device::LastOpenedUrl(), opened);
    Device::SetUrlOpener({});
}

// A record saved before the newer options existed.
constexpr const char* kOldRecord =
    R"({"graphicQuality":2,"volume":0.3,"music":true,"push":true,"sense":2.0,"rated":false,"playedGames":7,)"
    R"("lang":"en"})";

TEST_F(SettingsWindowTest, AnOlderRecordLoadsWithTheNewerOptionsAtTheirDefaults) {
    // The stored record lacks invertY, fullscreen and markersPalette. Loading has to fill these in
    // without dropping the values that are there, which is why quality 2 and the 7 played games
    // are checked first: neither would come from a fresh record's quality of 1.
    StoreSettings(kOldRecord);
    Boot();
    EXPECT_EQ(settings().graphicQuality, 2) << "what the record holds is kept";
    EXPECT_EQ(settings().playedGames, 7);
    EXPECT_FALSE(settings().invertY);
    EXPECT_FALSE(settings().fullscreen);
    EXPECT_FALSE(DisplaySettings::Fullscreen());
    ASSERT_NE(PlayerFly_Controller::init, nullptr);
    EXPECT_FALSE(PlayerFly_Controller::init->invertVertical);
    Open();
    EXPECT_FALSE(ToggleAt(kInvert).IsOn());
    EXPECT_FALSE(ToggleAt(kFullscreen).IsOn());
    EXPECT_FALSE(ToggleAt(kPalette).IsOn());
    Close();
    EXPECT_EQ(Saved()["invertY"], false) << "the next save writes every member";
    EXPECT_EQ(Saved()["markersPalette"], 0);
    ASSERT_NE(WorldCanvas_Controller::init, nullptr);
    EXPECT_EQ(WorldCanvas_Controller::init->markersPalette, 0);
}

TEST_F(SettingsWindowTest, InvertedAimIsAppliedAndSavedAtOnceAndRaisesTheGunWhenPulledDown) {
    Boot();
    Open();
    TapAt(kInvert);
    EXPECT_TRUE(Saved()["invertY"].get<bool>()) << "saved before the window closes";
    ASSERT_NE(PlayerFly_Controller::init, nullptr);
    // This reference belongs to the running game, so after the second Boot below the controller is
    // reached through init again.
    PlayerFly_Controller& player = *PlayerFly_Controller::init;
    EXPECT_TRUE(player.invertVertical);
    Close();

    TapAt("Canvas/mainMenu/gameBtn");
    Frame();
    ASSERT_NE(player.weaponTr, nullptr);
    // The gun's angle is taken before the stick moves, so the check measures the change of a
    // single frame. With the starting sensitivity of 1.2, a stick pulled fully down has to add 1.2
    // degrees.
    const float level = player.weaponTr->LocalEulerAngles().x;
    gui().myJoistic->SetInput({0.0f, -1.0f});
    Frame();
    EXPECT_NEAR(player.weaponTr->LocalEulerAngles().x - level, player.sense, 1e-3f)
        << "pulled down, an inverted aim raises the gun by sense degrees a frame";
    gui().myJoistic->SetInput({0.0f, 0.0f});

    Boot();
    EXPECT_TRUE(PlayerFly_Controller::init->invertVertical) << "applied again at the next launch";
    Open();
    EXPECT_TRUE(ToggleAt(kInvert).IsOn());
    // The second tap turns the option off again and has to be applied and saved at once too, this
    // time in a game that started with it on.
    TapAt(kInvert);
    EXPECT_FALSE(PlayerFly_Controller::init->invertVertical);
    EXPECT_FALSE(Saved()["invertY"].get<bool>());
}

TEST_F(SettingsWindowTest, FullscreenIsAskedOfTheWindowAndSavedAtOnceAndComesBackAfterARestart) {
    Boot();
    EXPECT_FALSE(DisplaySettings::Fullscreen()) << "a new player starts in a window";
    Open();
    TapAt(kFullscreen);
    EXPECT_TRUE(DisplaySettings::Fullscreen()) << "what the desktop window follows on its next frame";
    EXPECT_TRUE(Saved()["fullscreen"].get<bool>());
    Close();

    Boot();
    EXPECT_TRUE(DisplaySettings::Fullscreen());
    Open();
    EXPECT_TRUE(ToggleAt(kFullscreen).IsOn());
    TapAt(kFullscreen);
    EXPECT_FALSE(DisplaySettings::Fullscreen());
    EXPECT_FALSE(Saved()["fullscreen"].get<bool>());

    // The desktop's fullscreen key goes through the same operation, perhaps
    // with the window open: its toggle shows the change.
    Json result;
    std::string error;
    // Operations take their arguments as text. The window is still open here, so the toggle has to
    // follow a change it did not cause itself.
    ASSERT_TRUE(world().operations().Call("Settings_WindowController.SetFullscreen", {"true"}, result, error)) << error;
    EXPECT_TRUE(ToggleAt(kFullscreen).IsOn());
    EXPECT_TRUE(DisplaySettings::Fullscreen());
    EXPECT_TRUE(Saved()["fullscreen"].get<bool>());
}

TEST_F(SettingsWindowTest, TheMarkersPaletteTappedThroughTheDriverIsAppliedAndSavedAtOnce) {
    Boot();
    Open();
    EXPECT_FALSE(ToggleAt(kPalette).IsOn()) << "a new player has the standard palette";
    ASSERT_NE(WorldCanvas_Controller::init, nullptr);
    EXPECT_EQ(WorldCanvas_Controller::init->markersPalette, 0);
    std::ostringstream out;
    // The tap goes through the script driver instead of the fixture, which shows that a script can
    // reach this toggle by its path.
    ScriptDriver driver(game(), out);
    ASSERT_TRUE(driver.RunLine("tap " + kPalette)) << out.str();
    EXPECT_EQ(out.str().find("error"), std::string::npos) << out.str();
    EXPECT_EQ(WorldCanvas_Controller::init->markersPalette, 1) << "applied before the window closes";
    EXPECT_EQ(Saved()["markersPalette"], 1) << "saved before the window closes";
    Close();
    EXPECT_EQ(Saved()["markersPalette"], 1);

    Boot();
    ASSERT_NE(WorldCanvas_Controller::init, nullptr);
    EXPECT_EQ(WorldCanvas_Controller::init->markersPalette, 1) << "applied again at the next launch";
    Open();
    EXPECT_TRUE(ToggleAt(kPalette).IsOn());
    TapAt(kPalette);
    EXPECT_EQ(WorldCanvas_Controller::init->markersPalette, 0);
    EXPECT_EQ(Saved()["markersPalette"], 0);
}

TEST_F(SettingsWindowTest, AMarkersPaletteOutsideTheTwoLoadsAsTheStandardOneAndKeepsTheRestOfTheRecord) {
    const struct {
        const char* stored;
        int loaded;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 0}, {"-1", 0}, {"2147483647", 0}};
    // Only 0 and 1 are palettes. The values just outside, 2 and -1, and the largest 32-bit number
    // all have to load as 0, and the quality of 2 shows that one bad member does not throw the
    // whole record away.
    for (const auto& c : cases) {
        // The literal stops right after the colon, and the case's number and the closing brace
        // complete it, so the number is stored unquoted.
        StoreSettings(std::string(R"({"graphicQuality":2,"volume":0.3,"lang":"en","markersPalette":)") + c.stored +
                      "}");
        Boot();
        EXPECT_EQ(settings().markersPalette, c.loaded) << c.stored;
        EXPECT_EQ(settings().graphicQuality, 2) << c.stored << ": the record is kept";
        ASSERT_NE(WorldCanvas_Controller::init, nullptr);
        EXPECT_EQ(WorldCanvas_Controller::init->markersPalette, c.loaded) << c.stored;
        Open();
        EXPECT_EQ(ToggleAt(kPalette).IsOn(), c.loaded == 1) << c.stored;
        Close();
        // Closing writes the record again, so a stored 2 is replaced by the 0 it was loaded as.
        EXPECT_EQ(Saved()["markersPalette"], c.loaded) << c.stored << ": saved as loaded";
        // Ends this round's game before the next round writes its own record into the same prefs
        // file.
        Quit();
    }
}

// The frame cap's toggles, in the order of Settings::kFrameCaps, and vsync.
const std::string kCap30 = kIn + "frameCap/cap30";
const std::string kCap60 = kIn + "frameCap/cap60";
const std::string kCapNone = kIn + "frameCap/capNone";
const std::string kVsync = kIn + "vsyncToggle";

// A control tapped by the script driver, as a script taps it.
void DriverTap(GameSession& game, const std::string& path) {
    // A failed ASSERT here returns from this helper only, so the caller continues with the checks
    // that follow the tap.
    std::ostringstream out;
    ScriptDriver driver(game, out);
    ASSERT_TRUE(driver.RunLine("tap " + path)) << out.str();
    EXPECT_EQ(out.str().find("error"), std::string::npos) << out.str();
}

TEST_F(SettingsWindowTest, TheFrameCapIsAppliedAndSavedAtOnceAndComesBackAfterARestart) {
    Boot();
    EXPECT_EQ(DisplaySettings::FrameCap(), 60) << "a new player's window draws at most 60 frames a second";
    EXPECT_EQ(Application::TargetFrameRate(), 60) << "the game's target frame rate is the same cap";
    Open();
    EXPECT_FALSE(ToggleAt(kCap30).IsOn());
    EXPECT_TRUE(ToggleAt(kCap60).IsOn());
    EXPECT_FALSE(ToggleAt(kCapNone).IsOn());

    // One choice shows up as two numbers: no cap is 0 in the record and in the display settings,
    // but -1 as the target frame rate. With a cap of 30 or 60 the two are equal.
    struct Case {
        const std::string* control;
        int capFps;
        int targetFrameRate;
    };
    // No cap comes last on purpose: the refused values below are then compared with 0, and the
    // restart after them has to bring 0 back. It is also reached from both 30 and 60, so each of
    // those has to be switched off by it.
    const Case cases[] = {{&kCap30, 30, 30}, {&kCapNone, 0, -1}, {&kCap60, 60, 60}, {&kCapNone, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.control);
        DriverTap(game(), *c.control);
        EXPECT_EQ(DisplaySettings::FrameCap(), c.capFps) << "what the desktop loop paces its next frame to";
        EXPECT_EQ(Application::TargetFrameRate(), c.targetFrameRate);
        EXPECT_EQ(settings().frameCap, c.capFps);
        EXPECT_EQ(Saved()["frameCap"], c.capFps) << "saved before the window closes";
        EXPECT_EQ(ToggleAt(kCap30).IsOn(), c.capFps == 30) << "one cap of the three is on";
        EXPECT_EQ(ToggleAt(kCap60).IsOn(), c.capFps == 60);
        EXPECT_EQ(ToggleAt(kCapNone).IsOn(), c.capFps == 0);
    }
    // A cap the window does not offer, through the operation: nothing changes.
    for (const char* fps : {"45", "-1", "1000"}) {
        Json result;
        std::string error;
        ASSERT_TRUE(world().operations().Call("Settings_WindowController.SetFrameCap", {fps}, result, error)) << error;
        EXPECT_EQ(DisplaySettings::FrameCap(), 0) << fps;
        EXPECT_EQ(Saved()["frameCap"], 0) << fps;
    }
    Close();

    Boot();
    // A stored 0 has to be told apart from a missing member, which loads as 60.
    EXPECT_EQ(DisplaySettings::FrameCap(), 0) << "no cap again at the next launch";
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    Open();
    EXPECT_TRUE(ToggleAt(kCapNone).IsOn());
    EXPECT_FALSE(ToggleAt(kCap60).IsOn());
    // Repeats the restart with a real cap, starting from a game that was loaded without one.
    DriverTap(game(), kCap30);
    Close();
    Boot();
    EXPECT_EQ(DisplaySettings::FrameCap(), 30);
}

TEST_F(SettingsWindowTest, VsyncIsAskedOfTheWindowAndSavedAtOnceAndComesBackAfterARestart) {
    Boot();
    EXPECT_TRUE(DisplaySettings::Vsync()) << "a new player's window waits for the screen's refresh";
    Open();
    ASSERT_TRUE(ToggleAt(kVsync).IsOn());
    DriverTap(game(), kVsync);
    EXPECT_FALSE(DisplaySettings::Vsync()) << "what the desktop window follows on its next frame";
    EXPECT_FALSE(Saved()["vsync"].get<bool>());
    // Turning vsync off may not touch the cap, which still has its starting value of 60.
    EXPECT_EQ(DisplaySettings::FrameCap(), 60) << "vsync and the cap are apart";
    Close();

    Boot();
    EXPECT_FALSE(DisplaySettings::Vsync());
    Open();
    EXPECT_FALSE(ToggleAt(kVsync).IsOn());
    DriverTap(game(), kVsync);
    EXPECT_TRUE(DisplaySettings::Vsync());
    EXPECT_TRUE(Saved()["vsync"].get<bool>());
}

TEST_F(SettingsWindowTest, AnOlderRecordDrawsAtMost60FramesWithVsync) {
    // The same old record also lacks frameCap and vsync. Their defaults are 60 and true, so a
    // missing member cannot simply be read as zero or false, which would lift the cap and turn
    // vsync off.
    StoreSettings(kOldRecord);
    Boot();
    EXPECT_EQ(settings().graphicQuality, 2) << "what the record holds is kept";
    EXPECT_EQ(settings().frameCap, 60);
    EXPECT_TRUE(settings().vsync);
    EXPECT_EQ(DisplaySettings::FrameCap(), 60);
    EXPECT_TRUE(DisplaySettings::Vsync());
    Open();
    EXPECT_TRUE(ToggleAt(kCap60).IsOn());
    EXPECT_FALSE(ToggleAt(kCapNone).IsOn());
    EXPECT_TRUE(ToggleAt(kVsync).IsOn());
    Close();
    EXPECT_EQ(Saved()["frameCap"], 60) << "the next save writes every member";
    EXPECT_EQ(Saved()["vsync"], true);
}

}  // namespace
}  // namespace sky::test
