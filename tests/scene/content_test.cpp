// The shipped content: complete tables in six languages, and the checks that
// stop a start on broken content.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/game_session.h"
#include "meta/localization.h"
#include "meta/localization_labels.h"
#include "platform/resources.h"
#include "scene/content.h"
#include "scene/scene_builder.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Collects the quoted keys of one language's table straight from the file on disk, without the
// string lookup, so the result does not depend on the current language or on the resource root.
// Being a set, it hides a key that appears twice.
std::set<std::string> KeysOf(const std::string& code) {
    auto text = ReadFile(std::filesystem::path(SKYTURRET_TEST_CONTENT_DIR) / "Localization" / code / "Default.txt");
    std::set<std::string> keys;
    const std::string withoutComments = Localization::deleteComents(text);
    for (std::string_view line : Localization::EntryLines(withoutComments)) {
        // The key is the text between the first two quotes of the line: for a line starting with
        // "hp" in quotes, open is 0, close is 3, and substr(1, 2) gives hp. A line with no quote
        // does not throw: open + 1 wraps to 0 and the whole line becomes the key, which then shows
        // up as a difference between tables.
        size_t open = line.find('"');
        size_t close = line.find('"', open + 1);
        keys.insert(std::string(line.substr(open + 1, close - open - 1)));
    }
    return keys;
}

// Every key the game's code, its content and its scene look up.
std::set<std::string> KeysTheGameUses() {
    // Keys written out by hand because no content file or scene label visited below is asked for
    // them. A new key looked up directly by code has to be added here, or a table lacking it goes
    // unnoticed.
    std::set<std::string> keys = {"loading_0",  "loading_2",  "loading_3",    "loading_4", "loading_5",
                                  "hp",         "dmg",        "armor",        "level",     "required",
                                  "freepoints", "open",       "buyBox",       "watchADS",  "duplicate",
                                  "finish",     "inprogress", "watchandopen", "day"};
    for (int i = 0; i < 7; ++i) keys.insert("skill_" + std::to_string(i));
    for (int i = 0; i < 9; ++i) keys.insert("quest_" + std::to_string(i));
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    GameContent content;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. After
    // a failed load the function carries on and returns a smaller set, but the test is already
    // marked as failed.
    EXPECT_TRUE(LoadGameContent(content, error)) << error;
    for (const auto& item : content.items) keys.insert(item.itemName);
    for (const auto& aero : content.aircraft) {
        keys.insert(aero.aeroName);
        // The info text is optional. Inserting an empty one would demand an empty key from every
        // table.
        if (!aero.aeroInfo.empty()) keys.insert(aero.aeroInfo);
    }
    for (const auto& map : content.maps) keys.insert(map.mapInfo);
    World world;
    EXPECT_TRUE(BuildScene(world, content, error)) << error;
    // Two kinds of label carry a key, each in a field of its own, so the built scene is searched
    // once for each.
    std::vector<Localization_Tmp*> labels;
    world.Root().GetComponentsInChildren<Localization_Tmp>(labels, true);
    for (auto* label : labels) keys.insert(label->key);
    std::vector<Translate_Text*> plain;
    world.Root().GetComponentsInChildren<Translate_Text>(plain, true);
    for (auto* label : plain) keys.insert(label->nameT);
    return keys;
}

TEST(ShippedContent, EveryTableHoldsEveryKeyTheGameUses) {
    const std::set<std::string> used = KeysTheGameUses();
    const std::set<std::string> english = KeysOf("en");
    for (const std::string& code : kLanguageCodes) {
        SCOPED_TRACE(code);
        std::set<std::string> keys = KeysOf(code);
        // Set equality catches extra keys as well as missing ones. It cannot see a key that is
        // absent from English and from the other tables too; the loop over the used keys below
        // finds that.
        EXPECT_EQ(keys, english) << "every table has the same keys";
        for (const std::string& key : used) EXPECT_TRUE(keys.count(key)) << "missing " << key;
    }
}

