/*
 * Keeps typed preferences in memory and saves them as one JSON file that is replaced as a whole.
 * Setters change live; committed and committedText mirror the file as last loaded or committed.
 * Load accepts a file completely or not at all and moves a malformed one aside. Commit serialises
 * live, writes a temporary file, renames it over the store and flushes the directory, putting the
 * old bytes back if that flush fails. notReadBecause and blockedBy keep a commit from overwriting
 * a file whose contents were not understood. PlayerPrefs forwards to whichever store SetStore was
 * given.
 */
#include "platform/prefs.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/utf8_check.h"

namespace sky {
namespace {

using StoreJson = nlohmann::json;  // sorted keys: the same store always gives the same bytes

// Parse accepts this number alone, so raising it makes files written before count as unreadable
// unless Parse learns to read them.
constexpr int kFormat = 1;
// A bound on the search for a free kept-aside name, so a file system that
// claims every name exists cannot hold the game in a loop.
constexpr int kMaxAsideNumber = 100000;
// What a store file may be. A store of the format is three levels deep; the
// size bound is the file system's read bound, so a larger file is never
// held in memory whole.
constexpr JsonLimits kStoreLimits{PrefsFileSystem::kReadLimitBytes, 16};
// Parser messages quote the token they stopped at, which may be the whole file.
constexpr std::size_t kMaxProblemChars = 200;

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Gives ": message" or nothing, ready to be appended to a sentence.
std::string Reason(const std::error_code& ec) { return ec ? ": " + ec.message() : std::string(); }

// The system's words for a failure, or `otherwise` when it gave none (a
// write that stopped short).
std::string SystemReason(const std::error_code& ec, const std::string& otherwise) {
    return ec ? ec.message() : otherwise;
}

// The position of a character is its six-bit value; encoder and decoder both use this table.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Turns three bytes into 24 bits and those into four six-bit digits: "Man" is 0x4D616E, digits 19,
// 22, 5 and 46, so "TWFu".
std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need two groups, so 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts through uint8_t matter where char is signed: 0xFF would otherwise widen to all
        // ones and spoil the neighbouring bytes.
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
    // "TQ==" and "Ma" becomes "TWE=".
    if (rest > 0) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Only the canonical text EncodeBase64 writes is accepted: anything else was
// not written by a store and the file is not trusted.
std::optional<std::string> DecodeBase64(std::string_view text) {
    // Text always comes in groups of four. Empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::array<int, 256> digit;
    // -1 marks bytes outside the alphabet. The equals sign is one of them, so it is refused
    // wherever it does not count as padding.
    digit.fill(-1);
    for (int i = 0; i < 64; ++i) digit[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        // Padding is recognised in the last group only: "TQ==" has 2, "TWE=" has 1. In "TQ=A" it
        // is 0, and the equals sign then fails as a digit.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            // Padded places count as zero bits, so the group still fills 24 bits; the bytes they
            // stand for are left out below.
            const int d = k >= 4 - padding ? 0 : digit[static_cast<unsigned char>(text[i + k])];
            if (d < 0) return std::nullopt;
            n = (n << 6) | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>((n >> 16) & 0xFF);
        if (padding < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(n & 0xFF);
    }
    // "TR==" also decodes to "M", because the low bits of R are discarded, but encoding "M" gives
    // "TQ==", so that text is refused.
    if (EncodeBase64(out) != text) return std::nullopt;  // stray bits or padding in the wrong place
    return out;
}

StoreJson FloatToJson(float value) {
    // JSON has no numbers for NaN and the infinities, so they are stored as strings that
    // FloatFromJson knows. The sign and payload of a NaN are not kept.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // A plain cast to double would put 0.1f into the file as 0.10000000149011612.
    const double shortest = json_detail::ShortestFloat(value);
    // The shortest text goes through a double on the way back; should that
    // round differently, the float's exact value (always a double) is kept.
    if (static_cast<float>(shortest) == value) return shortest;
    return static_cast<double>(value);
}

std::optional<float> FloatFromJson(const StoreJson& j) {
    if (j.is_string()) {
        const auto& text = j.get_ref<const std::string&>();
        if (text == "nan") return std::numeric_limits<float>::quiet_NaN();
        if (text == "inf") return std::numeric_limits<float>::infinity();
        if (text == "-inf") return -std::numeric_limits<float>::infinity();
        return std::nullopt;
    }
    // Whole numbers are accepted as well, so a hand-written 3 reads as 3.0f.
    if (!j.is_number()) return std::nullopt;
    const double d = j.get<double>();
    // Everything below FLT_MAX plus half its step rounds to a float; beyond,
    // the conversion would be undefined.
    static const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    // The limit is 2^128 - 2^103, halfway between FLT_MAX and the next step. It is refused itself,
    // because a tie rounds to even and so up to 2^128, which no float holds.
    if (!std::isfinite(d) || std::fabs(d) >= limit) return std::nullopt;
    return static_cast<float>(d);
}

std::optional<int> IntFromJson(const StoreJson& j) {
    // Has to come before the signed test, which is true for unsigned values too:
    // 18446744073709551615 read as int64 would turn into -1 and pass the range check.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    // Negative numbers arrive here, down to -2147483648. A number with a fraction part, even 1.0,
    // is a float to the parser and is refused.
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(v);
    }
    return std::nullopt;
}

// Writes each value as an object with one member named after its type, as in "volume": {"float":
// 0.5}. The type has to be in the file, since a bare 1 could be an int or a float.
std::string Serialize(const PrefsStore::Values& values) {
    StoreJson entries = StoreJson::object();
    for (const auto& [key, value] : values) {
        StoreJson entry = StoreJson::object();
        if (const int* i = std::get_if<int>(&value)) {
            entry["int"] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            entry["float"] = FloatToJson(*f);
        } else {
            const auto& s = std::get<std::string>(value);
            // The JSON library throws on strings that are not UTF-8, so such bytes go out as
            // base64 under a member name of their own.
            if (IsValidUtf8(s)) entry["string"] = s;
            else entry["bytes"] = EncodeBase64(s);
        }
        entries[key] = std::move(entry);
    }
    StoreJson root = StoreJson::object();
    root["format"] = kFormat;
    root["values"] = std::move(entries);
    return root.dump(1) + "\n";
}

// The values of a store file, or false with what is wrong with it.
bool Parse(const std::string& text, PrefsStore::Values& values, std::string& problem) {
    // Measured before it is parsed: the checks below (and their messages)
    // walk the value recursively.
    if (std::string beyond = JsonLimitProblem(text, kStoreLimits); !beyond.empty()) {
        // On failure values may already hold some entries, so a caller must discard it whenever
        // the result is false.
        problem = "the file is " + beyond;
        return false;
    }
    StoreJson root;
    try {
        root = StoreJson::parse(text);
    } catch (const StoreJson::exception& e) {
        problem = text.empty() ? "the file is empty" : std::string("not JSON: ") + e.what();
        if (problem.size() > kMaxProblemChars) problem = problem.substr(0, kMaxProblemChars) + "...";
        return false;
    }
    if (!root.is_object()) {
        problem = "the top level is not an object";
        return false;
    }
    auto format = root.find("format");
    // The number has to be an integer; 1.0 is refused just like a missing member.
    if (format == root.end() || !format->is_number_integer()) {
        problem = "no \"format\" number";
        return false;
    }
    if (*format != kFormat) {
        problem = "format " + format->dump() + ", this build reads format " + std::to_string(kFormat);
        return false;
    }
    auto entries = root.find("values");
    if (entries == root.end() || !entries->is_object()) {
        problem = "no \"values\" object";
        return false;
    }
    for (const auto& [key, entry] : entries->items()) {
        const std::string where = "value \"" + key + "\"";
        // One bad entry rejects the whole file. Skipping it would load the rest, and the next
        // commit would then erase the skipped value for good.
        if (!entry.is_object() || entry.size() != 1) {
            problem = where + " is not an object with exactly one typed member";
            return false;
        }
        const auto member = entry.begin();
        const std::string& type = member.key();
        const StoreJson& held = member.value();
        if (type == "int") {
            auto v = IntFromJson(held);
            if (!v) {
                problem = where + ": \"int\" holds " + held.dump().substr(0, 40) + ", not a 32-bit integer";
                return false;
            }
            values.emplace(key, *v);
        } else if (type == "float") {
            auto v = FloatFromJson(held);
            if (!v) {
                problem = where + ": \"float\" holds " + held.dump().substr(0, 40) + ", not a float";
                return false;
            }
            values.emplace(key, *v);
        } else if (type == "string") {
            if (!held.is_string()) {
                problem = where + ": \"string\" holds " + held.dump().substr(0, 40) + ", not a string";
                return false;
            }
            values.emplace(key, held.get<std::string>());
        } else if (type == "bytes") {
            // Stays empty both when the member is not a string and when the text does not decode,
            // so one message covers the two cases.
            std::optional<std::string> bytes;
            if (held.is_string()) bytes = DecodeBase64(held.get_ref<const std::string&>());
            if (!bytes) {
                problem = where + ": \"bytes\" is not base64 text";
                return false;
            }
            values.emplace(key, std::move(*bytes));
        } else {
            problem = where + " has the unknown type \"" + type + "\"";
            return false;
        }
    }
    return true;
}

// Floats compare by their bits: a NaN stored and committed is not a change.
bool SameValue(const PrefsStore::Value& a, const PrefsStore::Value& b) {
    // A change of type is a change of value: int 1 and float 1.0 differ.
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        // Comparing bits also tells 0.0 from -0.0, which the equality operator would treat as the
        // same.
        const float fb = std::get<float>(b);
        return std::memcmp(fa, &fb, sizeof(float)) == 0;
    }
    return a == b;
}

// Gives null both for a missing key and for one that holds another type, so reading a float with
// GetInt yields the default, without conversion. The pointer is good only until the map entry is
// changed or erased.
template <class T>
const T* Find(const PrefsStore::Values& values, std::string_view key) {
    auto it = values.find(key);
    if (it == values.end()) return nullptr;
    return std::get_if<T>(&it->second);
}

template <class T>
std::optional<T> FindCopy(const PrefsStore::Values& values, std::string_view key) {
    if (const T* v = Find<T>(values, key)) return *v;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- store

PrefsStore::PrefsStore(std::filesystem::path file, std::shared_ptr<PrefsFileSystem> fs)
    : file(std::move(file)), fs(fs ? std::move(fs) : RealPrefsFileSystem()) {}

// The suffix is added to the full file name, so the temporary file sits in the same directory and
// the rename need not cross file systems.
std::filesystem::path PrefsStore::TemporaryFile() const {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    return tmp;
}

// Starts over from the file: uncommitted changes and any earlier block on commits are dropped
// first. Whatever the outcome, the store is usable afterwards, empty unless the file was loaded.
// The outcome also decides whether a later Commit may write.
PrefsLoadReport PrefsStore::Load() {
    PrefsLoadReport report;
    live.clear();
    committed.clear();
    committedText.reset();
    blockedBy.reset();
    notReadBecause.reset();
    SetStatus(false, false, "", "");  // a new start: no commit has been tried on what this load finds

    // A temporary file is only ever complete once it has been renamed away;
    // one still here is an interrupted commit that never returned true.
    const std::filesystem::path tmp = TemporaryFile();
    if (fs->Exists(tmp)) {
        std::error_code ec;
        // Failing to remove it does not stop the load, since Replace opens the same path for
        // writing again.
        if (fs->Remove(tmp, ec)) {
            report.staleTemporaryRemoved = true;
            Debug::Diagnostic(LogLevel::Info, "removed " + Quoted(tmp) + ", left by a commit that did not finish");
        } else if (ec != std::errc::no_such_file_or_directory) {
            Debug::Diagnostic(LogLevel::Warning, "cannot remove the unfinished " + Quoted(tmp) + Reason(ec));
        }
    }

    std::error_code ec;
    std::optional<std::string> text = fs->ReadFile(file, ec);
    if (!text) {
        // A path through a file holds no store file either.
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
            report.outcome = PrefsLoadOutcome::NoFile;
            return report;
        }
        // Its bytes were never seen, so nothing says they are not the
        // player's progress: moving the file aside would hide it behind an
        // empty store, and a commit over it would lose it.
        notReadBecause = SystemReason(ec, "the file could not be read");
        report.outcome = PrefsLoadOutcome::NotRead;
        report.problem = "it cannot be read: " + *notReadBecause;
        Debug::Diagnostic(LogLevel::Error, "preference file " + Quoted(file) + " cannot be read (" + *notReadBecause +
                                               "); it is left as it is, the game runs with an empty store and no "
                                               "commit will replace the file");
        // Read-only but not failed: no commit has been tried, yet one would be refused until
        // another Load succeeds in reading or finds no file.
        SetStatus(false, true, *notReadBecause, "");
        return report;
    }
    Values values;
    std::string problem;
    // Parse fills a local map, so a file that is refused halfway leaves live and committed empty.
    if (!Parse(*text, values, problem)) {
        MoveAside(problem, &report);
        return report;
    }
    live = values;
    committed = std::move(values);
    // The exact bytes are kept, not a new serialisation, so that Restore can put back the very
    // same file.
    committedText = std::move(*text);
    report.outcome = PrefsLoadOutcome::Loaded;
    return report;
}

// Renames the malformed file to the first free ".unreadable-N" name. The problem is taken by value
// on purpose: Commit passes the contents of blockedBy, which is reset below before the text is
// used in the message. The report is null when Commit calls.
bool PrefsStore::MoveAside(std::string problem, PrefsLoadReport* report) {
    if (report) report->problem = problem;
    std::filesystem::path aside;
    bool free = false;
    // Numbers are tried upwards so that files kept earlier survive: if ".unreadable-1" exists,
    // ".unreadable-2" is used. The loop ends with aside holding the free name.
    for (int n = 1; n <= kMaxAsideNumber && !free; ++n) {
        aside = file;
        aside += ".unreadable-" + std::to_string(n);
        free = !fs->Exists(aside);
    }
    std::error_code ec;
    if (free && fs->Rename(file, aside, ec)) {
        std::error_code ignored;
        fs->FlushDirectory(file.parent_path(), ignored);  // best effort: the bytes are safe either way
        // The path is free now, so commits may write again, and with no committedText a Restore
        // removes the file instead of rewriting it.
        blockedBy.reset();
        committedText.reset();
        Debug::Diagnostic(LogLevel::Error, "preference file " + Quoted(file) + " cannot be read as a store (" +
                                               problem + "); kept as " + Quoted(aside) +
                                               ", starting with an empty store");
        if (report) {
            report->outcome = PrefsLoadOutcome::KeptAside;
            report->keptAsidePath = aside;
        }
        return true;
    }
    // Remembered so that each Commit tries the move again before it writes anything.
    blockedBy = problem;
    const std::string why = free ? "cannot be renamed to " + Quoted(aside) + Reason(ec) : "no free kept-aside name";
    Debug::Diagnostic(LogLevel::Error, "preference file " + Quoted(file) + " cannot be read as a store (" + problem +
                                           ") and " + why + "; it stays in place and no commit will replace it");
    if (report) report->outcome = PrefsLoadOutcome::KeptInPlace;
    return false;
}

bool PrefsStore::HasKey(std::string_view key) const { return live.find(key) != live.end(); }

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    if (const auto* v = Find<std::string>(live, key)) return *v;
    return std::string(defaultValue);
}

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
    if (const auto* v = Find<int>(live, key)) return *v;
    return defaultValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
    if (const auto* v = Find<float>(live, key)) return *v;
    return defaultValue;
}

