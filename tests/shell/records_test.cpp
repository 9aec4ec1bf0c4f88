// The saved records: first launch, restart, field order, bad stored input.
#include <gtest/gtest.h>

#include "battle/player_fly_controller.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

// The first launch of each test is a new player's, whose boot grants the
// first daily reward.
class RecordsTest : public GameFixture {
protected:
    // The fixture reads this flag when it prepares the launch, so it is set in the constructor,
    // before a test body can call Boot or Launch.
    RecordsTest() { rewardCollectedToday = false; }
};

// Writes the given values into the store file before the game launches.
void Seed(const std::filesystem::path& dataDir, const std::map<std::string, std::string>& strings) {
    // Loads before writing so that keys already in the file survive. All values go out in one
    // commit, and an empty string is stored as a real entry, which the test of empty texts relies
    // on.
    PrefsStore store(dataDir / "prefs.json");
    store.Load();
    for (const auto& [key, value] : strings) store.SetString(key, value);
    ASSERT_TRUE(store.Commit());
}

// Returns the top-level names in the order of the text. This depends on Json keeping insertion
// order; nlohmann's default object type sorts its keys and would hide a changed field order.
std::vector<std::string> MemberNames(const std::string& text) {
    std::vector<std::string> names;
    Json j = Json::parse(text);
    for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
    return names;
}

TEST_F(RecordsTest, AFirstLaunchCreatesTheRecordsAndCommitsWhatTheGameCommits) {
    options.language = SystemLanguage::Spanish;
    // Launch, unlike Boot, does not run on to the menu, so the test can look at the store partway
    // through loading.
    Launch();
    Advance(0.25);  // settings and game record loaded
    // The settings are written without a commit, the game record with one.
    EXPECT_EQ(game().prefs().GetString("settings", "").empty(), false);
    // Reads the running store's value, which may include writes not yet committed. Comparing it
    // with the committed text shows that the game record's commit carried the settings along.
    Json settings = Json::parse(game().prefs().GetString("settings", ""));
    EXPECT_EQ(settings["lang"], "es");
    EXPECT_EQ(settings, Json::parse(Committed("settings"))) << "committed along with the game record";

    ASSERT_TRUE(game().RunUntilMenu());
    Json records = game().Records();
    EXPECT_EQ(records["gameData"]["money"], 100);
    EXPECT_EQ(records["gameData"]["gold"], 10);
    EXPECT_EQ(records["gameData"]["myBoxes"], Json::parse("[3,1,0]"));
    EXPECT_EQ(records["gameData"]["myItems"], Json(std::vector<int>(25, 0)));
    EXPECT_EQ(records["player_0"]["playerLevel"], 1);
    EXPECT_EQ(records["player_0"]["playerName"], "Player");
    const Json& quests = records["missions"]["myQuests"];
    // The loop below indexes five quests, so a shorter list has to end the test here.
    ASSERT_EQ(quests.size(), 5u);
    // Each row is type, count, reward: the first quest is type 0 with a goal of 3 and a reward of
    // 3.
    const int expected[5][3] = {{0, 3, 3}, {7, 1000, 4}, {8, 3, 3}, {1, 15, 4}, {5, 5, 3}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(quests[i]["active"], true);
        EXPECT_EQ(quests[i]["myQType"], expected[i][0]) << i;
        EXPECT_EQ(quests[i]["count"], expected[i][1]) << i;
        EXPECT_EQ(quests[i]["reward"], expected[i][2]) << i;
        EXPECT_EQ(quests[i]["progress"], 0);
    }
}

// Field order is part of the saved format, so adding or moving a member has to be matched here on
// purpose.
TEST_F(RecordsTest, EachRecordListsItsFieldsInTheirOrder) {
    Boot();
    EXPECT_EQ(MemberNames(Committed("gameData")),
              (std::vector<std::string>{"money", "gold", "destroyedEnemy", "playersCount", "playerSelected", "myItems",
                                        "myBoxes", "selectedMap", "daysPlay", "lastYear", "lastDay"}));
    EXPECT_EQ(MemberNames(Committed("player_0")),
              (std::vector<std::string>{"playerName", "playerAvatar", "playerLevel", "playerExpirience",
                                        "playerFreePoints", "myStats"}));
    // The eight members of the first records, then the newer options.
    EXPECT_EQ(
        Committed("settings"),
        R"({"graphicQuality":1,"volume":0.5,"music":true,"push":true,"sense":1.2,"rated":false,"playedGames":0,"lang":"en",)"
        R"("invertY":false,"fullscreen":false,"markersPalette":0,"frameCap":60,"vsync":true,"analytics":true})");
    Json missions = Json::parse(Committed("missions"));
    // The helper takes text, so the nested quest is written out and parsed again, which keeps its
    // order.
    EXPECT_EQ(MemberNames(missions["myQuests"][0].dump()),
              (std::vector<std::string>{"active", "myQType", "count", "progress", "reward"}));
}

