// The screens are built from their layout files: a damaged file or one that
// lacks what a builder needs stops the start naming the file and the node,
// and the operations the shipped layouts name are the game's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/game_session.h"
#include "meta/localization.h"
#include "platform/device.h"
#include "platform/operations.h"
#include "scene/layout_reload.h"
#include "scene/scene_builder.h"
#include "scene/screen_layout.h"
#include "tests/common/game_fixture.h"
#include "tests/common/temp_content_root.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Damages or edits a temporary copy of the game's interface files and checks what a start and a
// reload make of them. One fixture copies the content, alters one file and starts a whole session,
// whose error has to name the file and the node. Another boots a session on such a copy and then
// calls the reload operation, so similar edits meet a running game. Between the two, the shipped
// layouts are built and the operations they name are looked up in a booted game's registry. The
// content has to be copied before a file is edited, and in the reload tests before the boot.
class DamagedLayouts : public ::testing::Test {
public:
    void TearDown() override {
        // These two hold state outside the fixture, which destroying the session and the temporary
        // directories would not put back for the next test.
        Device::ResetToSystem();
        Localization::Reset();
    }
    // Replaces the first `from` of a layout file of the copied content.
    void Replace(const std::string& file, const std::string& from, const std::string& to) const {
        const std::filesystem::path path = content.Root() / "Interface" / file;
        std::string text = ReadFile(path);
        // A text that occurs several times is changed at its first place only, so the position of
        // a node in the file decides which one a case damages.
        const size_t at = text.find(from);
        // A pattern that no longer matches the shipped file fails here with its file and text.
        // ASSERT leaves this helper but not the calling test, which then goes on with an undamaged
        // copy.
        ASSERT_NE(at, std::string::npos) << file << ": " << from;
        text.replace(at, from.size(), to);
        WriteFile(path, text);
    }
    // The start's error on the damaged copy; empty when it started.
    std::string Start() const {
        // The session reads the damaged copy and keeps its own data in a second temporary
        // directory, so neither the shipped content nor a player's data is touched.
        GameOptions options;
        options.dataDir = data.path();
        options.contentDir = content.Root();
        options.deviceId = "testdevice0001";
        // The session is local to the call, so each start is a fresh one and is gone before the
        // next case copies the content again.
        GameSession session(options);
        std::string error;
        // A failure without a message gets a text of its own, since an empty result is kept for a
        // start that succeeded.
        if (!session.Start(error)) return error.empty() ? "(no message)" : error;
        return "";
    }

    TempContentRoot content;
    TempDir data;
};