// Inserts or overwrites in memory only; the file changes at the next Commit. An existing key may
// change its type.
bool PrefsStore::Set(std::string_view key, Value value) {
    // A key is a JSON member name in the file: one that is not UTF-8 could
    // never be written, and every later commit would fail.
    if (!IsValidUtf8(key)) {
        Debug::Diagnostic(LogLevel::Error, "preference key is not valid UTF-8; the value is not stored");
        return false;
    }
    auto it = live.find(key);
    if (it == live.end()) live.emplace(std::string(key), std::move(value));
    else it->second = std::move(value);
    return true;
}

// The three typed setters drop the result of Set, so a refused key shows up in the log only.
void PrefsStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
void PrefsStore::SetInt(std::string_view key, int value) { Set(key, value); }
void PrefsStore::SetFloat(std::string_view key, float value) { Set(key, value); }

void PrefsStore::DeleteKey(std::string_view key) {
    auto it = live.find(key);
    if (it != live.end()) live.erase(it);
}

// The file keeps its values until a Commit writes the empty store.
void PrefsStore::DeleteAll() { live.clear(); }

// Compares contents rather than keeping a flag, so a value set and then set back is no change. The
// parallel walk needs equal sizes, checked first, and the same key order in both maps.
bool PrefsStore::HasUncommittedChanges() const {
    if (live.size() != committed.size()) return true;
    for (auto a = live.begin(), b = committed.begin(); a != live.end(); ++a, ++b)
        if (a->first != b->first || !SameValue(a->second, b->second)) return true;
    return false;
}

