/*
 * Checks the localization tables from raw text to the string shown: removing comments, splitting
 * into entry lines, parsing with defect reports, and choosing and caching a language. The text
 * passes are compared with slow, literal versions on random input, and the rest runs on tables
 * written to a temporary content root or handed over through setFile. Loading is lazy:
 * setLanguageCode drops the cached tables and the next getLocalizedString reads them, so a test
 * must set the code again before a changed file is seen. The language state is static, which is
 * why the fixture resets it around each test.
 */
#include "meta/localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "tests/common/temp_content_root.h"

namespace sky {
namespace {

// The text names "en" whichever code had no table, so the fallback tests can compare one fixed
// line for all their codes.
const std::string kMissingEnglishWarning = "Language with code en not found. Default Language will be used";

// ---------------------------------------------------------------------------
// Naive reference: the comment and line rules taken literally, rescanning from
// the start of the text after every cut. Quadratic, but obviously right.

std::string NaiveDeletePatern(std::string text, const std::string& start, const std::string& end) {
    // Each pass cuts from the first start marker up to the end marker, which itself stays. The
    // search starts over because a cut can join the text on both sides into a new start marker.
    while (text.find(start) != std::string::npos) {
        const size_t from = text.find(start);
        const size_t to = text.find(end, from);
        if (to != std::string::npos) {
            text = text.substr(0, from) + text.substr(to);
        } else {
            // Without an end marker all the rest goes, and the loop ends because no start marker
            // is left.
            text = text.substr(0, from);
        }
    }
    return text;
}

std::string NaiveDeleteComents(const std::string& text) {
    return NaiveDeletePatern(NaiveDeletePatern(text, "//", "\n"), "/*", "*/");
}

// The lines handed to the entry parser, minus those it ignores (no "=").
std::vector<std::string> NaiveEntryLines(std::string text) {
    std::vector<std::string> lines;
    // The loop stops once no "=" is left, as the remaining lines could hold no entry.
    while (text.find('\n') != std::string::npos && text.find('=') != std::string::npos) {
        const size_t newline = text.find('\n');
        lines.push_back(text.substr(0, newline));
        text = text.substr(newline + 1);
    }
    // The last line may lack its newline. For "a=b" the loop never runs and the entry is picked up
    // here.
    if (text.find('=') != std::string::npos) lines.push_back(text);
    // The loop also collected lines without "=" that stand before an entry; they are dropped here
    // so that the result holds just what EntryLines should yield.
    std::erase_if(lines, [](const std::string& line) { return line.find('=') == std::string::npos; });
    return lines;
}

std::string RandomText(std::mt19937& random, std::string_view alphabet, size_t maxLength) {
    std::uniform_int_distribution<size_t> length(0, maxLength);
    // Both bounds are inclusive, so the alphabet must not be empty: size() - 1 would wrap around.
    // A character listed twice is drawn twice as often.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(length(random), ' ');
    for (char& c : text) c = alphabet[pick(random)];
    return text;
}

// Rich in every character the comment and line rules react to; "/" and "*"
// appear twice so that markers, and markers overlapping markers, are common.
constexpr std::string_view kTableAlphabet = "//**\n\"= \rab";

// Copies the views so they can be compared with the strings of the naive split. The text they
// point into has to live until this returns.
std::vector<std::string> AsStrings(const std::vector<std::string_view>& views) { return {views.begin(), views.end()}; }

TEST(LocalizationComments, OnePassRemovalMatchesTheNaiveLoopOnRandomTexts) {
    // The fixed seed makes a failing text come up again on the next run with the same standard
    // library.
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(random, kTableAlphabet, 40);
        ASSERT_EQ(Localization::deleteComents(text), NaiveDeleteComents(text)) << "text: [" << text << "]";
    }
}

// Every marker of one to three characters over a small alphabet.
std::vector<std::string> AllMarkers(std::string_view alphabet) {
    std::vector<std::string> markers;
    // The single empty prefix seeds the first round. Each round appends every character to the
    // markers of the round before, so an alphabet of three gives 3 + 9 + 27 = 39 markers.
    std::vector<std::string> shorter = {""};
    for (int length = 1; length <= 3; ++length) {
        std::vector<std::string> longer;
        for (const std::string& prefix : shorter)
            for (char c : alphabet) longer.push_back(prefix + c);
        markers.insert(markers.end(), longer.begin(), longer.end());
        shorter = std::move(longer);
    }
    return markers;
}

TEST(LocalizationComments, OnePassRemovalMatchesTheNaiveLoopForEveryShortMarkerPair) {
    // Longer and self-overlapping markers reach the paths where a marker forms
    // across a cut, or where the next cut lies wholly in already kept text
    // (start "*//", end "//" on "*/*//").
    std::mt19937 random(77);
    const std::vector<std::string> markers = AllMarkers("/*a");
    for (const std::string& start : markers) {
        for (const std::string& end : markers) {
            // If one marker is a prefix of the other, both can be found at the same index. The cut
            // is then empty, the text never gets shorter and the naive loop would not end. Of the
            // 39 * 39 = 1521 pairs this skips 165.
            if (start.starts_with(end) || end.starts_with(start)) continue;
            for (int i = 0; i < 40; ++i) {
                const std::string text = RandomText(random, "/*a\nb", 24);
                ASSERT_EQ(Localization::deletePatern(text, start, end), NaiveDeletePatern(text, start, end))
                    << "markers [" << start << "] [" << end << "] text [" << text << "]";
            }
        }
    }
    EXPECT_EQ(Localization::deletePatern("*/*//", "*//", "//"), NaiveDeletePatern("*/*//", "*//", "//"));
}

TEST(LocalizationComments, RemovesCommentsAtTheTrickyPlaces) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a//b\nc", "a\nc"},  // the newline ending a line comment stays
        {"a//b", "a"},        // unterminated line comment cuts to the end
        {"a/*b*/c", "a*/c"},  // the end marker of a block comment stays
        {"a/*b\nc", "a"},     // unterminated block comment cuts to the end
        {"/*/x", "*/x"},      // the end marker may begin inside the start marker
        {"/**/", "*/"},
        {"/* x // y */\nz", ""},       // "//" takes the "*/" of its line, the block runs on
        {"x /* a\nb */ y", "x */ y"},  // a block comment takes its newlines with it
        {"\"u\" = \"http://x\"\n", "\"u\" = \"http:\n"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Localization::deleteComents(text), expected) << "text: [" << text << "]";
        // The naive version is checked against the same written results, because the random tests
        // prove no more than that the two agree.
        EXPECT_EQ(NaiveDeleteComents(text), expected) << "reference disagrees on [" << text << "]";
    }
    // Across a cut: "/" + "*/" forms a new start marker that the loop must see.
    EXPECT_EQ(Localization::deletePatern("//*/", "/*", "*/"), "*/");
    EXPECT_EQ(NaiveDeletePatern("//*/", "/*", "*/"), "*/");
}