// Runs one damage per case through a full start. The cases cover a file that is absent, a node
// that is renamed, a node whose widget is of another kind, and a colour or picture name that leads
// nowhere.
TEST_F(DamagedLayouts, AScreensBrokenOrIncompleteLayoutStopsTheStartNamingFileAndNode) {
    struct Case {
        const char* what;
        const char* file;
        const char* from;  // empty: the file is removed
        const char* to;
        std::string error;  // the start's message ends so
    };
    // The text to find has its first match in the node the case means: "addBtn" is met first under
    // skill0 and "closedFace" under quest0, as the expected paths show. In those paths a slash
    // joins node names, while a dot leads on to a widget and its field, as in
    // endGameWindow/myEnemyes0.image.color.
    const Case cases[] = {
        {"a missing layout", "main_menu.json", "", "", "Interface/main_menu.json: file is missing"},
        {"a node the builder binds is renamed", "main_menu.json", "\"moneyTmp\"", "\"moneyText\"",
         "Interface/main_menu.json: mainMenu/moneyPanel/moneyTmp: missing, and the code needs it"},
        {"a node lacks the widget the builder binds", "loading.json", "\"label\": {\"fontSize\": 44}", "\"image\": {}",
         "Interface/loading.json: loadingPanel/loadingText: no label, and the code needs one"},
        {"a control the builder wires is gone", "battle_hud.json", "\"name\": \"pauseBtn\"",
         "\"name\": \"pauseButton\"", "Interface/battle_hud.json: gameMenu/pauseBtn: missing, and the code needs it"},
        {"a colour the palette lacks", "results.json", "\"figureFrame\"", "\"figureFrme\"",
         "Interface/results.json: endGameWindow/myEnemyes0.image.color: no colour \"figureFrme\" in the palette"},
        {"a picture role the content lacks", "battle_hud.json", "\"picture\": \"fire\"", "\"picture\": \"flame\"",
         "Interface/battle_hud.json: gameMenu/fireBtn.image.picture: no picture of the role \"flame\""},
        {"a leaderboard line is gone", "leaderboard.json", "\"name\": \"players9\"", "\"name\": \"players10\"",
         "Interface/leaderboard.json: leaderboard/window/players9: missing, and the code needs it"},
        {"a line lacks its badge", "leaderboard.json", "\"name\": \"place3\"", "\"name\": \"place4\"",
         "Interface/leaderboard.json: leaderboard/window/curPlayer/place3: missing, and the code needs it"},
        {"the rating prompt lacks a control", "rate_prompt.json", "\"name\": \"laterBtn\"", "\"name\": \"laterButton\"",
         "Interface/rate_prompt.json: ratePrompt/window/laterBtn: missing, and the code needs it"},
        {"a skill of the pilot window lacks its add control", "pilot.json", "\"name\": \"addBtn\"",
         "\"name\": \"plusBtn\"",
         "Interface/pilot.json: pilotWindow/window/skill0/addBtn: missing, and the code needs it"},
        {"the pilot window's nickname input is a button", "pilot.json",
         "\"textInput\": {\"text\": \"text\", \"placeholder\": \"placeholder\", \"characterLimit\": 20}",
         "\"button\": {}", "Interface/pilot.json: pilotWindow/window/tmpInput: no text input, and the code needs one"},
        {"the hangar lacks its skin slot", "hangar.json", "\"name\": \"skinSlot\"", "\"name\": \"paintSlot\"",
         "Interface/hangar.json: aeroplaneWindow/window/skinSlot: missing, and the code needs it"},
        {"a hangar filter tab is a button", "hangar.json",
         "\"toggle\": {\"graphic\": \"mark\", \"group\": \"..\", \"isOn\": true}", "\"button\": {}",
         "Interface/hangar.json: aeroplaneWindow/window/tabs/allBtn: no toggle, and the code needs one"},
        {"the box store lacks its fifth gift card", "store.json", "\"name\": \"Gifts4\"", "\"name\": \"Gifts5\"",
         "Interface/store.json: storeWindow/window/giftsPanel/Gifts4: missing, and the code needs it"},
        {"a box card's button is a plain picture", "store.json",
         "\"picture\": \"button\", \"color\": \"primary\"}, \"button\": {},",
         "\"picture\": \"button\", \"color\": \"primary\"},",
         "Interface/store.json: storeWindow/window/boxesPanel/Items0/boxBtn: no button, and the code needs one"},
        {"a part offer of the shop's panel is gone", "shop.json", "\"name\": \"part2\"", "\"name\": \"part3\"",
         "Interface/shop.json: shopWindow/window/partsWin/part2: missing, and the code needs it"},
        {"a card of the shop's list lacks its price line", "shop.json",
         "\"name\": \"buyTxt\", \"rect\": {\"anchor\": [0.5, 0]",
         "\"name\": \"priceTxt\", \"rect\": {\"anchor\": [0.5, 0]",
         "Interface/shop.json: shopWindow/window/mySR/viewport/content/myPart0/buyTxt: missing, and the code needs it"},
        {"the shop's list is no scroll view", "shop.json",
         "\"scrollView\": {\"content\": \"viewport/content\", \"viewport\": \"viewport\", \"horizontal\": true, "
         "\"vertical\": false}",
         "\"canvasGroup\": {}", "Interface/shop.json: shopWindow/window/mySR: no scroll view, and the code needs one"},
        {"a quest slot lacks its closed face", "quests.json", "\"name\": \"closedFace\"", "\"name\": \"emptyFace\"",
         "Interface/quests.json: questWindow/window/quest0/closedFace: missing, and the code needs it"},
        {"a quest panel's progress bar is a plain picture", "quests.json",
         "\"slider\": {\"interactable\": false, \"fill\": \"fillArea/fill\"}", "\"canvasGroup\": {}",
         "Interface/quests.json: questWindow/window/quest0/openFace/progressBarImg: no slider, and the code needs one"},
        {"the map window lacks its fifth tile", "maps.json", "\"name\": \"map4\"", "\"name\": \"map5\"",
         "Interface/maps.json: mapWindow/window/tiles/map4: missing, and the code needs it"},
        {"a map tile is a plain button", "maps.json",
         "\"toggle\": {\"graphic\": \"mark\", \"group\": \"..\", \"isOn\": false}", "\"button\": {}",
         "Interface/maps.json: mapWindow/window/tiles/map0: no toggle, and the code needs one"},
        {"the calendar lacks its last day", "daily.json", "\"name\": \"Day28\"", "\"name\": \"Day29\"",
         "Interface/daily.json: rewardPanel/rewWin/cells/Day28: missing, and the code needs it"},
        {"the settings window's volume slider is a button", "settings.json",
         "\"slider\": {\"min\": 0, \"max\": 1, \"value\": 0.5, \"fill\": \"fillArea/fill\", \"handle\": "
         "\"handleArea/handle\"}",
         "\"button\": {}",
         "Interface/settings.json: settingsWindow/window/soundSlider: no slider, and the code needs one"},
        {"the settings window lacks its touchpad toggle", "settings.json", "\"name\": \"tToggle\"",
         "\"name\": \"padToggle\"",
         "Interface/settings.json: settingsWindow/window/controls/tToggle: missing, and the code needs it"},
        {"the leaderboard control lacks its offline caption", "main_menu.json", "\"name\": \"offline\"",
         "\"name\": \"offlineText\"",
         "Interface/main_menu.json: mainMenu/lbButton/offline: missing, and the code needs it"},
        {"the ad card lacks its close control", "ad.json", "\"name\": \"closeBtn\"", "\"name\": \"skipBtn\"",
         "Interface/ad.json: adCard/window/closeBtn: missing, and the code needs it"},
        {"the ad card's countdown is a picture", "ad.json",
         "\"label\": {\"text\": \"\", \"fontSize\": 44, \"bestFit\": true, \"minFontSize\": 20}", "\"image\": {}",
         "Interface/ad.json: adCard/window/adCountdown: no label, and the code needs one"},
        {"the premium window's last card lacks its buy control", "premium.json",
         "\"button\": {\"onClick\": \"PremiumShop.Buy600GB\"}", "\"canvasGroup\": {}",
         "Interface/premium.json: premiumWindow/window/pack2/buyBtn: no button, and the code needs one"},
        {"the confirmation lacks its Cancel", "premium.json", "\"name\": \"btn1\"", "\"name\": \"btnCancel\"",
         "Interface/premium.json: premiumWindow/confirmWin/window/btn1: missing, and the code needs it"},
    };
    for (const Case& c : cases) {
        // The cases share one test body, so the trace is what tells which of them a failed check
        // belongs to.
        SCOPED_TRACE(c.what);
        // Copying again undoes the damage of the case before. Without it the start could stop at
        // an older fault and report the wrong file.
        content.CopyGameContent();
        if (std::string(c.from).empty()) std::filesystem::remove(content.Root() / "Interface" / c.file);
        else Replace(c.file, c.from, c.to);
        const std::string error = Start();
        // Must come before the substr below: the sizes are unsigned, so a shorter error would wrap
        // the subtraction round to a huge offset and substr would throw. A start that succeeds
        // gives an empty error and fails here, 0 against the 41 characters expected for the
        // missing main_menu.json.
        ASSERT_GE(error.size(), c.error.size()) << error;
        // Compares the tail only, because the message carries a prefix in front of the file name.
        EXPECT_EQ(error.substr(error.size() - c.error.size()), c.error) << error;
        // rfind with position 0 can match nowhere but at the start, so this is a test for the
        // prefix.
        EXPECT_EQ(error.rfind("content ", 0), 0u) << "a content fault, like every other: " << error;
    }
}

