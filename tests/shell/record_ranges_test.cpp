// The saved records' numbers outside their ranges: clamped on load, said so
// in a diagnostic, and the record still loaded (not kept aside).
#include <gtest/gtest.h>

#include <limits>

#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using RecordRangesTest = GameFixture;

// The largest value a stored int can hold, used to show that money has no lower ceiling of its
// own.
constexpr int kIntMax = std::numeric_limits<int>::max();

// Puts one raw text under a key before the game starts, bypassing the game's own saving, which
// would not write such values. Loading first keeps the keys already in the file, so several calls
// can build up one store. A failed ASSERT leaves only this helper, but still marks the test as
// failed.
void Seed(const std::filesystem::path& dataDir, const std::string& key, const std::string& text) {
    PrefsStore store(dataDir / "prefs.json");
    store.Load();
    store.SetString(key, text);
    ASSERT_TRUE(store.Commit());
}

// The live record of a store key, as the game holds it after loading (the
// store keeps the old text until the record's next save).
Json Live(FlyGUI& gui, const std::string& key) {
    // Any key other than the three named here falls through to the missions, so a case for a new
    // record needs its own branch.
    if (key == "gameData") return ToJson(*gui.myData);
    if (key == "player_0") return ToJson(*gui.myPlayers.front());
    if (key == "settings") return ToJson(*gui.mySettings);
    return ToJson(*gui.myMissions);
}