TEST(LocalizationLines, EntryLinesMatchTheNaiveSplitOnRandomTexts) {
    std::mt19937 random(4242);
    for (int i = 0; i < 20000; ++i) {
        // Newlines and equals signs are listed twice so that empty lines, lines with several "="
        // and texts ending in a newline come up often.
        const std::string text = RandomText(random, "\n\n==ab\r\" ", 40);
        ASSERT_EQ(AsStrings(Localization::EntryLines(text)), NaiveEntryLines(text)) << "text: [" << text << "]";
    }
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a=b", {"a=b"}},  // a last line without newline counts
        {"a=b\n", {"a=b"}},
        {"x\na=b\n\ny\nc=d", {"a=b", "c=d"}},  // lines without "=" are skipped
        {"a=b\r\nc\r\n", {"a=b\r"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AsStrings(Localization::EntryLines(text)), expected) << "text: [" << text << "]";
}

// ---------------------------------------------------------------------------

class LocalizationTest : public ::testing::Test {
protected:
    // The device language is fixed to English because an undefined code is decided by it.
    // Otherwise the results would depend on the machine running the tests.
    void SetUp() override {
        Localization::Reset();
        Device::SetSystemLanguage(SystemLanguage::English);
    }
    void TearDown() override {
        Localization::Reset();
        Device::ResetToSystem();
    }

    // Writes only the file. A table already cached stays in use until the language is set again.
    void WriteTable(const std::string& code, std::string_view text, const std::string& file = "Default") {
        content.Write("Localization/" + code + "/" + file + ".txt", text);
    }

    static int CountLines(const LogCapture& capture, LogLevel level, std::string_view fragment) {
        return static_cast<int>(std::count_if(capture.Lines().begin(), capture.Lines().end(), [&](const auto& line) {
            return line.level == level && line.text.find(fragment) != std::string::npos;
        }));
    }

    test::TempContentRoot content;
};

TEST_F(LocalizationTest, ReadsEntriesTheWayTableAuthorsWriteThem) {
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::pair<std::string, std::string>> expected;  // key -> text shown
    };
    const Case cases[] = {
        {"an equals sign inside the text", "\"eq\" = \"x = y\"", {{"eq", "x = y"}}},
        {"blanks outside and just inside the quotes",
         "   \"  two words  \"   =   \"  keep  inner  blanks  \"   \r\n",
         {{"two words", "keep  inner  blanks"}}},
        {"wide blanks of CJK tables", "\"jp\" = \"\xE3\x80\x80\xE6\x97\xA5\xE3\x80\x80\"", {{"jp", "\xE6\x97\xA5"}}},
        {"quotes inside the text stay", "\"q\" = \"say \"hi\" now\"", {{"q", "say \"hi\" now"}}},
        {"no escapes are decoded", "\"n\" = \"a\\nb\"", {{"n", "a\\nb"}}},
        {"a block comment before an entry on its line", "/* note */ \"k\" = \"v\"", {{"k", "v"}}},
        {"a block comment whose end begins inside its start", "/*/ \"k\" = \"v\"", {{"k", "v"}}},
        {"a line comment after an entry", "\"k\" = \"v\" // note\n\"m\" = \"w\"", {{"k", "v"}, {"m", "w"}}},
        {"a last line without newline", "\"a\" = \"1\"\n\"b\" = \"2\"", {{"a", "1"}, {"b", "2"}}},
        {"lines without an equals sign", "title\n\n\"a\" = \"1\"\nfree text\n", {{"a", "1"}, {"title", "title"}}},
        {"a byte order mark in front", "\xEF\xBB\xBF\"a\" = \"1\"", {{"a", "1"}}},
        {"\"//\" inside a block comment on the line of its end",
         "\"a\" = \"1\"\n/* x // y */\n\"b\" = \"2\"\n\"c\" = \"3\"",
         {{"a", "1"}, {"b", "b"}, {"c", "c"}}},
        {"an unterminated block comment", "\"a\" = \"1\"\n/* open\n\"b\" = \"2\"", {{"a", "1"}, {"b", "b"}}},
        {"a missing key", "\"a\" = \"1\"", {{"nothing", "nothing"}}},
    };
    for (const Case& c : cases) {
        // setFile replaces the Default table, so no entry of an earlier case is left, and the
        // lookups below need no file. A key that isn't found is returned as it is, so an expected
        // pair such as {"b", "b"} means that the entry was not loaded.
        Localization::setFile(LocalizationSettings::DEFAULT_LANG_FILE, c.data);
        for (const auto& [key, text] : c.expected) {
            EXPECT_EQ(Localization::getLocalizedString(key), text) << c.what << ", key " << key;
            EXPECT_EQ(Localization::getLocalizedString(LocalizationSettings::DEFAULT_LANG_FILE, key), text)
                << c.what << ", key " << key;
        }
        // Entries swallowed by a comment and lines without "=" are no defects, even though their
        // keys are missing from the table.
        EXPECT_TRUE(Localization::Validate("Default", c.data).empty()) << c.what;
    }
}