// Reads what the last successful load or commit left in the file, whatever has been set since.
std::optional<std::string> PrefsStore::CommittedString(std::string_view key) const {
    return FindCopy<std::string>(committed, key);
}
std::optional<int> PrefsStore::CommittedInt(std::string_view key) const { return FindCopy<int>(committed, key); }
std::optional<float> PrefsStore::CommittedFloat(std::string_view key) const { return FindCopy<float>(committed, key); }

// Writes live to disk and returns true once both the file and its directory entry have been
// flushed. It writes even when nothing has changed. On failure live is untouched, so the next call
// tries the same changes again.
bool PrefsStore::Commit() {
    auto fail = [&](const std::string& failure, const std::string& reason) {
        Debug::Diagnostic(LogLevel::Error, "commit of " + Quoted(file) + " failed: " + failure +
                                               "; the file is as it was and the changes are kept for the next commit");
        SetStatus(true, notReadBecause.has_value(), reason, failure);
        return false;
    };
    // A file that could not be read may still hold good values, so this refusal lasts until
    // another Load.
    if (notReadBecause)
        return fail("the store file could not be read (" + *notReadBecause + ") and is not replaced", *notReadBecause);
    // The move may work now if its cause has gone, for example a directory that was
    // write-protected; then the commit goes on.
    if (blockedBy && !MoveAside(*blockedBy, nullptr))
        return fail("an unreadable store file is in the way", "an unreadable store file is in the way");

    std::string text;
    try {
        // Nothing on disk has been touched so far, so an exception here costs nothing.
        text = Serialize(live);
    } catch (const StoreJson::exception& e) {
        return fail(std::string("the values cannot be written as JSON: ") + e.what(), "the values cannot be written");
    }
    // A load would keep a larger file aside: it must never be written.
    if (text.size() > kStoreLimits.maxBytes)
        return fail("the store would take " + std::to_string(text.size()) + " bytes, more than the " +
                        std::to_string(kStoreLimits.maxBytes) + " a load reads",
                    "the saved progress is too large");
    std::string failure;
    std::error_code cause;
    if (!Replace(text, failure, cause))
        return fail(failure, SystemReason(cause, "the file could not be written in full"));

    std::error_code ec;
    if (!fs->FlushDirectory(file.parent_path(), ec)) {
        // The rename happened but may not survive a power loss. The old bytes
        // go back so that a false result always means "the file is as it was".
        failure = "flushing the directory of " + Quoted(file) + " to disk failed" + Reason(ec);
        std::string restoreFailure;
        // With the old bytes back, committed still describes the file and the ordinary failure
        // report is true.
        if (Restore(restoreFailure)) return fail(failure, SystemReason(ec, failure));
        // The new store stays in the file, so the mirrors follow it although the result is false;
        // HasUncommittedChanges then says no.
        committed = live;
        committedText = std::move(text);
        Debug::Diagnostic(LogLevel::Error, "commit of " + Quoted(file) + " failed: " + failure +
                                               ", and putting the old file back failed too (" + restoreFailure +
                                               "); the file holds the new store, which may not survive a power loss");
        SetStatus(true, false, SystemReason(ec, failure), failure);
        return false;
    }
    // Updated only after the directory flush: until then Restore still needs the old
    // committedText.
    committed = live;
    committedText = std::move(text);
    SetStatus(false, false, "", "");
    return true;
}

