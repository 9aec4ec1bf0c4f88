#include "meta/localization.h"

#include <algorithm>
#include <string_view>

#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/resources.h"
#include "platform/utf8_check.h"

namespace sky {
namespace {

constexpr std::string_view kLineCommentStart = "//";
constexpr std::string_view kLineCommentEnd = "\n";
constexpr std::string_view kBlockCommentStart = "/*";
constexpr std::string_view kBlockCommentEnd = "*/";

// True when marker occurs at position pos of the text out + rest.
bool MatchesAt(const std::string& out, std::string_view rest, size_t pos, std::string_view marker) {
    for (size_t k = 0; k < marker.size(); ++k) {
        const size_t at = pos + k;
        char c;
        if (at < out.size()) {
            c = out[at];
        } else if (at - out.size() < rest.size()) {
            c = rest[at - out.size()];
        } else {
            return false;
        }
        if (c != marker[k]) return false;
    }
    return true;
}

bool IsPrefix(std::string_view shorter, std::string_view longer) {
    return shorter.size() <= longer.size() && longer.substr(0, shorter.size()) == shorter;
}

// The naive rule (cut from the first start marker to the first end marker at
// or after it, then search again from the beginning) rescans the text after
// every cut, which is quadratic. Here the text being cut is out + rest: out
// is what has been kept so far, rest the untouched tail of text. No start
// marker of the current text begins before scanFrom, so after a cut only the
// few positions in front of the cut, where the seam may have formed a new
// marker, are checked again; everything else is scanned once.
//
// Requires non-empty markers, neither a prefix of the other: then the end
// marker cannot begin where the start marker does and every cut removes at
// least one character. When origins is given it receives, for every kept
// character, its index in text (kept characters stay in their order).
std::string CutSpans(std::string_view text, std::string_view start, std::string_view end,
                     std::vector<size_t>* origins) {
    std::string out;
    out.reserve(text.size());
    std::string_view rest = text;
    size_t restOrigin = 0;  // index in text of rest[0]
    size_t scanFrom = 0;

    auto keep = [&](size_t count) {
        out.append(rest.substr(0, count));
        if (origins)
            for (size_t i = 0; i < count; ++i) origins->push_back(restOrigin + i);
        rest.remove_prefix(count);
        restOrigin += count;
    };
    auto drop = [&](size_t count) {
        rest.remove_prefix(count);
        restOrigin += count;
    };
    auto truncateOut = [&](size_t size) {
        out.resize(size);
        if (origins) origins->resize(size);
    };

    for (;;) {
        // First start marker: across the seam, else wholly in rest.
        size_t p = std::string::npos;
        for (size_t x = scanFrom; x < out.size(); ++x) {
            if (MatchesAt(out, rest, x, start)) {
                p = x;
                break;
            }
        }
        if (p == std::string::npos) {
            const size_t inRest = rest.find(start);
            if (inRest == std::string_view::npos) {
                keep(rest.size());
                return out;
            }
            p = out.size() + inRest;
        }

        // First end marker at or after p.
        size_t q = std::string::npos;
        for (size_t x = p; x < out.size(); ++x) {
            if (MatchesAt(out, rest, x, end)) {
                q = x;
                break;
            }
        }
        if (q == std::string::npos) {
            const size_t from = p > out.size() ? p - out.size() : 0;
            const size_t inRest = rest.find(end, from);
            if (inRest != std::string_view::npos) q = out.size() + inRest;
        }

        const size_t outSize = out.size();
        if (q == std::string::npos) {
            // Unterminated: everything from the start marker on goes.
            if (p >= outSize) {
                keep(p - outSize);
            } else {
                truncateOut(p);
            }
            return out;
        }
        if (q < outSize) {
            // Both markers lie in kept text (possible only with longer
            // markers): the cut closes up inside out.
            out.erase(p, q - p);
            if (origins)
                origins->erase(origins->begin() + static_cast<std::ptrdiff_t>(p),
                               origins->begin() + static_cast<std::ptrdiff_t>(q));
        } else if (p >= outSize) {
            keep(p - outSize);
            drop(q - p);
        } else {
            truncateOut(p);
            drop(q - outSize);
        }
        // A marker may now straddle the cut at p; nothing before these
        // positions changed.
        scanFrom = p >= start.size() - 1 ? p - (start.size() - 1) : 0;
    }
}

// Unicode White_Space characters beyond ASCII, in UTF-8 (tables of Chinese
// and Japanese pad with the ideographic space U+3000).
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t LeadingSpace(std::string_view text) {
    if (text.empty()) return 0;
    if (IsAsciiSpace(text.front())) return 1;
    for (std::string_view space : kWideSpaces)
        if (text.starts_with(space)) return space.size();
    return 0;
}

size_t TrailingSpace(std::string_view text) {
    if (text.empty()) return 0;
    if (IsAsciiSpace(text.back())) return 1;
    for (std::string_view space : kWideSpaces)
        if (text.ends_with(space)) return space.size();
    return 0;
}

std::string Trim(std::string_view text) {
    while (size_t n = LeadingSpace(text)) text.remove_prefix(n);
    while (size_t n = TrailingSpace(text)) text.remove_suffix(n);
    return std::string(text);
}

// The trimmed text between the first and the last double quote of part;
// nothing when part holds fewer than two.
std::optional<std::string> Quoted(std::string_view part) {
    const size_t first = part.find(Localization::COMA);
    const size_t last = part.rfind(Localization::COMA);
    if (first == std::string_view::npos || last == first) return std::nullopt;
    const size_t from = first + Localization::COMA.size();
    return Trim(part.substr(from, last - from));
}

}  // namespace

std::string Localization::getLocalizedString(const std::string& token) {
    return getLocalizedString(LocalizationSettings::DEFAULT_LANG_FILE, token);
}

std::string Localization::getLocalizedString(const std::string& file, const std::string& token) {
    const Table* table = chackForFile(file);
    if (!table) return token;
    auto found = table->find(token);
    return found == table->end() ? token : found->second;
}

void Localization::setLanguageCode(const std::string& code) {
    _langCode = code;
    languageChosen = true;
    SetInterfaceLanguage(_langCode);
    files.clear();
    missingFiles.clear();
}

const std::string& Localization::langCode() { return _langCode; }

std::string Localization::converSystemLangToCode(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::Chinese: return "zh";
        case SystemLanguage::English: return "en";
        case SystemLanguage::Japanese: return "ja";
        case SystemLanguage::Portuguese: return "po";
        case SystemLanguage::Russian: return "ru";
        case SystemLanguage::Spanish: return "es";
        default: return LocalizationSettings::DEFAULT_LANGUAGE;
    }
}