TEST_F(LocalizationTest, SetFileReplacesTheWholeTableOfThatName) {
    Localization::setFile("Menu", "\"a\" = \"1\"\n\"b\" = \"2\"");
    Localization::setFile("Menu", "\"a\" = \"one\"");
    EXPECT_EQ(Localization::getLocalizedString("Menu", "a"), "one");
    EXPECT_EQ(Localization::getLocalizedString("Menu", "b"), "b");
}

// The line counts from 1 in the text as written, comments and ignored lines included. The reason
// is matched by a fragment, which leaves its exact wording free.
struct DefectCase {
    const char* what;
    std::string data;
    int line;
    std::string reasonFragment;
    std::vector<std::pair<std::string, std::string>> expected;  // key -> text shown after the load
};

// A load stops at the first defect: entries before it keep their texts, while the defective key
// and those after it show as keys. In the URL case the comment pass cuts at "//" first, so the
// parser meets a text without its closing quote.
const DefectCase kDefectCases[] = {
    {"a key without its opening quote",
     "\"a\" = \"1\"\nb\" = \"2\"\n\"c\" = \"3\"",
     2,
     "key",
     {{"a", "1"}, {"b", "b"}, {"c", "c"}}},
    {"a text without its closing quote",
     "\"a\" = \"1\"\n\"b\" = \"2\n\"c\" = \"3\"",
     2,
     "text",
     {{"a", "1"}, {"b", "b"}, {"c", "c"}}},
    {"\"//\" inside a text",
     "\"a\" = \"1\"\n\"url\" = \"http://example.org\"\n\"c\" = \"3\"",
     2,
     "text",
     {{"a", "1"}, {"url", "url"}, {"c", "c"}}},
    {"a repeated key keeps its first text",
     "\"a\" = \"1\"\n\"b\" = \"2\"\n\"a\" = \"3\"\n\"c\" = \"4\"",
     3,
     "\"a\" is repeated",
     {{"a", "1"}, {"b", "2"}, {"c", "c"}}},
    {"lines counted as written, across a block comment",
     "/* one\ntwo\nthree */\n\"a\" = \"1\"\n\"b\" = 2\n",
     5,
     "text",
     {{"a", "1"}, {"b", "b"}}},
    {"the line of the entry, not of the comment before it",
     "\"a\" = \"1\"\n/* c\n c */ \"b\" = 2",
     3,
     "text",
     {{"a", "1"}, {"b", "b"}}},
    {"a text in another encoding",
     "\"a\" = \"1\"\n\"b\" = \"caf\xE9\"\n\"c\" = \"3\"",
     2,
     "text is not valid UTF-8",
     {{"a", "1"}, {"b", "b"}, {"c", "c"}}},
    {"a key that is not UTF-8",
     "\"a\" = \"1\"\n\"\xED\xA0\x80\" = \"2\"\n\"c\" = \"3\"",
     2,
     "key is not valid UTF-8",
     {{"a", "1"}, {"c", "c"}}},
    {"line comments and ignored lines count",
     "// header\n// more\n\"a\" = \"1\"\nloose text\n\"c\" = x",
     5,
     "text",
     {{"a", "1"}, {"c", "c"}}},
};