// The version goes up only when something differs, so a reader can compare versions to notice
// news, and repeated identical failures count once.
void PrefsStore::SetStatus(bool failed, bool readOnly, std::string reason, std::string detail) {
    if (status.failed == failed && status.readOnly == readOnly && status.reason == reason && status.detail == detail)
        return;
    status.failed = failed;
    status.readOnly = readOnly;
    status.reason = std::move(reason);
    status.detail = std::move(detail);
    ++status.version;
}

// Puts text in place of the store file through a temporary one: create the directory, open, write,
// flush, close, rename. The store itself is touched by the rename alone, so a failure before it
// leaves the old file whole. failure receives the full message and cause the system's error code,
// which may be empty.
bool PrefsStore::Replace(const std::string& text, std::string& failure, std::error_code& cause) {
    const std::filesystem::path tmp = TemporaryFile();
    const std::filesystem::path dir = file.parent_path();
    auto removeTemporary = [&] {
        std::error_code ignored;
        fs->Remove(tmp, ignored);
    };
    std::error_code& ec = cause;
    ec.clear();
    // A bare file name has no parent directory, so there is nothing to create.
    if (!dir.empty() && !fs->CreateDirectories(dir, ec)) {
        failure = "cannot create the directory " + Quoted(dir) + Reason(ec);
        return false;
    }
    const PrefsFileSystem::FileHandle handle = fs->OpenForWrite(tmp, ec);
    if (handle == PrefsFileSystem::kNoFile) {
        failure = "cannot open " + Quoted(tmp) + " for writing" + Reason(ec);
        removeTemporary();
        return false;
    }
    const std::size_t written = fs->Write(handle, text, ec);
    // A short write is a failure even if the system gives no error; cause is then empty and Commit
    // supplies its own words.
    if (written != text.size()) {
        failure = "writing " + Quoted(tmp) + " stopped after " + std::to_string(written) + " of " +
                  std::to_string(text.size()) + " bytes" + Reason(ec);
        // Cleanup uses a separate error code, so that cause keeps the error that started it.
        std::error_code ignored;
        fs->Close(handle, ignored);
        removeTemporary();
        return false;
    }
    // Must come before the rename: otherwise a power loss could leave the store's name on a file
    // whose bytes never reached the disk.
    if (!fs->FlushFile(handle, ec)) {
        failure = "flushing " + Quoted(tmp) + " to disk failed" + Reason(ec);
        std::error_code ignored;
        fs->Close(handle, ignored);
        removeTemporary();
        return false;
    }
    // Some file systems report a failed write only on closing, so the rename waits for this result
    // too.
    if (!fs->Close(handle, ec)) {
        failure = "closing " + Quoted(tmp) + " failed" + Reason(ec);
        removeTemporary();
        return false;
    }
    if (!fs->Rename(tmp, file, ec)) {
        failure = "renaming " + Quoted(tmp) + " over " + Quoted(file) + " failed" + Reason(ec);
        removeTemporary();
        return false;
    }
    return true;
}

