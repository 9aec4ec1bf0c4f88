// Damaged localization tables at start: English, the fallback of every
// language, must give text or the game does not start; any other table's
// faults are warnings naming the file and line, and the game shows what the
// loader makes of that table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/game_session.h"
#include "meta/localization.h"
#include "platform/device.h"
#include "platform/log.h"
#include "tests/common/temp_content_root.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

// Each test damages a copy of the game's content, starts a real GameSession on it and compares the
// start's error, the captured log and the texts served afterwards. Replace notes the line it
// damages and AtLine puts that number into the expected message, so the damage must come before
// AtLine is called. Start turns the result into a string, where empty means that the game started.
// Localization and device state is static and outlives a session, so TearDown resets both.
class BrokenTables : public ::testing::Test {
public:
    void SetUp() override { content.CopyGameContent(); }
    // The session goes first, while the device and localization state it was started with is still
    // in place. The two resets then keep this test's language from reaching the next test.
    void TearDown() override {
        session.reset();
        Device::ResetToSystem();
        Localization::Reset();
    }

    std::filesystem::path Table(const std::string& code) const {
        return content.Root() / "Localization" / code / "Default.txt";
    }
    // Replaces the first `from` of a table; the line it stands on, which the
    // messages must name, is kept in `line`.
    void Replace(const std::string& code, const std::string& from, const std::string& to) {
        std::string text = ReadFile(Table(code));
        const size_t at = text.find(from);
        // ASSERT leaves only Replace, not the test that called it. It keeps a text missing from
        // the table from being used as a position below.
        ASSERT_NE(at, std::string::npos) << from;
        line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        text.replace(at, from.size(), to);
        WriteFile(Table(code), text);
    }
    // `message` with "@" standing for the damaged line.
    std::string AtLine(std::string message) const {
        // A message without "@" passes through unchanged, so cases that name no line, or spell it
        // out, can use the same path.
        const size_t at = message.find('@');
        if (at != std::string::npos) message.replace(at, 1, std::to_string(line));
        return message;
    }

    // Starts the game on the damaged copy with the device in `language`;
    // the start's error, empty when it started and reached the menu.
    std::string Start(SystemLanguage language) {
        GameOptions options;
        options.dataDir = data.path();
        options.contentDir = content.Root();
        options.language = language;
        options.deviceId = "testdevice0001";
        session = std::make_unique<GameSession>(options);
        std::string error;
        // An empty string means success to the callers, so a failure that gives no message needs a
        // text of its own.
        if (!session->Start(error)) return error.empty() ? "(no message)" : error;
        EXPECT_TRUE(session->RunUntilMenu());
        return "";
    }

    // Members are destroyed in reverse order, so the session ends before the two directories it
    // works in are removed.
    TempContentRoot content;
    TempDir data;
    std::unique_ptr<GameSession> session;
    int line = 0;
};