TEST_F(LocalizationTest, StopsAtADefectiveLineAndNamesItsResourceAndLine) {
    for (const DefectCase& c : kDefectCases) {
        WriteTable("en", c.data);
        // Setting the same code again drops the table of the previous case, so the file just
        // written is read by the first lookup.
        Localization::setLanguageCode("en");
        LogCapture capture(/*enableLog=*/false);
        Debug::SetEnabled(false);  // the report is an engine diagnostic, not a game debug line
        for (const auto& [key, text] : c.expected)
            EXPECT_EQ(Localization::getLocalizedString(key), text) << c.what << ", key " << key;

        // The first lookup loads the table and reports the defect. The others use what was kept,
        // so more than one line would mean that the table was loaded again.
        ASSERT_EQ(capture.Lines().size(), 1u) << c.what;
        const auto& report = capture.Lines().front();
        EXPECT_EQ(report.level, LogLevel::Error) << c.what;
        EXPECT_NE(report.text.find("Localization/en/Default line " + std::to_string(c.line) + ":"), std::string::npos)
            << c.what << ": " << report.text;
        EXPECT_NE(report.text.find(c.reasonFragment), std::string::npos) << c.what << ": " << report.text;

        // Validate gets the same text directly and has to agree with the load on the line and the
        // reason of the first defect.
        const auto defects = Localization::Validate("Localization/en/Default", c.data);
        ASSERT_FALSE(defects.empty()) << c.what;
        EXPECT_EQ(defects.front().line, c.line) << c.what;
        EXPECT_NE(defects.front().reason.find(c.reasonFragment), std::string::npos) << c.what;
    }
}