// Undoes a rename whose directory flush failed. With committedText the old bytes are written
// through Replace; without it there was no store file, so the new one is removed, and finding it
// already missing is fine.
bool PrefsStore::Restore(std::string& failure) {
    std::error_code ignored;
    if (committedText) {
        std::error_code cause;
        if (!Replace(*committedText, failure, cause)) return false;
    } else {
        std::error_code ec;
        if (!fs->Remove(file, ec) && ec != std::errc::no_such_file_or_directory) {
            failure = "cannot remove " + Quoted(file) + Reason(ec);
            return false;
        }
    }
    fs->FlushDirectory(file.parent_path(), ignored);  // it just failed; nothing more can be done here
    return true;
}

// ---------------------------------------------------------------- facade

namespace {

// The store is borrowed, so its owner has to call SetStore with another store or null before
// destroying it.
struct FacadeState {
    PrefsStore* store = nullptr;
    bool warned = false;
};

FacadeState& Facade() {
    static FacadeState state;
    return state;
}

// Every PlayerPrefs call except SetStore and Store comes through here, so a missing store is
// reported once rather than at each access.
PrefsStore* CurrentStore() {
    auto& state = Facade();
    if (!state.store && !state.warned) {
        state.warned = true;
        Debug::Diagnostic(LogLevel::Warning,
                          "PlayerPrefs used with no preference store set: reads give the default, writes are dropped");
    }
    return state.store;
}

}  // namespace