std::string Localization::converSystemLangToCode() { return converSystemLangToCode(Device::GetSystemLanguage()); }

bool Localization::isLangExists(const std::string& code) {
    // The code may come from a saved settings record: it must name one folder
    // inside the tables folder, and the resource layer refuses anything that
    // would climb out of the content root.
    if (code.empty() || code.find('/') != std::string::npos) return false;
    return Resources::Exists(LocalizationSettings::GENERAL_PATH + code + "/" + LocalizationSettings::DEFAULT_LANG_FILE);
}

void Localization::setFile(const std::string& fileName, const std::string& data) {
    parcePropertyFile(fileName, data, fileName);
}

std::vector<LocalizationDefect> Localization::Validate(const std::string& /*fileName*/, const std::string& data) {
    Table scratch;
    return ParseTable(scratch, data, /*stopAtFirstDefect=*/false);
}

LocalizationReport Localization::Inspect(const std::string& data) {
    LocalizationReport report;
    Table loaded;
    ParseTable(loaded, data, /*stopAtFirstDefect=*/true);
    report.entries = loaded.size();
    Table scratch;
    report.defects = ParseTable(scratch, data, /*stopAtFirstDefect=*/false);
    const size_t invalid = FirstInvalidUtf8(data);
    if (invalid != std::string_view::npos) {
        const auto end = data.begin() + static_cast<std::ptrdiff_t>(invalid);
        report.firstNonUtf8Line = 1 + static_cast<int>(std::count(data.begin(), end, '\n'));
    }
    return report;
}

void Localization::Reset() {
    _langCode = UNDEFINED;
    languageChosen = false;
    SetInterfaceLanguage("");  // no language decided: the invariant culture
    files.clear();
    missingFiles.clear();
}

std::string Localization::deleteComents(const std::string& text) {
    // Line comments go first: a "//" on the line of a "*/" takes the "*/"
    // with it, and the block comment then runs on.
    return deletePatern(deletePatern(text, std::string(kLineCommentStart), std::string(kLineCommentEnd)),
                        std::string(kBlockCommentStart), std::string(kBlockCommentEnd));
}

std::string Localization::deletePatern(const std::string& text, const std::string& startPatern,
                                       const std::string& endPatern) {
    if (startPatern.empty() || endPatern.empty() || IsPrefix(startPatern, endPatern) ||
        IsPrefix(endPatern, startPatern))
        return text;
    return CutSpans(text, startPatern, endPatern, nullptr);
}