TEST_F(LocalizationTest, InspectCountsTheEntriesALoadKeepsAndFindsTheFirstLineThatIsNotUtf8) {
    const std::pair<std::string, int> encodings[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xC3\xB1", 0},  // two, three and four bytes
        {"\x80", 2},                                                // a stray continuation byte
        {"\xC0\xAF", 2},                                            // an overlong "/"
        {"\xE0\x80\xAF", 2},                                        // an overlong "/" in three bytes
        {"\xED\xA0\x80", 2},                                        // a surrogate
        {"\xF4\x90\x80\x80", 2},                                    // past U+10FFFF
        {"\xE6\x97", 2},                                            // cut short at the end of the text
        {"\xE6\x97\"", 2},                                          // cut short before a quote
    };
    for (const auto& [bytes, line] : encodings) {
        const auto report = Localization::Inspect("\"a\" = \"1\"\n// " + bytes);
        EXPECT_EQ(report.firstNonUtf8Line, line) << testing::PrintToString(bytes);
        EXPECT_EQ(report.entries, 1u);
        EXPECT_TRUE(report.defects.empty());
    }
    const auto report = Localization::Inspect("\"a\" = \"1\"\n\"b\" = 2\n\"c\" = \"3\"\n\"d\" = \"\xFF\"\n");
    EXPECT_EQ(report.entries, 1u) << "a load stops at the first defect";
    ASSERT_EQ(report.defects.size(), 2u);
    EXPECT_EQ(report.defects[1].line, 4);
    EXPECT_EQ(report.firstNonUtf8Line, 4);
    EXPECT_EQ(Localization::Inspect("// nothing here\n\n").entries, 0u);
}

TEST_F(LocalizationTest, ValidateListsEveryDefectSilentlyAndLeavesTheCacheAlone) {
    Localization::setFile("Default", "\"k\" = \"cached\"");
    // The capture starts after setFile, so it covers nothing but the validation.
    LogCapture capture;
    const auto defects =
        Localization::Validate("Default", "\"k\" = \"other\"\nbad = \"1\"\n\"ok\" = \"2\"\n\"k\" = \"3\"\n");
    ASSERT_EQ(defects.size(), 2u);
    EXPECT_EQ(defects[0].line, 2);
    EXPECT_NE(defects[0].reason.find("key"), std::string::npos);
    EXPECT_EQ(defects[1].line, 4);
    EXPECT_NE(defects[1].reason.find("\"k\" is repeated"), std::string::npos);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(Localization::getLocalizedString("k"), "cached");
    // "ok" is a valid entry of the validated text, yet it shows as its key because that text never
    // reached the cache.
    EXPECT_EQ(Localization::getLocalizedString("ok"), "ok");
}

// ---------------------------------------------------------------------------

TEST_F(LocalizationTest, MapsSystemLanguagesToTableCodes) {
    // The codes are the folder names of the tables, so Portuguese maps to "po" and not to the ISO
    // code "pt". Languages without an entry of their own get "en".
    const std::pair<SystemLanguage, std::string> cases[] = {
        {SystemLanguage::Chinese, "zh"},
        {SystemLanguage::ChineseSimplified, "en"},  // variants are not the generic Chinese
        {SystemLanguage::ChineseTraditional, "en"},
        {SystemLanguage::English, "en"},
        {SystemLanguage::Japanese, "ja"},
        {SystemLanguage::Portuguese, "po"},
        {SystemLanguage::Russian, "ru"},
        {SystemLanguage::Spanish, "es"},
        {SystemLanguage::German, "en"},
        {SystemLanguage::French, "en"},
        {SystemLanguage::Unknown, "en"},
    };
    for (const auto& [language, code] : cases) {
        EXPECT_EQ(Localization::converSystemLangToCode(language), code) << SystemLanguageName(language);
        Device::SetSystemLanguage(language);
        // Without an argument the language comes from the device, and the answer must be the same
        // as for the explicit call.
        EXPECT_EQ(Localization::converSystemLangToCode(), code) << SystemLanguageName(language);
    }
}

TEST_F(LocalizationTest, DecidesTheUndefinedCodeByTheDeviceLanguageAtLoadTime) {
    // Each table holds its own code as the text, so a lookup tells which table was loaded.
    for (const char* code : {"ru", "en", "po", "es", "zh", "ja"})
        WriteTable(code, std::string("\"lang\" = \"") + code + "\"");
    const std::pair<SystemLanguage, std::string> cases[] = {
        {SystemLanguage::English, "en"},
        {SystemLanguage::Russian, "ru"},
        {SystemLanguage::Spanish, "es"},
        {SystemLanguage::Chinese, "zh"},
        {SystemLanguage::ChineseTraditional, "en"},
        {SystemLanguage::German, "en"},
    };
    for (const auto& [language, expected] : cases) {
        Device::SetSystemLanguage(language);
        Localization::Reset();  // launch: no language set yet
        // The undefined state reads as "ru", the same string as Russian. Until a table loads,
        // langCode() therefore doesn't tell which language will be shown.
        EXPECT_EQ(Localization::langCode(), "ru") << "decided only when a table loads";
        LogCapture capture;
        EXPECT_EQ(Localization::getLocalizedString("lang"), expected) << SystemLanguageName(language);
        EXPECT_EQ(Localization::langCode(), expected) << SystemLanguageName(language);
        // A German device gets English by the mapping and not by the fallback for a missing table,
        // so no warning may appear.
        EXPECT_TRUE(capture.Lines().empty()) << SystemLanguageName(language);
    }
}