// Goes through the real lookup instead of KeysOf: it records the English value of each key, then
// switches language and compares. The language is static state of Localization, so it must be set
// before each group of lookups and reset at the end.
TEST(ShippedContent, TheTablesAreTranslationsAndParseClean) {
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    std::map<std::string, std::string> english;
    for (const std::string& key : KeysOf("en")) {
        Localization::setLanguageCode("en");
        english[key] = Localization::getLocalizedString(key);
    }
    for (const std::string& code : kLanguageCodes) {
        SCOPED_TRACE(code);
        auto text = Resources::LoadText("Localization/" + code + "/Default");
        ASSERT_TRUE(text);
        EXPECT_TRUE(Localization::Validate("Default", *text).empty());
        // English would match itself on every key and fail the limit below. It still has to pass
        // the validation above.
        if (code == "en") continue;
        Localization::setLanguageCode(code);
        int same = 0;
        for (const auto& [key, value] : english) {
            std::string translated = Localization::getLocalizedString(key);
            // Getting the key itself back counts as having no translation.
            EXPECT_NE(translated, key) << key;
            if (translated == value) ++same;
        }
        // Some words may rightly be the same in two languages, so a few matches are allowed. The
        // division is on integers and the comparison is strict: with 95 keys the limit is 9, so at
        // most 8 may match.
        EXPECT_LT(same, static_cast<int>(english.size()) / 10) << "mostly copies of the English";
    }
    Localization::Reset();
}

// Gives each test its own writable copy of the content, so that damaging it leaves the source
// folder untouched. The members are public because the case table's lambdas reach them through a
// BrokenContent reference, which protected access would not allow from the derived test class.
class BrokenContent : public ::testing::Test {
public:
    TempDir copy;
    void SetUp() override {
        std::filesystem::copy(SKYTURRET_TEST_CONTENT_DIR, copy.path(), std::filesystem::copy_options::recursive);
    }
    // The resource root is global to the process. Left alone, it would still point at this
    // fixture's temporary copy when later tests run.
    void TearDown() override { Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR); }
    // Loads the content from the copy, expects that to fail, and hands back the error text. Only
    // loading is tried here; no scene is built.
    std::string StartError() {
        Resources::SetRoot(copy.path());
        GameContent content;
        std::string error;
        EXPECT_FALSE(LoadGameContent(content, error));
        return error;
    }
    // Changes the first occurrence only, so the order of entries in the file decides which index
    // the error names.
    void Replace(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = ReadFile(copy / file);
        size_t at = text.find(from);
        // Guards against a case that damages nothing because the shipped file was reworded. The
        // ASSERT leaves just this helper, not the calling test, which goes on with the file
        // unchanged.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteFile(copy / file, text);
    }
};