TEST_F(DamagedLayouts, AnUnknownWidgetKindStopsTheStartNamingFileAndNode) {
    content.CopyGameContent();
    // The two names differ in one capital letter, so the case also shows that widget kinds are
    // matched with regard to case.
    Replace("battle_hud.json", "\"touchpad\": {}", "\"touchPad\": {}");
    const std::string error = Start();
    // The place and the offending word are looked for separately, which leaves the wording between
    // them free.
    EXPECT_NE(error.find("Interface/battle_hud.json: gameMenu/myTouchPad"), std::string::npos) << error;
    EXPECT_NE(error.find("touchPad"), std::string::npos) << error;
}

class ShippedLayouts : public GameFixture {};

// Builds the screens a second time to get at their listeners, then checks those against the
// registry of the booted game. An operation named in a layout but not registered fails here
// instead of at the tap of a control.
TEST_F(ShippedLayouts, EveryOperationTheScreensNameIsOneTheGameExposes) {
    Boot();
    GameContent content;
    std::string error;
    ASSERT_TRUE(LoadGameContent(content, error)) << error;
    // A world of its own keeps this second scene apart from the one the booted game runs.
    World scratch;
    SceneLayouts layouts;
    ASSERT_TRUE(BuildScene(scratch, content, error, &layouts)) << error;
    // With no listeners collected the check below would have nothing to look up and would pass
    // without proving anything.
    EXPECT_FALSE(layouts.mainMenu.listeners.empty()) << "the play control's operations come from its layout";
    EXPECT_TRUE(layouts.CheckOperations(world().operations(), error)) << error;

    // The counter-check: against an empty registry the same layouts must fail, which shows that
    // the check above does look the names up.
    OperationRegistry none;
    EXPECT_FALSE(layouts.CheckOperations(none, error));
    EXPECT_NE(error.find("Interface/main_menu.json: mainMenu/"), std::string::npos) << error;
}