TEST_F(LocalizationTest, RussianChosenOnAnotherDeviceShowsRussian) {
    WriteTable("ru", "\"lang\" = \"ru\"");
    WriteTable("en", "\"lang\" = \"en\"");
    // Since "ru" is also the undefined value, an explicit choice of Russian must not be decided
    // again by the device. The English and German devices would show "en" if it were.
    for (SystemLanguage device : {SystemLanguage::English, SystemLanguage::German, SystemLanguage::Russian}) {
        Device::SetSystemLanguage(device);
        Localization::setLanguageCode("en");
        EXPECT_EQ(Localization::getLocalizedString("lang"), "en");
        Localization::setLanguageCode("ru");
        EXPECT_EQ(Localization::getLocalizedString("lang"), "ru") << SystemLanguageName(device);
        EXPECT_EQ(Localization::langCode(), "ru");
    }
}

TEST_F(LocalizationTest, TheAppliedLanguageSetsTheCultureOfTheInterfaceNumbers) {
    WriteTable("ru", "\"lang\" = \"ru\"");
    WriteTable("es", "\"lang\" = \"es\"");
    WriteTable("en", "\"lang\" = \"en\"");
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12,345") << "at launch, before any language";
    Localization::setLanguageCode("ru");
    // Russian groups digits with a no-break space, so a plain space in the expected text would not
    // match.
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12\u00A0345");
    Localization::setLanguageCode("es");
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12.345");
    // A code without a table falls back to English when a table loads, and
    // its numbers with it.
    Localization::setLanguageCode("po");
    // The culture follows the code at once, before anyone has looked for a table. Only the lookup
    // below finds that "po" has none, and the numbers then change to the English form.
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12.345");
    Localization::getLocalizedString("lang");
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12,345");
    // The device's language decides at launch, when the first table loads.
    Device::SetSystemLanguage(SystemLanguage::Spanish);
    Localization::Reset();
    // Reset also returns the numbers to the launch form, although the device is already Spanish.
    // The culture changes with the first table load.
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12,345");
    Localization::getLocalizedString("lang");
    EXPECT_EQ(FormatNumber(12345, "0,0", InterfaceCulture()), "12.345");
}

TEST_F(LocalizationTest, FallsBackToEnglishWithTheWarningWhenACodeHasNoTable) {
    WriteTable("en", "\"who\" = \"english\"");
    WriteTable("es", "\"who\" = \"spanish\"", "Other");  // a folder without its Default table
    WriteTable("es/sub", "\"who\" = \"nested\"");
    // From the Localization folder, the code "../../etc" leads to exactly this file. It exists, so
    // the fallback must come from refusing the code and not from a missing file.
    content.Write("../etc/Default.txt", "\"who\" = \"outside the content root\"");
    for (const char* code : {"ja", "xx", "", "es", "es/sub", "../../etc", "../Localization/en"}) {
        // The previous round ended with the code "en", so the code has to be set anew for another
        // failing load and its warning. "../Localization/en" would reach the real English table,
        // but it is still refused as a code and warned about.
        Localization::setLanguageCode(code);
        LogCapture capture;
        EXPECT_EQ(Localization::getLocalizedString("who"), "english") << "code [" << code << "]";
        EXPECT_EQ(Localization::langCode(), "en") << "code [" << code << "]";
        // One warning and no error: the English table exists, so the second attempt succeeds.
        ASSERT_EQ(capture.Lines().size(), 1u) << "code [" << code << "]";
        EXPECT_EQ(capture.Lines().front().level, LogLevel::Warning);
        EXPECT_EQ(capture.Lines().front().text, kMissingEnglishWarning);
    }
}