// Runs each case as one kind of damage on a fresh copy, then compares the load error with the
// expected text. Expected indexes such as items[3] follow the shipped files, so reordering their
// entries means updating the cases.
TEST_F(BrokenContent, StopsTheStartNamingTheFileAndTheField) {
    struct Case {
        std::function<void(BrokenContent&)> breakIt;
        // The beginning of the expected message, not necessarily all of it; it also labels the
        // case in the test output.
        const char* error;
    };
    const Case cases[] = {
        {[](BrokenContent& t) { std::filesystem::remove(t.copy / "items.json"); }, "items.json: file is missing"},
        {[](BrokenContent& t) { WriteFile(t.copy / "maps.json", "{\"maps\": [ {"); }, "maps.json: not valid JSON"},
        {[](BrokenContent& t) { t.Replace("items.json", "\"rare\": 3", "\"rare\": \"3\""); },
         "items.json: items[3].rare: expected an integer"},
        {[](BrokenContent& t) { t.Replace("items.json", "\"rare\": 3", "\"rare\": 9"); },
         "items.json: items[3].rare: must be from 0 to 4"},
        {[](BrokenContent& t) { t.Replace("items.json", "\"id\": 4,", "\"id\": 5,"); },
         "items.json: items[4].id: must equal its index 4"},
        {[](BrokenContent& t) { t.Replace("items.json", "\"mySlotType\": \"WEAPON\"", "\"mySlotType\": \"GUN\""); },
         "items.json: items[0].mySlotType: must be one of WEAPON, ARMOR, HITPOINTS, SKIN"},
        {[](BrokenContent& t) { t.Replace("maps.json", "\"cIntens\": 0.8", "\"cIntens\": 1.5"); },
         "maps.json: maps[0].cIntens: must be from 0 to 1"},
        {[](BrokenContent& t) { t.Replace("aircraft.json", "\"aeroHpBase\": 500,", ""); },
         "aircraft.json: aircraft[0].aeroHpBase: missing"},
        {[](BrokenContent& t) { t.Replace("aircraft.json", "\"model\": \"player_1\"", "\"model\": \"glider\""); },
         "aircraft.json: aircraft[1].model: no model \"glider\" in battle.json"},
        {[](BrokenContent& t) { t.Replace("aircraft.json", "\"model\": \"player_1\"", "\"model\": \"\""); },
         "aircraft.json: aircraft[1].model: must not be empty"},
        {[](BrokenContent& t) { std::filesystem::remove(t.copy / "Pictures/Aircraft/skins/forest.png"); },
         "items.json: items[16].mySpriteMat: picture file is missing (Pictures/Aircraft/skins/forest.png)"},
        {[](BrokenContent& t) { std::filesystem::remove(t.copy / "Pictures/Avatars/avatar_2.png"); },
         "interface.json: playerAvatars[2]: picture file is missing (Pictures/Avatars/avatar_2.png)"},
        {[](BrokenContent& t) { WriteFile(t.copy / "Pictures/LevelIcons/level_1.png", "not a picture"); },
         "interface.json: playerLevelIcon[1]: picture file is not a PNG image (Pictures/LevelIcons/level_1.png)"},
        {[](BrokenContent& t) {
             // A path that climbs out of the content folder must be refused for its form, with a
             // different message from that of a missing picture.
             t.Replace("interface.json", "\"Pictures/Avatars/avatar_0.png\"", "\"../../etc/passwd\"");
         },
         "interface.json: playerAvatars[0]: picture path is not a safe content path (../../etc/passwd)"},
        {[](BrokenContent& t) { std::filesystem::remove(t.copy / "Pictures/UI/fire.png"); },
         "interface.json: widgets.fire: picture file is missing (Pictures/UI/fire.png)"},
        {[](BrokenContent& t) { t.Replace("Pictures/UI/slices.json", "[24, 24, 24, 24]", "[24, 24]"); },
         "Pictures/UI/slices.json: Pictures/UI/panel.png: expected 4 numbers"},
        {[](BrokenContent& t) { t.Replace("Pictures/UI/slices.json", "[24, 24, 24, 24]", "[24, -1, 24, 24]"); },
         "Pictures/UI/slices.json: Pictures/UI/panel.png: borders must be from 0 to 4096 pixels"},
        {[](BrokenContent& t) { std::filesystem::remove(t.copy / "gifts.json"); }, "gifts.json: file is missing"},
        {[](BrokenContent& t) { t.Replace("gifts.json", "{\"item\": 0}", "{\"item\": 25}"); },
         "gifts.json: gifts[2].item: must be from 0 to 24"},
        {[](BrokenContent& t) { t.Replace("gifts.json", "{\"item\": 0}", "{\"item\": 0, \"currency\": \"GOLD\"}"); },
         "gifts.json: gifts[2]: needs either \"item\" or \"currency\", not both"},
        {[](BrokenContent& t) { t.Replace("gifts.json", "\"currency\": \"EXP\"", "\"currency\": \"XP\""); },
         "gifts.json: gifts[1].currency: must be one of MONEY, GOLD, EXP, SKILLPOINT"},
        {[](BrokenContent& t) { t.Replace("gifts.json", ", \"icon\": \"Pictures/Icons/xp.png\"", ""); },
         "gifts.json: gifts[1].icon: missing"},
        {[](BrokenContent& t) { WriteFile(t.copy / "gifts.json", "{\"gifts\": []}"); },
         "gifts.json: gifts: needs at least 1 entries"},
        {[](BrokenContent& t) { std::filesystem::remove(t.copy / "quests.json"); }, "quests.json: file is missing"},
        {[](BrokenContent& t) { t.Replace("quests.json", "\"count\": 3, \"progress\"", "\"count\": 0, \"progress\""); },
         "quests.json: questsInList[0].count: must be from 1 to 100000000"},
        {[](BrokenContent& t) {
             // killBomber is a known quest type, as the list in the next case shows, yet it has a
             // refusal of its own. Including the count in the search text selects the intended
             // quest.
             t.Replace("quests.json", "\"killAeroplansAll\", \"count\": 10", "\"killBomber\", \"count\": 10");
         },
         "quests.json: questsInList[2].myQType: a bomber quest never gains progress and could not end"},
        {[](BrokenContent& t) {
             // An unknown type name, unlike killBomber above, gets the message that lists the
             // accepted names.
             t.Replace("quests.json", "\"killElitAeroplans\", \"count\": 1", "\"killAces\", \"count\": 1");
         },
         "quests.json: questsInList[4].myQType: must be one of killaAeroplansPerGame, killAeroplansAll, "
         "killElitAeroplans, killBomber, killAeroplansByWings, killAeroplansByEngine, delaDmgPerGame, delaDamage, "
         "playGame"},
        {[](BrokenContent& t) {
             // The boundary value: progress 6 of count 6 is already refused, so a quest cannot
             // ship finished.
             t.Replace("quests.json", "\"count\": 6, \"progress\": 0", "\"count\": 6, \"progress\": 6");
         },
         "quests.json: questsInList[1].progress: must be below count"},
        {[](BrokenContent& t) { WriteFile(t.copy / "quests.json", "{\"questsInList\": []}"); },
         "quests.json: questsInList: needs at least 1 entries"},
        {[](BrokenContent& t) { std::filesystem::remove(t.copy / "Localization/en/Default.txt"); },
         "Localization/en/Default.txt: file is missing"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].error);
        // Damage from the previous case must not carry over, or the load could stop on the older
        // fault. Removing the folder first also matters because a plain recursive copy reports an
        // error on files that already exist; the copy then creates the folder again.
        std::filesystem::remove_all(copy.path());
        std::filesystem::copy(SKYTURRET_TEST_CONTENT_DIR, copy.path(), std::filesystem::copy_options::recursive);
        cases[i].breakIt(*this);
        std::string error = StartError();
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        // An empty or different error gives npos and fails, while extra detail after the expected
        // text is accepted.
        EXPECT_EQ(error.rfind(cases[i].error, 0), 0u) << error;
    }
}

// Checks the same refusal one level up, through a whole GameSession, and that a refused start
// leaves no saved preferences behind.
TEST_F(BrokenContent, TheGameRefusesToStartOnIt) {
    std::filesystem::remove(copy / "maps.json");
    // Declared before the session, so it is destroyed after it and the data folder outlives the
    // session using it.
    TempDir data;
    GameOptions options;
    options.dataDir = data.path();
    options.contentDir = copy.path();
    GameSession session(options);
    std::string error;
    EXPECT_FALSE(session.Start(error));
    // Searches anywhere in the message, so text that Start may put around the loader's error does
    // not matter.
    EXPECT_NE(error.find("maps.json: file is missing"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(data / "prefs.json")) << "nothing is written";
}

}  // namespace
}  // namespace sky::test