std::vector<std::string_view> Localization::EntryLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Once no separator is left after a position, no later line is an entry.
    const size_t lastSeparator = text.rfind(SEPARATOR);
    if (lastSeparator == std::string_view::npos) return lines;
    size_t pos = 0;
    while (pos <= lastSeparator) {
        const size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        const std::string_view line = text.substr(pos, newline - pos);
        if (line.find(SEPARATOR) != std::string_view::npos) lines.push_back(line);
        pos = newline + 1;
    }
    return lines;
}

const Localization::Table* Localization::chackForFile(const std::string& file) {
    auto found = files.find(file);
    if (found != files.end()) return &found->second;
    if (missingFiles.contains(file)) return nullptr;
    loadLocalizationFile(file);
    found = files.find(file);
    return found == files.end() ? nullptr : &found->second;
}

void Localization::loadLocalizationFile(const std::string& file) {
    // Both code changes stay until the next setLanguageCode.
    if (!languageChosen && _langCode == UNDEFINED) _langCode = converSystemLangToCode();
    if (!isLangExists(_langCode)) {
        _langCode = LocalizationSettings::DEFAULT_LANGUAGE;
        Debug::LogWarningf("Language with code {} not found. Default Language will be used", _langCode);
    }
    SetInterfaceLanguage(_langCode);
    const std::string path = LocalizationSettings::GENERAL_PATH + _langCode + "/" + file;
    auto text = Resources::LoadText(path);
    if (!text) {
        // Remembered until the next language change: one message per load
        // attempt, and later lookups stay off the file system.
        missingFiles.insert(file);
        Debug::Diagnostic(LogLevel::Error, "Localization table " + path + " not found; its keys show as themselves");
        return;
    }
    parcePropertyFile(file, *text, path);
}

void Localization::parcePropertyFile(const std::string& file, const std::string& data, const std::string& source) {
    Table& table = files[file];
    table.clear();
    missingFiles.erase(file);
    auto defects = ParseTable(table, data, /*stopAtFirstDefect=*/true);
    for (const LocalizationDefect& defect : defects)
        Debug::Diagnostic(LogLevel::Error, "Localization table " + source + " line " + std::to_string(defect.line) +
                                               ": " + defect.reason + "; the entries from this line on are ignored");
}

std::optional<std::string> Localization::parcePair(Table& table, std::string_view pair) {
    const size_t separator = pair.find(SEPARATOR);
    if (separator == std::string_view::npos) return std::nullopt;
    auto key = Quoted(pair.substr(0, separator));
    if (!key) return "the key is not enclosed in two double quotes";
    auto value = Quoted(pair.substr(separator + SEPARATOR.size()));
    if (!value) return "the text is not enclosed in two double quotes";
    // Every text reaches the screen: one in another encoding would show as
    // broken characters, so the table stops there like at any other defect.
    if (FirstInvalidUtf8(*key) != std::string_view::npos) return "the key is not valid UTF-8";
    if (FirstInvalidUtf8(*value) != std::string_view::npos) return "the text is not valid UTF-8";
    if (table.contains(*key)) return "the key \"" + *key + "\" is repeated";
    table.emplace(std::move(*key), std::move(*value));
    return std::nullopt;
}

std::vector<LocalizationDefect> Localization::ParseTable(Table& table, const std::string& data,
                                                         bool stopAtFirstDefect) {
    struct Found {
        size_t lineStart;  // offset of the entry line in the comment-free text
        std::string reason;
    };
    const std::string text = deleteComents(data);
    std::vector<Found> found;
    for (std::string_view line : EntryLines(text)) {
        if (auto reason = parcePair(table, line)) {
            found.push_back({static_cast<size_t>(line.data() - text.data()), std::move(*reason)});
            if (stopAtFirstDefect) break;
        }
    }
    if (found.empty()) return {};

    // Defects are rare: only now redo the block comment pass keeping track of
    // where each character came from. The line comment pass removes no
    // newline, so counting newlines in its output gives the file's lines.
    const std::string withoutLineComments = CutSpans(data, kLineCommentStart, kLineCommentEnd, nullptr);
    std::vector<size_t> origins;
    CutSpans(withoutLineComments, kBlockCommentStart, kBlockCommentEnd, &origins);
    std::vector<LocalizationDefect> defects;
    size_t cursor = 0;
    int line = 1;
    for (const Found& defect : found) {
        const size_t target = origins[defect.lineStart];
        for (; cursor < target; ++cursor)
            if (withoutLineComments[cursor] == '\n') ++line;
        defects.push_back({line, defect.reason});
    }
    return defects;
}

}  // namespace sky