// Runs one launch per row, so each diagnostic and each clamped value can be tied to a single
// stored text.
TEST_F(RecordRangesTest, OutOfRangeNumbersAreClampedOnLoadAndLogged) {
    struct Case {
        const char* key;
        const char* text;
        const char* member;  // JSON pointer into the loaded record
        // Its JSON type also picks the comparison: write 1.0 and not 1 for a member that is a
        // float, or the check becomes an exact one.
        Json loaded;
        const char* logged;  // part of the diagnostic
    };
    // Most rows pull a number to the nearer end of its range: myItems [3, -1, 2] loads as [2, 0,
    // 2], and sense 0 as 0.01. frameCap is a choice like the palette, so 45, -1 and the largest
    // int all give the standard 60. Rows with the same text check different elements of one array.
    const Case cases[] = {
        {"gameData", R"({"money": -2147483648})", "/money", 0, "Game_Data: money -2147483648"},
        {"gameData", R"({"gold": -5})", "/gold", 0, "gold -5"},
        {"gameData", R"({"destroyedEnemy": -1})", "/destroyedEnemy", 0, "destroyedEnemy -1"},
        {"gameData", R"({"playersCount": 0})", "/playersCount", 1, "playersCount 0"},
        {"gameData", R"({"playerSelected": -1})", "/playerSelected", 0, "playerSelected -1"},
        {"gameData", R"({"myItems": [3, -1, 2]})", "/myItems/0", 2, "myItems[0] 3"},
        {"gameData", R"({"myItems": [3, -1, 2]})", "/myItems/1", 0, "myItems[1] -1"},
        {"gameData", R"({"myBoxes": [1, -7, 2]})", "/myBoxes/1", 0, "myBoxes[1] -7"},
        {"gameData", R"({"selectedMap": -2})", "/selectedMap", 0, "selectedMap -2"},
        {"gameData", R"({"daysPlay": 5000})", "/daysPlay", kMaxDaysPlay, "daysPlay 5000"},
        {"gameData", R"({"lastYear": -1})", "/lastYear", 0, "lastYear -1"},
        {"gameData", R"({"lastDay": 2147483647})", "/lastDay", kMaxDayNumber, "lastDay 2147483647"},
        {"player_0", R"({"playerLevel": -3})", "/playerLevel", 1, "PlayerData: playerLevel -3"},
        {"player_0", R"({"playerLevel": 2147483647})", "/playerLevel", kMaxPlayerLevel, "playerLevel 2147483647"},
        {"player_0", R"({"playerExpirience": -100})", "/playerExpirience", 0, "playerExpirience -100"},
        {"player_0", R"({"playerFreePoints": -1})", "/playerFreePoints", 0, "playerFreePoints -1"},
        {"player_0", R"({"playerAvatar": -4})", "/playerAvatar", 0, "playerAvatar -4"},
        {"player_0", R"({"myStats": [150, -5]})", "/myStats/0", 100, "myStats[0] 150"},
        {"player_0", R"({"myStats": [150, -5]})", "/myStats/1", 0, "myStats[1] -5"},
        {"settings", R"({"graphicQuality": 7})", "/graphicQuality", 2, "Settings: graphicQuality 7"},
        {"settings", R"({"graphicQuality": -1})", "/graphicQuality", 0, "graphicQuality -1"},
        {"settings", R"({"volume": 1.5})", "/volume", 1.0, "volume 1.5"},
        {"settings", R"({"volume": -0.25})", "/volume", 0.0, "volume -0.25"},
        {"settings", R"({"sense": 0})", "/sense", 0.01, "sense 0"},
        {"settings", R"({"sense": 1e30})", "/sense", 100.0, "sense 1e+30"},
        {"settings", R"({"playedGames": -9})", "/playedGames", 0, "playedGames -9"},
        // A choice, not a scale: outside the two palettes is the standard one, not the nearest.
        {"settings", R"({"markersPalette": 2})", "/markersPalette", 0, "Settings: markersPalette 2"},
        {"settings", R"({"markersPalette": -1})", "/markersPalette", 0, "markersPalette -1"},
        {"settings", R"({"frameCap": 45})", "/frameCap", 60, "Settings: frameCap 45"},
        {"settings", R"({"frameCap": -1})", "/frameCap", 60, "frameCap -1"},
        {"settings", R"({"frameCap": 2147483647})", "/frameCap", 60, "frameCap 2147483647"},
        {"missions", R"({"myQuests": [{"active": true, "myQType": 42, "count": 3}]})", "/myQuests/0/myQType", 8,
         "Missions: myQuests[0].myQType 42"},
        {"missions", R"({"myQuests": [{}, {"myQType": -1}]})", "/myQuests/1/myQType", 0, "myQuests[1].myQType -1"},
        {"missions", R"({"myQuests": [{}, {}, {"count": -1}]})", "/myQuests/2/count", 0, "myQuests[2].count -1"},
        {"missions", R"({"myQuests": [{"progress": -7}]})", "/myQuests/0/progress", 0, "myQuests[0].progress -7"},
        {"missions", R"({"myQuests": [{"reward": -3}]})", "/myQuests/0/reward", 0, "myQuests[0].reward -3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        // A directory of its own for each row, so that no record saved by an earlier launch
        // reaches this one.
        TempDir fresh;
        options.dataDir = fresh.path();
        // Today's reward collected: the boot's calendar refills no quest slot
        // of the record under test.
        RecordRewardCollectedToday(fresh.path(), *options.clock);
        // The seeding has to come before Boot, because records are read while the game starts.
        Seed(fresh.path(), c.key, c.text);
        // Opened after the seeding and before the boot, so it catches the diagnostics that loading
        // writes.
        LogCapture log;
        Boot();
        EXPECT_EQ(game().Screen(), "mainMenu");
        const Json record = Live(gui(), c.key);
        // A float such as 0.01 is not the same number as the double 0.01, so float members are
        // compared as floats with a small tolerance instead of as exact JSON values.
        if (c.loaded.is_number_float()) {
            EXPECT_FLOAT_EQ(record.at(Json::json_pointer(c.member)).get<float>(), c.loaded.get<float>());
        } else {
            // at() throws when the pointer leads nowhere, so a renamed member fails the row
            // instead of passing unnoticed.
            EXPECT_EQ(record.at(Json::json_pointer(c.member)), c.loaded);
        }
        EXPECT_TRUE(log.ContainsPart(c.logged)) << "the diagnostic names the record, the field and the value";
        // This is the key under which a record that cannot be parsed is preserved. A number out of
        // range must not take that path, as it would cost the player the rest of the record.
        EXPECT_FALSE(game().prefs().HasKey(std::string(c.key) + ".unreadable-1"))
            << "a clamped record is not kept aside";
        // Ends the game while its directory still exists; the temporary directory goes away with
        // this pass of the loop.
        Quit();
    }
}

TEST_F(RecordRangesTest, ARecordThatNeededClampingKeepsItsOtherValuesAndIsUsedAsLoaded) {
    // Each text mixes a value that needs clamping with good ones, so the test can tell a repaired
    // record from one replaced by a new record.
    Seed(dataDir.path(), "gameData", R"({"money": -2147483648, "gold": 250, "myBoxes": [4, 5, 6]})");
    Seed(dataDir.path(), "player_0", R"({"playerName": "Ace", "playerLevel": -3, "playerExpirience": 50})");
    Seed(dataDir.path(), "settings", R"({"graphicQuality": 9, "volume": 2, "sense": 2.5, "lang": "en"})");
    LogCapture log;
    Boot();
    EXPECT_EQ(gui().myData->money, 0);
    EXPECT_EQ(gui().myData->gold, 250);
    EXPECT_EQ(gui().myData->myBoxes, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(TextAt("Canvas/mainMenu/moneyPanel/moneyTmp"), "0");
    // Refers to the live pilot object, so the checks after the battle read the values it changed.
    const PlayerData& pilot = *gui().myPlayers.front();
    EXPECT_EQ(pilot.playerName, "Ace");
    EXPECT_EQ(pilot.playerLevel, 1);
    EXPECT_EQ(pilot.playerExpirience, 50);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2) << "the clamped quality is the one applied";
    // Volume 2 was clamped to 1 before it was applied to the listener.
    EXPECT_EQ(AudioListener::GetVolume(), 1.0f);
    // 2.5 lies between 0.01 and 100, so it passes through unchanged beside its clamped neighbours.
    EXPECT_EQ(gui().mySettings->sense, 2.5f);
    // A negative level no longer pays nonsense: the next battle's levels and
    // points count from level 1.
    gui().myPlayers.front()->playerExpirience = 90;
    gui().EndGameMenuActivate(1, 5, 1, 1);  // 250 experience
    // 90 + 250 = 340 experience. The two level-ups take 300 of it together, which leaves 40, and
    // they bring the two free points checked below.
    EXPECT_EQ(pilot.playerLevel, 3);
    EXPECT_EQ(pilot.playerExpirience, 40);
    EXPECT_EQ(pilot.playerFreePoints, 2);
}

TEST_F(RecordRangesTest, RecordsInRangeLoadWithoutADiagnostic) {
    // This launch also commits a missions record. It is not seeded below, so the second launch
    // checks that the game's own quests load without a complaint too.
    Boot();  // the new records
    Quit();
    // The numbers sit on or inside their limits, such as the largest int for money and the item
    // levels 0, 1 and 2. A limit that wrongly shut out its own end value would log a diagnostic
    // here.
    Seed(
        dataDir.path(), "gameData",
        R"({"money": 2147483647, "gold": 0, "myItems": [0, 1, 2], "daysPlay": 366, "lastYear": 9999, "lastDay": 372})");
    Seed(dataDir.path(), "player_0", R"({"playerLevel": 10000, "playerExpirience": 2147483647, "myStats": [100, 0]})");
    Seed(dataDir.path(), "settings", R"({"graphicQuality": 2, "volume": 1, "sense": 0.01, "lang": "en"})");
    // Starts after the first launch, so only the loading of the seeded records is judged.
    LogCapture log;
    Boot();
    EXPECT_FALSE(log.ContainsPart("out of range"));
    EXPECT_EQ(gui().myData->money, kIntMax);
    // 2147483647 is about 2.147 billion, shown with two decimals as 2.15B.
    EXPECT_EQ(TextAt("Canvas/mainMenu/moneyPanel/moneyTmp"), "2.15B");
    // The stored 10000 is the limit itself and must load as it is.
    EXPECT_EQ(gui().myPlayers.front()->playerLevel, kMaxPlayerLevel);
}

}  // namespace
}  // namespace sky::test