TEST_F(RecordsTest, ASecondLaunchReadsThePilotAndTheGameRecordBack) {
    Boot();
    // Belongs to the first launch; after Quit the test reads through a new reference and does not
    // touch this one.
    auto& pilot = *gui().myPlayers.front();
    pilot.playerLevel = 7;
    pilot.playerExpirience = 340;
    pilot.playerFreePoints = 3;
    pilot.myStats = {10, 20, 30, 40, 50, 60, 70};
    // Pilots and the game record are saved separately, each by its own call, so both calls are
    // needed before quitting.
    gui().SavePlayers(0);
    gui().myData->money = 4321;
    gui().SaveGameData();
    Quit();

    Boot();
    const PlayerData& back = *gui().myPlayers.front();
    EXPECT_EQ(back.playerLevel, 7);
    EXPECT_EQ(back.playerExpirience, 340);
    EXPECT_EQ(back.playerFreePoints, 3);
    EXPECT_EQ(back.myStats, (std::vector<int>{10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(gui().myData->money, 4321);
    // The menu shows the short form of the loaded value: 4321 becomes 4.32K.
    EXPECT_EQ(TextAt("Canvas/mainMenu/moneyPanel/moneyTmp"), "4.32K");
}

TEST_F(RecordsTest, AnEmptyStoredTextCountsAsAbsent) {
    Seed(dataDir.path(), {{"gameData", ""}, {"settings", ""}, {"missions", ""}});
    Boot();
    EXPECT_EQ(Json::parse(Committed("gameData"))["money"], 100);
    EXPECT_EQ(Json::parse(Committed("missions"))["myQuests"].size(), 5u);
    EXPECT_FALSE(game().prefs().HasKey("gameData.unreadable-1")) << "nothing to keep aside";
}

TEST_F(RecordsTest, SavePlayersWritesTheKeyOfItsIndex) {
    Boot();
    // The first pilot exists already, so twelve more give the indices 0 to 12. The two-digit index
    // shows that the key is built from the whole number.
    for (int i = 1; i <= 12; ++i) gui().myPlayers.push_back(std::make_shared<PlayerData>());
    gui().myPlayers[12]->playerName = "Twelve";
    gui().SavePlayers(12);
    EXPECT_EQ(Json::parse(Committed("player_12"))["playerName"], "Twelve");
    gui().SavePlayers(40);  // no such pilot: nothing is written
    EXPECT_FALSE(game().prefs().HasKey("player_40"));
}

TEST_F(RecordsTest, LoadedSettingsAreAppliedANewRecordAppliesNothing) {
    Seed(dataDir.path(), {{"settings", R"({"graphicQuality":2,"volume":0.25,"sense":2.0,"lang":"en"})"}});
    // Stops short of the menu: 0.1 seconds is enough for the settings to be loaded and applied.
    Launch();
    Advance(0.1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(AudioListener::GetVolume(), 0.25f);
    EXPECT_EQ(PlayerFly_Controller::init->sense, 2.0f);
    EXPECT_EQ(gui().mySettings->music, true) << "a missing member keeps its new-record value";
    Quit();

    // The second half needs a store without settings, so that a new record is created instead of
    // loaded.
    TempDir fresh;
    options.dataDir = fresh.path();
    Launch();
    World& w = world();
    // Set between the launch and the loading of the settings. All three differ from the new
    // record's 1, 0.5 and 1.2, so they survive only if a new record is not applied.
    w.settings().qualityLevel = 0;
    w.settings().masterVolume = 0.8f;
    PlayerFly_Controller::init->sense = 3.5f;
    Advance(0.1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(AudioListener::GetVolume(), 0.8f);
    EXPECT_EQ(PlayerFly_Controller::init->sense, 3.5f);
}

TEST_F(RecordsTest, AReloadedRecordIsANewObject) {
    Boot();
    // Holding a second owner keeps the old object alive through the reload. Its address cannot be
    // reused, which makes the pointer comparison below reliable.
    std::shared_ptr<Game_Data> old = gui().myData;
    old->money = 777;
    gui().SaveGameData();
    old->gold = 55;  // not saved
    gui().LoadGameData();
    EXPECT_NE(gui().myData, old);
    EXPECT_EQ(gui().myData->money, 777);
    // 10 is the value last saved; 55 existed only in the replaced object.
    EXPECT_EQ(gui().myData->gold, 10) << "no field of the old object is carried over";
}

TEST_F(RecordsTest, UnreadableStoredRecordsAreKeptAsideAndReplaced) {
    struct Case {
        const char* key;
        const char* text;
    };
    // Covers text that does not parse, a root that is no object, and wrong types at several
    // depths, down to a single bad array element. A fraction such as 3.5 for a whole-number field
    // counts as unreadable and is not rounded.
    const Case cases[] = {
        {"gameData", R"({"money": 500, "gold": )"},  // truncated
        {"gameData", R"({"money": "lots"})"},        // wrong type
        {"gameData", "\x01\x02garbage\xff"},         // garbage
        {"settings", R"({"volume": [1]})"},
        {"settings", R"(["not", "an", "object"])"},
        {"player_0", R"({"playerLevel": 3.5})"},
        {"player_0", R"({"myStats": [1, 2, "x"]})"},
        {"missions", R"({"myQuests": [{"active": "yes"}]})"},
        {"missions", R"({"myQuests": 5})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        TempDir fresh;
        options.dataDir = fresh.path();
        Seed(fresh.path(), {{c.key, c.text}});
        LogCapture log;
        Boot();
        const std::string aside = std::string(c.key) + ".unreadable-1";
        // The comparison is on raw text because several of these values could not be parsed as
        // JSON at all.
        EXPECT_EQ(Committed(aside), c.text) << "the unreadable text is kept byte for byte";
        // The original key must hold a usable record again after the same boot, so the next launch
        // does not meet the bad text a second time.
        Json replaced = Json::parse(Committed(c.key));
        EXPECT_TRUE(replaced.is_object());
        bool logged = false;
        // Searches for the kept-aside key, so the log has to tell where the old text went and not
        // just that loading failed.
        for (const auto& line : log.Lines()) logged = logged || line.text.find(aside) != std::string::npos;
        EXPECT_TRUE(logged);
        EXPECT_EQ(game().Screen(), "mainMenu");
        Quit();
    }
}

TEST_F(RecordsTest, ASecondUnreadableRecordGetsTheNextKeptAsideKey) {
    // The first kept-aside key is taken, so the number moves on to 2; overwriting it would destroy
    // the text saved earlier.
    Seed(dataDir.path(), {{"gameData", "broken one"}, {"gameData.unreadable-1", "from before"}});
    Boot();
    EXPECT_EQ(Committed("gameData.unreadable-1"), "from before");
    EXPECT_EQ(Committed("gameData.unreadable-2"), "broken one");
}

TEST_F(RecordsTest, ExtraMembersAreIgnoredAndShortArraysFilled) {
    // Tests three mismatches at once: an unknown member, arrays that are too short, and nine stats
    // where a pilot has seven.
    Seed(dataDir.path(), {{"gameData", R"({"money": 900, "future": {"x": 1}, "myItems": [2, 1], "myBoxes": [7]})"},
                          {"player_0", R"({"playerLevel": 4, "myStats": [5, 5, 5, 5, 5, 5, 5, 5, 5]})"}});
    Boot();
    EXPECT_EQ(gui().myData->money, 900);
    EXPECT_EQ(gui().myData->gold, 10);
    // Must hold before element 24 is read, as indexing past the end of a vector is undefined.
    ASSERT_EQ(gui().myData->myItems.size(), 25u);
    EXPECT_EQ(gui().myData->myItems[0], 2);
    EXPECT_EQ(gui().myData->myItems[24], 0);
    // Missing elements come from the new record's [3, 1, 0] at the same positions, so [7] becomes
    // [7, 1, 0] and is not padded with zeros.
    EXPECT_EQ(gui().myData->myBoxes, (std::vector<int>{7, 1, 0}));
    EXPECT_EQ(gui().myPlayers.front()->myStats.size(), 7u);
    EXPECT_FALSE(game().prefs().HasKey("gameData.unreadable-1"));
}

}  // namespace
}  // namespace sky::test