TEST_F(BrokenTables, AnotherLanguagesTableWarnsNamingFileAndLineAndTheGameShowsWhatTheLoaderKeeps) {
    // The device speaks Spanish; the Spanish table is damaged.
    struct Case {
        const char* what;
        std::function<void(BrokenTables&)> damage;
        std::string warning;  // the start's warning begins so
        std::string langShown;
        std::map<std::string, std::string> shown;  // key -> text after boot
    };
    // A missing table switches the game to English, while an empty one stays Spanish and shows
    // bare keys. A bad entry ends the table: those above it are kept, and it and those below show
    // their keys. So "hp" survives damage at "dmg" but not at "loading_2". A bad byte in a comment
    // costs no entry. In Latin-1 the letter is the single byte F1, where UTF-8 has C3 B1.
    const Case cases[] = {
        {"a missing table",
         [](BrokenTables& t) { std::filesystem::remove(t.Table("es")); },
         "Localization/es/Default.txt: file is missing",
         "en",
         {{"loading_0", "Loading"}, {"hp", "HP"}}},
        {"an empty table",
         [](BrokenTables& t) { WriteFile(t.Table("es"), ""); },
         "Localization/es/Default.txt: holds no entries",
         "es",
         {{"loading_0", "loading_0"}, {"hp", "hp"}}},
        {"a table of comments only",
         [](BrokenTables& t) { WriteFile(t.Table("es"), "// por traducir\n/* todo */\n"); },
         "Localization/es/Default.txt: holds no entries",
         "es",
         {{"loading_0", "loading_0"}}},
        {"a text in Latin-1",
         [](BrokenTables& t) { t.Replace("es", "\"Da\xC3\xB1o\"", "\"Da\xF1o\""); },
         "Localization/es/Default.txt: line @: the text is not valid UTF-8",
         "es",
         {{"loading_0", "Cargando"}, {"hp", "Vida"}, {"dmg", "dmg"}, {"armor", "armor"}}},
        {"a comment in Latin-1",
         [](BrokenTables& t) { t.Replace("es", "Spanish", "Espa\xF1ol"); },
         "Localization/es/Default.txt: line @: not valid UTF-8",
         "es",
         {{"loading_0", "Cargando"}, {"dmg", "Da\xC3\xB1o"}}},
        {"a defective line",
         [](BrokenTables& t) { t.Replace("es", "\"loading_2\" = \"", "\"loading_2\" = "); },
         "Localization/es/Default.txt: line @: the text is not enclosed in two double quotes",
         "es",
         {{"loading_0", "Cargando"}, {"loading_2", "loading_2"}, {"hp", "hp"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the content, since the case before has removed, emptied or changed the table.
        content.CopyGameContent();
        c.damage(*this);
        // Must exist before the start, because the warnings are logged while the game starts.
        LogCapture capture(/*forceLog=*/false);
        ASSERT_EQ(Start(SystemLanguage::Spanish), "") << "the game starts";
        bool warned = false;
        for (const auto& logged : capture.Lines())
            warned = warned || (logged.level == LogLevel::Warning && logged.text.rfind(AtLine(c.warning), 0) == 0);
        EXPECT_TRUE(warned) << "no warning " << AtLine(c.warning);
        for (const auto& [key, text] : c.shown) EXPECT_EQ(Localization::getLocalizedString(key), text) << key;
        EXPECT_EQ(Localization::langCode(), c.langShown);
        // Ends this game before the next case. Otherwise Start would build the new session while
        // the old one was still alive, as the old one is released only on assignment.
        session.reset();
    }
}

TEST_F(BrokenTables, AnEnglishTableThatGivesNoTextStopsTheStartNamingTheFile) {
    struct Case {
        const char* what;
        std::function<void(BrokenTables&)> damage;
        std::string error;  // the start's message ends so
    };
    const Case cases[] = {
        {"a missing table", [](BrokenTables& t) { std::filesystem::remove(t.Table("en")); },
         "Localization/en/Default.txt: file is missing"},
        {"an empty table", [](BrokenTables& t) { WriteFile(t.Table("en"), ""); },
         "Localization/en/Default.txt: holds no entries"},
        {"a table of blank lines and comments", [](BrokenTables& t) { WriteFile(t.Table("en"), "\n// to do\n\n"); },
         "Localization/en/Default.txt: holds no entries"},
        {"a text in another encoding", [](BrokenTables& t) { t.Replace("en", "\"HP\"", "\"\xC0\xC1\""); },
         "Localization/en/Default.txt: line @: not valid UTF-8"},
        {"a comment in another encoding", [](BrokenTables& t) { t.Replace("en", "English", "Engl\xE4sh"); },
         "Localization/en/Default.txt: line @: not valid UTF-8"},
        {"a first entry that is defective",
         [](BrokenTables& t) { WriteFile(t.Table("en"), "// English\n\n\"loading_0\" = Loading\n\"hp\" = \"HP\"\n"); },
         "Localization/en/Default.txt: line 3: the text is not enclosed in two double quotes, and no entry comes "
         "before it"},
    };
    // Whatever the device's language: English backs every table.
    for (SystemLanguage language : {SystemLanguage::English, SystemLanguage::Japanese}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on a " + std::string(SystemLanguageName(language)) + " device");
            content.CopyGameContent();
            c.damage(*this);
            const std::string error = Start(language);
            const std::string expected = AtLine(c.error);
            // Checked first because the subtraction below is unsigned: with a shorter error it
            // would wrap round and substr would throw. Only the end is compared, so the start may
            // put words of its own in front.
            ASSERT_GE(error.size(), expected.size()) << error;
            EXPECT_EQ(error.substr(error.size() - expected.size()), expected) << error;
            // The data directory is shared by all the cases, so a file written by one refused
            // start would also fail those after it.
            EXPECT_FALSE(std::filesystem::exists(data / "prefs.json")) << "nothing is written";
            session.reset();
        }
    }
}

TEST_F(BrokenTables, AnEnglishTableDefectiveFurtherDownWarnsAndKeepsItsEntriesAbove) {
    // Entries stand above this one, which is the difference from the defective first entry that
    // stops the start.
    Replace("en", "\"hp\" = \"HP\"", "\"hp\" = HP");
    LogCapture capture(/*forceLog=*/false);
    ASSERT_EQ(Start(SystemLanguage::English), "");
    EXPECT_TRUE(capture.ContainsPart(
        AtLine("Localization/en/Default.txt: line @: the text is not enclosed in two double quotes")));
    // "loading_5" stands above the damage and keeps its text; "hp" is the damaged entry itself and
    // falls back to its key.
    EXPECT_EQ(Localization::getLocalizedString("loading_5"), "Loading quests");
    EXPECT_EQ(Localization::getLocalizedString("hp"), "hp");
}

TEST_F(BrokenTables, TheShippedTablesStartWithoutAWord) {
    LogCapture capture(/*forceLog=*/false);
    ASSERT_EQ(Start(SystemLanguage::English), "");
    // Looks at each captured line whatever its level, so even a plain notice that names a table
    // path fails.
    for (const auto& line : capture.Lines()) EXPECT_EQ(line.text.find("Localization/"), std::string::npos) << line.text;
}

}  // namespace
}  // namespace sky::test