// Boots the game on an editable copy of the content. A test saves changes to that copy with Edit,
// calls Reload as the game would, and reads the outcome from the nodes of the running scene.
class ReloadedLayouts : public GameFixture {
protected:
    void SetUp() override {
        // The order matters: the copy has to exist and the options have to point at it before Boot
        // starts the session from them.
        content.CopyGameContent();
        options.contentDir = content.Root();
        Boot();
    }
    // Changes the first match and writes the file back, but the running game shows nothing of it
    // until Reload is called.
    void Edit(const std::string& file, const std::string& from, const std::string& to) const {
        const std::filesystem::path path = content.Root() / "Interface" / file;
        std::string text = ReadFile(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << file << ": " << from;
        text.replace(at, from.size(), to);
        WriteFile(path, text);
    }
    bool Reload(std::string& error) {
        Json result;
        // Goes through the operation registry by name, the same registry the layouts' listeners
        // are checked against. The result value is dropped; success and the message are what the
        // tests look at.
        return world().operations().Call("Layouts.Reload", {}, result, error);
    }
    // The height of the play control serves as the probe for whether main_menu.json was applied:
    // 140 as shipped, 300 after the edit the tests make.
    float PlayY() { return NodeAt("Canvas/mainMenu/gameBtn").GetComponent<RectTransform>()->AnchoredPosition().y; }

    TempContentRoot content;
};

TEST_F(ReloadedLayouts, AReloadMovesTheControlsInPlaceAndKeepsTheGamesState) {
    // Taken before the reload, so that it can be compared with the text the node shows afterwards.
    const std::string money = TextAt("Canvas/mainMenu/moneyPanel/moneyTmp");
    // Fixes the starting value the edit below replaces; otherwise the 300 checked later might not
    // be the work of the reload.
    ASSERT_FLOAT_EQ(PlayY(), 140.0f);
    Edit("main_menu.json", "\"position\": [0, 140], \"size\": [460, 160]",
         "\"position\": [0, 300], \"size\": [460, 160]");
    // Only the red part changes, from 0.95 to 0.2. The menu's own file gets no new colour, so the
    // play control can turn only if the palette file is read too.
    Edit("palette.json", "\"primary\": [0.95, 0.62, 0.12, 1.0]", "\"primary\": [0.2, 0.62, 0.12, 1.0]");
    std::string error;
    ASSERT_TRUE(Reload(error)) << error;
    EXPECT_FLOAT_EQ(PlayY(), 300.0f);
    EXPECT_NEAR(NodeAt("Canvas/mainMenu/gameBtn").GetComponent<Image>()->color.r, 0.2f, 1e-6f)
        << "the palette is read again";
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_EQ(TextAt("Canvas/mainMenu/moneyPanel/moneyTmp"), money) << "texts are the game's, not the layout's";
    EXPECT_TRUE(Visible("Canvas/mainMenu/gameBtn"));
    // The controls keep their listeners: play still starts the battle.
    TapAt("Canvas/mainMenu/gameBtn");
    EXPECT_EQ(game().Screen(), "battle");
}

// A reload applies everything or nothing. Each case saves one good change and one bad one, and the
// good one must not show.
TEST_F(ReloadedLayouts, AFileThatFailsLeavesEveryScreenAsItWasAndSaysWhy) {
    struct Case {
        const char* what;
        const char* file;
        const char* from;
        const char* to;
        std::string error;  // the message begins so
    };
    // The first edit adds a key the loader does not know. The second gives a well-formed file
    // whose node the running scene lacks; a start reports the same rename as pauseBtn missing,
    // while a reload names the new pauseButton.
    const Case cases[] = {
        {"a broken file", "results.json", "\"menuBtn\"", "\"menuBtn\", \"bogus\": 1",
         "Interface/results.json: endGameWindow/menuBtn"},
        {"a node the running screen lacks", "battle_hud.json", "\"name\": \"pauseBtn\"", "\"name\": \"pauseButton\"",
         "Interface/battle_hud.json: gameMenu/pauseButton: not in the running screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back both files edited in the round before, since the pattern with 140 would not be
        // found a second time.
        content.CopyGameContent();
        // A change that is valid by itself, there to reveal a reload that applies files one by one
        // before it has checked the rest.
        Edit("main_menu.json", "\"position\": [0, 140], \"size\": [460, 160]",
             "\"position\": [0, 300], \"size\": [460, 160]");
        Edit(c.file, c.from, c.to);
        std::string error;
        EXPECT_FALSE(Reload(error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_FLOAT_EQ(PlayY(), 140.0f) << "nothing of the other files is applied either";
    }
}

// Follows the banner through a good reload, a failed one and a good one again, with a battle
// started in between.
TEST_F(ReloadedLayouts, TheNoticeShowsWhyAReloadFailedUntilOneSucceeds) {
    const char* kBanner = "Canvas/layoutNotice";
    EXPECT_FALSE(Visible(kBanner)) << "hidden in the shipped game";
    std::string error;
    ASSERT_TRUE(Reload(error)) << error;
    EXPECT_FALSE(Visible(kBanner)) << "a good reload says nothing";

    Edit("results.json", "\"menuBtn\"", "\"menuBtn\", \"bogus\": 1");
    EXPECT_FALSE(Reload(error));
    ASSERT_EQ(error.rfind("Interface/results.json: endGameWindow/menuBtn", 0), 0u) << error;
    EXPECT_TRUE(Visible(kBanner));
    // Built from the error this very call returned, so the banner and the caller of the operation
    // are held to the same text.
    EXPECT_EQ(TextAt("Canvas/layoutNotice/text"), "Layouts not reloaded: " + error)
        << "the loader's message as it stands";
    // The tap has to reach the play control while the banner is up, so the banner may not catch
    // input meant for the menu.
    TapAt("Canvas/mainMenu/gameBtn");
    EXPECT_EQ(game().Screen(), "battle") << "the game goes on under the banner";

    // Restores results.json. The game is in battle by now, so this also covers a reload outside
    // the main menu.
    content.CopyGameContent();
    ASSERT_TRUE(Reload(error)) << error;
    EXPECT_FALSE(Visible(kBanner)) << "the next good reload hides it";
}

TEST_F(ReloadedLayouts, TheWatchNoticesASavedChangedOrRemovedLayoutOnce) {
    // The state at construction is what later calls compare with, so the watch has to be made
    // before the files are touched.
    LayoutFileWatch watch;
    EXPECT_FALSE(watch.Changed()) << "nothing saved yet";
    const std::filesystem::path menu = content.Root() / "Interface" / "main_menu.json";
    // Moves the write time forward and leaves the text alone: the watch goes by the time, not the
    // content. Setting it five seconds ahead spares the test a wait for the file system's clock to
    // tick.
    std::filesystem::last_write_time(menu, std::filesystem::last_write_time(menu) + std::chrono::seconds(5));
    EXPECT_TRUE(watch.Changed());
    // The call before took the new time as the known state; without that, one save would be
    // reported on every later call.
    EXPECT_FALSE(watch.Changed()) << "once per save";
    std::filesystem::remove(content.Root() / "Interface" / "palette.json");
    EXPECT_TRUE(watch.Changed());
}

}  // namespace
}  // namespace sky::test