TEST_F(LocalizationTest, LangExistsOnlyForAFolderHoldingADefaultTable) {
    // An empty table is enough, because existence depends on the resource and not on its entries.
    WriteTable("en", "");
    content.Write("Localization/ru/Default", "");  // without extension is also a text resource
    WriteTable("es", "", "Other");
    content.Write("../etc/Default.txt", "");
    const std::pair<std::string, bool> cases[] = {
        {"en", true},
        {"ru", true},
        {"es", false},
        {"ja", false},
        {"", false},
        {"../../etc", false},
        {"../Localization/en", false},
    };
    for (const auto& [code, exists] : cases) EXPECT_EQ(Localization::isLangExists(code), exists) << code;
}

TEST_F(LocalizationTest, ServesACachedTableUntilTheLanguageIsSetAgain) {
    WriteTable("en", "\"k\" = \"old\"");
    Localization::setLanguageCode("en");
    EXPECT_EQ(Localization::getLocalizedString("k"), "old");
    WriteTable("en", "\"k\" = \"new\"");
    EXPECT_EQ(Localization::getLocalizedString("k"), "old");
    // A missing key does not cause a reload either; the next line still gets the old text.
    EXPECT_EQ(Localization::getLocalizedString("unknown"), "unknown");
    EXPECT_EQ(Localization::getLocalizedString("k"), "old");
    // Setting the code that is already active is not skipped: it drops the cache and so works as a
    // reload.
    Localization::setLanguageCode("en");
    EXPECT_EQ(Localization::getLocalizedString("k"), "new");
}

TEST_F(LocalizationTest, SwitchingLanguagesReloadsEachTableAndShowsAbsentKeysAsKeys) {
    WriteTable("en", "\"hp\" = \"Health\"\n\"only_en\" = \"English only\"");
    WriteTable("es", "\"hp\" = \"Salud\"");
    Localization::setLanguageCode("es");
    EXPECT_EQ(Localization::getLocalizedString("hp"), "Salud");
    // English is a fallback for a whole missing table, not for a single key, so the key itself is
    // shown.
    EXPECT_EQ(Localization::getLocalizedString("only_en"), "only_en");
    // Written while the Spanish table is cached. The later return to "es" must read this version,
    // not the one loaded first.
    WriteTable("es", "\"hp\" = \"Vida\"");
    Localization::setLanguageCode("en");
    EXPECT_EQ(Localization::getLocalizedString("hp"), "Health");
    EXPECT_EQ(Localization::getLocalizedString("only_en"), "English only");
    Localization::setLanguageCode("es");
    EXPECT_EQ(Localization::getLocalizedString("hp"), "Vida");
}

TEST_F(LocalizationTest, WithoutAnyEnglishTableAnswersKeysAndReportsOncePerLoadAttempt) {
    LogCapture capture;
    // The first lookup fails on the English table and logs the error and the warning. The next two
    // must add nothing.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Localization::getLocalizedString("hp"), "hp");
    EXPECT_EQ(CountLines(capture, LogLevel::Error, "Localization/en/Default not found"), 1);
    EXPECT_EQ(CountLines(capture, LogLevel::Warning, kMissingEnglishWarning), 1);

    // The miss is remembered: a table appearing later is not probed for...
    WriteTable("en", "\"hp\" = \"Health\"");
    EXPECT_EQ(Localization::getLocalizedString("hp"), "hp");
    // Still the two lines from the first attempt, so this lookup did not try to load again.
    EXPECT_EQ(capture.Lines().size(), 2u);
    // ...until the language is set again.
    Localization::setLanguageCode("en");
    EXPECT_EQ(Localization::getLocalizedString("hp"), "Health");
}

TEST_F(LocalizationTest, ResetReturnsToTheLaunchState) {
    WriteTable("es", "\"k\" = \"es\"");
    Localization::setLanguageCode("es");
    // Puts a text in the cache that differs from the file. If Reset cleared the code but kept the
    // table, the last lookup would show "set" instead of "es".
    Localization::setFile("Default", "\"k\" = \"set\"");
    Localization::Reset();
    EXPECT_EQ(Localization::langCode(), Localization::UNDEFINED);
    // With the code undefined again, the device language picks the table, which is then read from
    // the file.
    Device::SetSystemLanguage(SystemLanguage::Spanish);
    EXPECT_EQ(Localization::getLocalizedString("k"), "es");
}

}  // namespace
}  // namespace sky
