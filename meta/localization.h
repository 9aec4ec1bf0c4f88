// Localization: the per-language string tables and the one text lookup.
//
// Every text the game shows is looked up by key in a table of the current
// language. A table is the packaged text resource
// "Localization/" + code + "/" + file name (for example
// "Localization/es/Default"); it is parsed on first use after a language
// change and then served from memory, so a lookup never touches the file
// system. A key that a table lacks answers with the key itself.
//
// Table format, one entry a line (lines separated by "\n"):
//     "key" = "text"          // comments like this one
//     /* and like this one */ "other key" = "text with = inside"
// Only the first "=" of a line separates key from text; key and text are what
// lies between the first and the last double quote on their side, trimmed of
// white space. Comments are recognised anywhere, even inside quotes, so a
// text must never contain "//" or "/*". Lines without "=" are ignored. A line
// whose key or text lacks its two double quotes, whose key or text is not
// valid UTF-8, or that repeats a key, makes the table defective: the entries
// above it stay, the rest of the file is ignored and an engine diagnostic
// names the resource and the line.
//
// Language codes: "ru", "en", "po" (Portuguese), "es", "zh", "ja". At launch
// the code is "ru" meaning "not decided yet": a table loaded before any
// language was set replaces it with the device's language. Once a language
// has been set, "ru" is Russian like any other choice, so a player who picks
// Russian sees Russian on every device. A code without a table folder
// (including any code that would leave the content folder) falls back to
// "en".
//
// Threading: main loop only (static state, no locking).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/device.h"

namespace sky {

class LocalizationSettings {
public:
    // Folder of all tables among the packaged resources.
    inline static const std::string GENERAL_PATH = "Localization/";
    // Name of the one table file every language has.
    inline static const std::string DEFAULT_LANG_FILE = "Default";
    // Used when a code has no folder, and for system languages the game lacks.
    inline static const std::string DEFAULT_LANGUAGE = "en";
};

// One defective table line. line is 1-based and counts the lines of the file
// as written (comments included), so an author can go straight to it.
struct LocalizationDefect {
    int line = 0;
    std::string reason;
};

// What a strict check of a table's text finds.
struct LocalizationReport {
    std::vector<LocalizationDefect> defects;  // every defective line, in file order
    size_t entries = 0;                       // entries a load keeps: those above the first defect
    int firstNonUtf8Line = 0;                 // first line (1-based) not valid UTF-8, comments included; 0 when none
};

class Localization {
public:
    // The launch code, which means "no language decided yet" until a
    // language is set.
    inline static const std::string UNDEFINED = "ru";
    // Separates key from text in an entry line.
    inline static const std::string SEPARATOR = "=";
    // Encloses key and text.
    inline static const std::string COMA = "\"";

    // key -> text of one table.
    using Table = std::unordered_map<std::string, std::string>;

    // The text of token in the table DEFAULT_LANG_FILE of the current language.
    static std::string getLocalizedString(const std::string& token);
    // The text of token in table file, loading the table if it is not cached;
    // token itself when the table lacks it or cannot be loaded.
    static std::string getLocalizedString(const std::string& file, const std::string& token);

    // Sets the current code and drops every cached table, so the next lookup
    // loads the new language. Labels already showing a text keep it.
    static void setLanguageCode(const std::string& code);
    static const std::string& langCode();

    // The game's code for a system language: Chinese (the generic value only)
    // "zh", English "en", Japanese "ja", Portuguese "po", Russian "ru",
    // Spanish "es", anything else DEFAULT_LANGUAGE.
    static std::string converSystemLangToCode(SystemLanguage language);
    // The same for the device's current system language.
    static std::string converSystemLangToCode();

    // True when the table DEFAULT_LANG_FILE of code exists as a text
    // resource. A code is one folder name: a code holding "/" or one the
    // resource layer refuses (such as "../x") never exists.
    static bool isLangExists(const std::string& code);

    // Parses data as table fileName and caches it (replacing a cached table
    // of that name) exactly as a load from a resource would.
    static void setFile(const std::string& fileName, const std::string& data);

    // Strict check of a table's text for the content loader, with the very
    // parser the game uses: every defective line in file order (the first one
    // is where the game's load stops); empty when the table is clean. fileName
    // names the table as for setFile; the check leaves the cache alone.
    static std::vector<LocalizationDefect> Validate(const std::string& fileName, const std::string& data);
    // The same check, with how many entries a load keeps and whether the
    // whole text is UTF-8: what the start-up check of the tables needs.
    static LocalizationReport Inspect(const std::string& data);

    // Back to the launch state: code UNDEFINED, no tables (tests).
    static void Reset();

    // Parsing steps, public because they are pure and worth checking alone.
    //
    // Removes line comments ("//" up to, not including, the next "\n"), then
    // block comments ("/*" up to, not including, the next "*/").
    static std::string deleteComents(const std::string& text);
    // Removes start marker spans the way a naive loop does: take the first
    // start marker of the text, cut from it up to (not including) the first
    // end marker found at or after its position, or to the end of the text
    // when there is none, and start over from the beginning, until no start
    // marker is left. Done in one pass, with the same result, including
    // markers formed across a cut and an end marker beginning inside the
    // start marker ("/*/" leaves "*/"). Both markers must be non-empty and
    // neither a prefix of the other (the naive loop would never finish on
    // such a pair); otherwise the text is returned unchanged.
    static std::string deletePatern(const std::string& text, const std::string& startPatern,
                                    const std::string& endPatern);
    // The entry lines of comment-free table text, in order: every "\n"
    // separated line that contains SEPARATOR, the last one also without a
    // closing "\n". The views point into text.
    static std::vector<std::string_view> EntryLines(std::string_view text);

private:
    static const Table* chackForFile(const std::string& file);
    static void loadLocalizationFile(const std::string& file);
    // source names the table in diagnostics (its resource path when loaded).
    static void parcePropertyFile(const std::string& file, const std::string& data, const std::string& source);
    // Adds the entry of one line to table; the reason when the line is
    // defective (the table is then unchanged).
    static std::optional<std::string> parcePair(Table& table, std::string_view pair);

    // Parses data into table, stopping at the first defect or listing them
    // all; defects carry their line in data.
    static std::vector<LocalizationDefect> ParseTable(Table& table, const std::string& data, bool stopAtFirstDefect);

    inline static std::unordered_map<std::string, Table> files;
    // Tables whose resource was missing since the last language change: not
    // probed again, so a lookup stays off the file system even then.
    inline static std::unordered_set<std::string> missingFiles;
    inline static std::string _langCode = UNDEFINED;
    // Set by setLanguageCode: from then on the code is a choice, not the
    // launch placeholder.
    inline static bool languageChosen = false;
};

}  // namespace sky