void PlayerPrefs::SetStore(PrefsStore* store) {
    auto& state = Facade();
    state.store = store;
    state.warned = false;  // each spell without a store is said once
}

// Looks without warning, so code can ask whether a store is set.
PrefsStore* PlayerPrefs::Store() { return Facade().store; }

bool PlayerPrefs::HasKey(std::string_view key) {
    PrefsStore* store = CurrentStore();
    return store && store->HasKey(key);
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    PrefsStore* store = CurrentStore();
    return store ? store->GetString(key, defaultValue) : std::string(defaultValue);
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    PrefsStore* store = CurrentStore();
    return store ? store->GetInt(key, defaultValue) : defaultValue;
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    PrefsStore* store = CurrentStore();
    return store ? store->GetFloat(key, defaultValue) : defaultValue;
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    if (PrefsStore* store = CurrentStore()) store->SetString(key, value);
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    if (PrefsStore* store = CurrentStore()) store->SetInt(key, value);
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    if (PrefsStore* store = CurrentStore()) store->SetFloat(key, value);
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    if (PrefsStore* store = CurrentStore()) store->DeleteKey(key);
}

void PlayerPrefs::DeleteAll() {
    if (PrefsStore* store = CurrentStore()) store->DeleteAll();
}

// False means either that no store is set or that the commit failed; the store's status tells more
// about the second case.
bool PlayerPrefs::Save() {
    PrefsStore* store = CurrentStore();
    return store && store->Commit();
}

}  // namespace sky
