/*
 * Exercises a store of typed values kept in one JSON file: what survives a commit and a load, what
 * a load does with a damaged or unreadable file, and what a commit leaves behind when one of its
 * steps fails. Tests commit through one PrefsStore and then load the same file with a second one,
 * so the check sees what reached the disk and not what the first holds in memory. Disk failures
 * come from a file system object shared with the store, which a test can switch between calls. A
 * LogCapture has to exist before the call whose messages it should collect. The last tests go
 * through PlayerPrefs, which works on one global store pointer that a guard sets and clears.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "tests/common/temp_dir.h"

namespace sky {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Equality for a round trip. The == operator would fail here twice over: it calls a NaN different
// from itself and -0 equal to 0. Two NaNs count as the same whatever their bits; everything else
// is compared bit by bit.
bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof(float)) == 0;  // tells -0 from 0
}

// Encodes one code point in one to four bytes: the first byte tells the length, each further one
// carries six bits. Nothing is checked, so the caller has to keep surrogates and values above
// 0x10FFFF out.
void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // U+0416 gives 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // U+2708 gives E2 9C 88: the top four bits are 2, the middle six 0x1C, the low six 0x08.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // U+1F3AF gives F0 9F 8E AF; its top three bits are zero, so the lead byte stays at F0.
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Text that is hard on an encoder: control characters, quotes and
// backslashes, characters of every UTF-8 length, and (when `rawBytes`) bytes
// that are no UTF-8 at all, such as stray continuation bytes and cut sequences.
std::string AwkwardText(std::mt19937& rng, bool rawBytes) {
    std::string out;
    // Zero pieces is allowed, so some results are empty strings.
    const int pieces = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < pieces; ++i) {
        // Without rawBytes the draw stops at 4 and the default branch is out of reach, which keeps
        // the text valid UTF-8.
        switch (std::uniform_int_distribution<int>(0, rawBytes ? 5 : 4)(rng)) {
            // Starts at 1, so no NUL comes from here; a value with a NUL inside has its own entry
            // in AwkwardValues.
            case 0: out += static_cast<char>(std::uniform_int_distribution<int>(1, 127)(rng)); break;
            case 1: out += "\"\\\n\r\t/"; break;
            // This range ends at D7FF and the next begins at E000, leaving out the surrogates
            // between them, which have no valid UTF-8 form.
            case 2: AppendUtf8(out, std::uniform_int_distribution<std::uint32_t>(0x80, 0xD7FF)(rng)); break;
            case 3: AppendUtf8(out, std::uniform_int_distribution<std::uint32_t>(0xE000, 0xFFFF)(rng)); break;
            case 4: AppendUtf8(out, std::uniform_int_distribution<std::uint32_t>(0x10000, 0x10FFFF)(rng)); break;
            // One byte with the high bit set, put in without regard to its neighbours, so it may
            // be a stray continuation or a lead byte with nothing after it.
            default: out += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng)); break;
        }
    }
    return out;
}

// The 255 byte values from 1 to 255 in order. The counter is an int because an unsigned char would
// wrap from 255 to 0 and the loop would not end.
std::string AllBytesButNul() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Keys have to be unique across all three lists, not just within one: the store keeps one value of
// one type per key, so a second write under a key would replace the first and fail its check.
struct ValueTable {
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, int>> ints;
    std::vector<std::pair<std::string, float>> floats;
};

ValueTable AwkwardValues() {
    ValueTable values;
    std::string large;
    // Grows until it holds at least 61,440 bytes, with quotes, line breaks and non-ASCII letters
    // in every line, so escaping is tested on a long value too.
    for (int i = 0; large.size() < 60 * 1024; ++i)
        large += "{\"line\":" + std::to_string(i) + ",\"text\":\"Полёт 飛行 ✈\\n\"}\n";
    // The values range from plain to malformed UTF-8, because a string value may hold any bytes.
    // The one with an embedded NUL passes its length, 6 + 1 + 5 = 12; without it the string would
    // end at the NUL.
    values.strings = {
        {"empty", ""},
        {"gameData", R"({"money":100,"gold":10,"myBoxes":[0,1,2],"name":"Ас \"Сокол\""})"},
        {"quotes and escapes", "\"\\\"\\\\u0041\\n\" '\n\r\t\b\f"},
        {"every language",
         "Загрузка · 読み込み中 · 加载中 · Carregando · ¡Cargando! · 🛩️🎯"},
        {"control characters", "\x01\x02\x1f\x7f end"},
        {"every byte but NUL", AllBytesButNul()},
        {"cut sequence", "ok \xE2\x9C"},
        {"overlong slash", "\xC0\xAF"},
        {"surrogate half", "\xED\xA0\x80"},
        {"embedded NUL", std::string("before\0after", 12)},
        {"large", large},
        {"", "the empty key"},
        {"ключ \"с кавычками\"\n", "an awkward key"},
    };
    // A fixed seed, so a failing value comes up again on the next run.
    std::mt19937 rng(20240611);
    // Even entries are valid UTF-8, odd ones may contain raw bytes, which gives 150 of each kind.
    for (int i = 0; i < 300; ++i)
        values.strings.emplace_back("random " + std::to_string(i), AwkwardText(rng, i % 2 == 1));
    // The two limits are the last values a 32-bit int holds, so a range check in the load that is
    // off by one would show here.
    values.ints = {{"conn", 0},
                   {"RateUs", 2},
                   {"negative", -1},
                   {"lowest", std::numeric_limits<int>::min()},
                   {"highest", std::numeric_limits<int>::max()}};
    // JSON has no number for NaN or the infinities, so these need another form in the file. The
    // smallest values and the tenth show whether enough digits are written.
    values.floats = {{"zero", 0.0f},
                     {"negative zero", -0.0f},
                     {"a tenth", 0.1f},
                     {"volume", 1.2f},
                     {"largest", FLT_MAX},
                     {"most negative", -FLT_MAX},
                     {"smallest normal", FLT_MIN},
                     {"smallest", std::numeric_limits<float>::denorm_min()},
                     {"not a number", std::numeric_limits<float>::quiet_NaN()},
                     {"infinity", std::numeric_limits<float>::infinity()},
                     {"negative infinity", -std::numeric_limits<float>::infinity()}};
    for (int i = 0; i < 300; ++i) {  // any bit pattern at all must come back as itself
        const std::uint32_t bits = static_cast<std::uint32_t>(rng());
        float f;
        // Copies the bits as they are; a cast would convert the integer's value to a float
        // instead.
        std::memcpy(&f, &bits, sizeof(f));
        // The key is made from the bits, so if the generator repeats a number, the repeated key
        // carries the same value and the check still holds.
        values.floats.emplace_back("float bits " + std::to_string(bits), f);
    }
    return values;
}

// ---------------------------------------------------------------- values

TEST(PrefsStore, ReadsEveryValueBackByteForByteInANewStore) {
    TempDir folder;
    const auto file = folder / "prefs.json";
    const ValueTable values = AwkwardValues();
    {
        // The block ends this store before the next one opens the file, so the values can come
        // back by way of the disk only.
        PrefsStore store(file);
        EXPECT_EQ(store.Load().outcome, PrefsLoadOutcome::NoFile);
        for (const auto& [key, value] : values.strings) store.SetString(key, value);
        for (const auto& [key, value] : values.ints) store.SetInt(key, value);
        for (const auto& [key, value] : values.floats) store.SetFloat(key, value);
        ASSERT_TRUE(store.Commit());
        EXPECT_FALSE(store.HasUncommittedChanges()) << "a NaN that was committed is no change";
    }
    PrefsStore reloaded(file);
    LogCapture capture;
    const PrefsLoadReport report = reloaded.Load();
    ASSERT_EQ(report.outcome, PrefsLoadOutcome::Loaded) << report.problem;
    // Loading a good file logs nothing, however odd its values.
    EXPECT_TRUE(capture.Lines().empty());
    for (const auto& [key, value] : values.strings) {
        // The default is not among the table's values, so a lost key cannot pass as a match.
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole value, which may be
        // 60 KB or not even text; the key is printed instead.
        EXPECT_TRUE(reloaded.GetString(key, "<missing>") == value) << "key \"" << key << "\"";
        EXPECT_TRUE(reloaded.CommittedString(key) == value) << "key \"" << key << "\"";
    }
    for (const auto& [key, value] : values.ints) {
        EXPECT_EQ(reloaded.GetInt(key, 12345), value) << key;
        EXPECT_EQ(reloaded.CommittedInt(key), value) << key;
    }
    for (const auto& [key, value] : values.floats) {
        EXPECT_TRUE(SameFloat(reloaded.GetFloat(key, 12345.0f), value)) << key << ": " << reloaded.GetFloat(key, 0.0f);
        // The optional is tested before it is dereferenced, as reading an empty one is undefined.
        EXPECT_TRUE(reloaded.CommittedFloat(key) && SameFloat(*reloaded.CommittedFloat(key), value)) << key;
    }
    EXPECT_FALSE(reloaded.HasUncommittedChanges());
}

// Takes one key through int, string and float. A key has one value of one type at a time, and a
// getter for another type answers as if the key were missing.
TEST(PrefsStore, GivesTheDefaultForAMissingKeyOrAValueOfAnotherType) {
    TempDir folder;
    PrefsStore store(folder / "prefs.json");
    store.Load();
    EXPECT_FALSE(store.HasKey("k"));
    EXPECT_EQ(store.GetString("k", "fallback"), "fallback");
    EXPECT_EQ(store.GetInt("k", 7), 7);
    EXPECT_EQ(store.GetFloat("k", 2.5f), 2.5f);

    store.SetInt("k", 5);
    EXPECT_TRUE(store.HasKey("k"));
    EXPECT_EQ(store.GetInt("k", 0), 5);
    EXPECT_EQ(store.GetString("k", "fallback"), "fallback") << "no conversion between types";
    EXPECT_EQ(store.GetFloat("k", 2.5f), 2.5f);

    store.SetString("k", "five");  // replaces value and type
    EXPECT_EQ(store.GetInt("k", -1), -1);
    EXPECT_EQ(store.GetString("k", "fallback"), "five");

    store.SetFloat("k", 0.5f);
    ASSERT_TRUE(store.Commit());
    // The type has to survive the file as well: after the reload the float is found as a float,
    // and the string and int views of the key stay empty.
    PrefsStore reloaded(folder / "prefs.json");
    reloaded.Load();
    EXPECT_EQ(reloaded.GetFloat("k", 0.0f), 0.5f);
    EXPECT_EQ(reloaded.GetString("k", "fallback"), "fallback");
    EXPECT_EQ(reloaded.CommittedInt("k"), std::nullopt);
    EXPECT_EQ(reloaded.CommittedString("k"), std::nullopt);

    // The delete changes the working values at once, while the committed view goes on showing 0.5
    // until the next commit.
    reloaded.DeleteKey("k");
    EXPECT_FALSE(reloaded.HasKey("k"));
    EXPECT_EQ(reloaded.GetFloat("k", 9.0f), 9.0f);
    EXPECT_EQ(reloaded.CommittedFloat("k"), 0.5f) << "a delete is a change like any other until committed";
    ASSERT_TRUE(reloaded.Commit());
    PrefsStore third(folder / "prefs.json");
    // Loaded, not NoFile: a store whose last key was deleted still commits a file, one without
    // values.
    EXPECT_EQ(third.Load().outcome, PrefsLoadOutcome::Loaded);
    EXPECT_FALSE(third.HasKey("k"));
}

// Values may hold any bytes, keys may not: a key that is not UTF-8 is refused when it is set, so
// it cannot spoil a later commit.
TEST(PrefsStore, RefusesAKeyThatIsNotUtf8AndKeepsCommitting) {
    TempDir folder;
    PrefsStore store(folder / "prefs.json");
    store.Load();
    LogCapture capture;
    // FF occurs nowhere in UTF-8; the C3 of the next key opens a two-byte sequence whose second
    // byte is missing.
    store.SetString("bad \xFF key", "value");
    store.SetInt("\xC3", 1);
    EXPECT_FALSE(store.HasKey("bad \xFF key"));
    EXPECT_FALSE(store.HasKey("\xC3"));
    // One message for each refused write; the HasKey calls with the same keys add none.
    EXPECT_EQ(capture.Lines().size(), 2u);
    store.SetInt("conn", 1);
    EXPECT_TRUE(store.Commit());
}

// ---------------------------------------------------------------- committed view

TEST(PrefsStore, KeepsUncommittedWritesOutOfTheFileAndTheCommittedView) {
    TempDir folder;
    const auto file = folder / "prefs.json";
    PrefsStore store(file);
    store.Load();
    // A store is at once the working values, which setters change and getters read, and the
    // committed ones, which match the file. This test checks that the two part on a write and meet
    // on a commit.
    EXPECT_FALSE(store.HasUncommittedChanges());
    store.SetString("gameData", "v1");
    store.SetInt("conn", 1);
    EXPECT_TRUE(store.HasUncommittedChanges());
    EXPECT_EQ(store.CommittedString("gameData"), std::nullopt);
    EXPECT_EQ(store.CommittedInt("conn"), std::nullopt);
    // Setters alone do not create the file.
    EXPECT_FALSE(std::filesystem::exists(file));

    ASSERT_TRUE(store.Commit());
    EXPECT_FALSE(store.HasUncommittedChanges());
    EXPECT_EQ(store.CommittedString("gameData"), "v1");
    EXPECT_EQ(store.CommittedInt("conn"), 1);

    store.SetString("gameData", "v2");
    store.DeleteKey("conn");
    EXPECT_TRUE(store.HasUncommittedChanges());
    EXPECT_EQ(store.GetString("gameData"), "v2");
    EXPECT_EQ(store.CommittedString("gameData"), "v1");
    EXPECT_EQ(store.CommittedInt("conn"), 1);
    {
        // A second store opened while the first holds unsaved changes sees the last commit: v1,
        // and conn not yet deleted.
        PrefsStore onDisk(file);
        onDisk.Load();
        EXPECT_EQ(onDisk.GetString("gameData"), "v1");
        EXPECT_EQ(onDisk.GetInt("conn", -1), 1);
    }

    // Whether there are changes is judged by comparing values, not by a flag a setter raises: with
    // v1 and conn put back, nothing is left to commit.
    store.SetString("gameData", "v1");
    store.SetInt("conn", 1);
    EXPECT_FALSE(store.HasUncommittedChanges()) << "back to the committed values";
    EXPECT_FALSE(std::filesystem::exists(store.TemporaryFile()));
}

TEST(PrefsStore, CreatesAMissingDataDirectoryOnCommit) {
    TempDir folder;
    // Two levels of folders are missing. The load takes that as no file, and the commit has to
    // make both.
    const auto file = folder / "data" / "skyturret" / "prefs.json";
    PrefsStore store(file);
    EXPECT_EQ(store.Load().outcome, PrefsLoadOutcome::NoFile);
    store.SetInt("conn", 3);
    ASSERT_TRUE(store.Commit());
    PrefsStore reloaded(file);
    EXPECT_EQ(reloaded.Load().outcome, PrefsLoadOutcome::Loaded);
    EXPECT_EQ(reloaded.GetInt("conn"), 3);
}

// ---------------------------------------------------------------- unreadable files

std::string ValidStoreText() {
    // Serves as the sound text from which other tests make their damaged files. The store needs no
    // load before its commit, as the folder is new and empty.
    TempDir folder;
    PrefsStore store(folder / "prefs.json");
    store.SetString("gameData", R"({"money":100,"gold":10})");
    store.SetInt("conn", 1);
    store.SetFloat("volume", 0.5f);
    // Throws because a fatal gtest assertion can be used only in a function that returns void.
    if (!store.Commit()) throw std::runtime_error("cannot commit a store to cut");
    return ReadFile(folder / "prefs.json");
}

// True if one single error line names every given path; paths spread over several lines do not
// count. With an empty list any error line would do.
bool HasErrorNaming(const LogCapture& capture, const std::vector<std::filesystem::path>& files) {
    for (const auto& line : capture.Lines()) {
        if (line.level != LogLevel::Error) continue;
        bool all = true;
        for (const auto& f : files) all = all && line.text.find(f.string()) != std::string::npos;
        if (all) return true;
    }
    return false;
}

TEST(PrefsStore, KeepsAnUnreadableFileAsideUnchangedAndStartsEmpty) {
    const std::string valid = ValidStoreText();
    // The length is given because the text begins with a NUL and would otherwise be taken as
    // empty.
    const std::string binary("\x00\xFF\xFEgarbage\x80\x01{", 13);
    // The brackets balance, so this is well-formed JSON with an array where an int belongs. A
    // parser that calls itself once per level could run out of stack on it.
    const std::string deep =
        R"({"format":1,"values":{"conn":{"int":)" + std::string(100000, '[') + std::string(100000, ']') + "}}}";
    // Valid, but one byte beyond what a load reads.
    const std::string oversized = valid + std::string(PrefsFileSystem::kReadLimitBytes + 1 - valid.size(), ' ');
    // Damage of several kinds: cut or foreign bytes, a wrong outer shape, a wrong value inside a
    // sound file, and sheer size. One bad value condemns the whole file. The numbers lie just
    // outside what fits: 4294967296 is 2 to the 32nd and would shrink to 0 in 32 bits, and 1e39 is
    // above the largest float, about 3.4e38.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"cut before the last brace", valid.substr(0, valid.rfind('}'))},
        {"empty", ""},
        {"garbage bytes", binary},
        {"not JSON", "conn=1\ngameData=x\n"},
        {"a JSON array", "[1,2,3]"},
        {"no format", R"({"values":{}})"},
        {"a newer format", R"({"format":2,"values":{}})"},
        {"values not an object", R"({"format":1,"values":[]})"},
        {"a bare value", R"({"format":1,"values":{"conn":5}})"},
        {"two types for one value", R"({"format":1,"values":{"conn":{"int":5,"string":"5"}}})"},
        {"an unknown type", R"({"format":1,"values":{"conn":{"bool":true}}})"},
        {"a string as an int", R"({"format":1,"values":{"conn":{"int":"5"}}})"},
        {"a fraction as an int", R"({"format":1,"values":{"conn":{"int":1.5}}})"},
        {"an int beyond 32 bits", R"({"format":1,"values":{"conn":{"int":4294967296}}})"},
        {"a number as a string", R"({"format":1,"values":{"gameData":{"string":5}}})"},
        {"a word as a float", R"({"format":1,"values":{"volume":{"float":"loud"}}})"},
        {"a float beyond range", R"({"format":1,"values":{"volume":{"float":1e39}}})"},
        {"bytes that are not base64", R"({"format":1,"values":{"blob":{"bytes":"*not base64*"}}})"},
        {"a value nested 100,000 levels deep", deep},
        {"larger than a load reads", oversized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so the number in the kept file's name is 1 every
        // time.
        TempDir folder;
        const auto file = folder / "prefs.json";
        const auto aside = folder / "prefs.json.unreadable-1";
        WriteFile(file, c.bytes);
        PrefsStore store(file);
        LogCapture capture;
        const PrefsLoadReport report = store.Load();
        EXPECT_EQ(report.outcome, PrefsLoadOutcome::KeptAside);
        EXPECT_EQ(report.keptAsidePath, aside);
        EXPECT_FALSE(report.problem.empty());
        EXPECT_TRUE(HasErrorNaming(capture, {file, aside}));
        ASSERT_TRUE(std::filesystem::exists(aside));
        // The bytes are compared, not just the file's presence, since the kept copy is all that
        // remains of the player's data.
        EXPECT_TRUE(ReadFile(aside) == c.bytes) << "kept byte for byte";
        EXPECT_FALSE(std::filesystem::exists(file));
        // Nothing is taken over from a refused file, even where its content could be read: the
        // oversized case holds a valid conn and gameData, and still neither key exists.
        EXPECT_FALSE(store.HasKey("conn"));
        EXPECT_FALSE(store.HasKey("gameData"));
        EXPECT_EQ(store.CommittedInt("conn"), std::nullopt);
        EXPECT_FALSE(store.HasUncommittedChanges());

        // Once the bad file is out of the way, the store works as a new one, and its commit writes
        // a fresh file under the old name.
        store.SetInt("conn", 2);
        ASSERT_TRUE(store.Commit());
        EXPECT_TRUE(ReadFile(aside) == c.bytes) << "a commit leaves the kept file alone";
        PrefsStore reloaded(file);
        EXPECT_EQ(reloaded.Load().outcome, PrefsLoadOutcome::Loaded);
        EXPECT_EQ(reloaded.GetInt("conn"), 2);
    }
}

TEST(PrefsStore, KeepsEachUnreadableFileUnderTheFirstFreeNumber) {
    TempDir folder;
    const auto file = folder / "prefs.json";
    auto asideName = [&](int n) { return folder / ("prefs.json.unreadable-" + std::to_string(n)); };
    // Number 3 is taken before the first load, so the numbering has to step over a file it did not
    // make.
    WriteFile(asideName(3), "someone else's");
    const char* corruptions[] = {"first {", "second [", "third \xFF", "fourth"};
    // The first two files get 1 and 2. The third finds 1, 2 and 3 taken and gets 4, the fourth
    // gets 5.
    const int expectedNumber[] = {1, 2, 4, 5};
    for (int i = 0; i < 4; ++i) {
        WriteFile(file, corruptions[i]);
        // A new store each round, so the next number has to come from the files in the folder and
        // not from a count kept in memory.
        PrefsStore store(file);
        LogCapture capture;
        const PrefsLoadReport report = store.Load();
        EXPECT_EQ(report.outcome, PrefsLoadOutcome::KeptAside) << corruptions[i];
        EXPECT_EQ(report.keptAsidePath, asideName(expectedNumber[i]));
    }
    // Checked after the last round, so a later file moved over an earlier one would be noticed.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadFile(asideName(expectedNumber[i])), corruptions[i]);
    EXPECT_EQ(ReadFile(asideName(3)), "someone else's");
}

TEST(PrefsStore, RemovesATemporaryFileLeftByAnInterruptedCommit) {
    const std::string valid = ValidStoreText();
    for (bool storeFile : {true, false}) {
        SCOPED_TRACE(storeFile ? "beside a store file" : "alone");
        TempDir folder;
        const auto file = folder / "prefs.json";
        if (storeFile) WriteFile(file, valid);
        PrefsStore store(file);
        // The store itself gives the temporary name, so the test does not depend on how it is
        // formed. The first 20 bytes of a valid store stand for a write that was cut off.
        WriteFile(store.TemporaryFile(), valid.substr(0, 20));
        LogCapture capture;
        const PrefsLoadReport report = store.Load();
        EXPECT_TRUE(report.staleTemporaryRemoved);
        EXPECT_FALSE(std::filesystem::exists(store.TemporaryFile()));
        // The leftover does not count as a store: beside a real file that file is loaded, and
        // alone it is thrown away and the result is NoFile.
        EXPECT_EQ(report.outcome, storeFile ? PrefsLoadOutcome::Loaded : PrefsLoadOutcome::NoFile);
        EXPECT_EQ(store.GetInt("conn", -1), storeFile ? 1 : -1);
    }
}

// ---------------------------------------------------------------- failing commits

enum class Fault { None, Open, Write, ShortWrite, FlushFile, Close, Rename, FlushDirectory };

// Gives the text for the trace of a failing case. Without a default label a compiler can warn when
// a new Fault has no name here; the last return is for a value that is none of them.
const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::Open: return "open";
        case Fault::Write: return "write";
        case Fault::ShortWrite: return "short write";
        case Fault::FlushFile: return "flush";
        case Fault::Close: return "close";
        case Fault::Rename: return "rename";
        case Fault::FlushDirectory: return "directory flush";
    }
    return "?";
}

// The real file system with one operation made to fail, the way a full disk,
// a yanked card or a read-only folder would.
class FaultyFileSystem : public DiskPrefsFileSystem {
public:
    // May be changed while a store holds this object: the test and the store share it, so the next
    // operation sees the new setting.
    Fault fault = Fault::None;
    bool failRenamesAside = false;       // renames to "*.unreadable-<n>"
    std::optional<std::errc> readFault;  // reading the store file fails with this

    std::optional<std::string> ReadFile(const std::filesystem::path& file, std::error_code& ec) override {
        // Fails without touching the file, whose content stays sound; that lets a test clear the
        // fault and read it after all.
        if (readFault) {
            ec = std::make_error_code(*readFault);
            return std::nullopt;
        }
        return DiskPrefsFileSystem::ReadFile(file, ec);
    }

    FileHandle OpenForWrite(const std::filesystem::path& file, std::error_code& ec) override {
        if (fault == Fault::Open) {
            ec = std::make_error_code(std::errc::permission_denied);
            return kNoFile;
        }
        return DiskPrefsFileSystem::OpenForWrite(file, ec);
    }
    std::size_t Write(FileHandle file, std::string_view data, std::error_code& ec) override {
        if (fault == Fault::Write) {
            ec = std::make_error_code(std::errc::no_space_on_device);
            return 0;
        }
        // Half the bytes do reach the disk, and the fault itself sets no error code. The store can
        // notice it only by comparing the returned count with the size it asked for.
        if (fault == Fault::ShortWrite) return DiskPrefsFileSystem::Write(file, data.substr(0, data.size() / 2), ec);
        return DiskPrefsFileSystem::Write(file, data, ec);
    }
    bool FlushFile(FileHandle file, std::error_code& ec) override {
        if (fault == Fault::FlushFile) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        return DiskPrefsFileSystem::FlushFile(file, ec);
    }
    bool Close(FileHandle file, std::error_code& ec) override {
        // The file is really closed before the failure is reported; otherwise each faulty close
        // would leave a handle open.
        const bool closed = DiskPrefsFileSystem::Close(file, ec);
        if (fault == Fault::Close) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        return closed;
    }
    bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) override {
        // The same method moves a finished temporary file into place and an unreadable file aside,
        // so the target's name decides which of the two faults applies.
        const bool aside = to.filename().string().find(".unreadable-") != std::string::npos;
        if ((fault == Fault::Rename && !aside) || (failRenamesAside && aside)) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        return DiskPrefsFileSystem::Rename(from, to, ec);
    }
    bool FlushDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        if (fault == Fault::FlushDirectory) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        return DiskPrefsFileSystem::FlushDirectory(dir, ec);
    }
};

// Seven faults, each with and without an earlier file, make 14 rounds. Every round asks for the
// same result: the disk as it was before the commit, and the changes still waiting in memory.
TEST(PrefsStore, KeepsTheOldFileAndTheChangesWhenAnyCommitStepFails) {
    const Fault faults[] = {Fault::Open,  Fault::Write,  Fault::ShortWrite,    Fault::FlushFile,
                            Fault::Close, Fault::Rename, Fault::FlushDirectory};
    const std::string newRecord(20 * 1024, 'n');
    for (Fault fault : faults) {
        for (bool hadFile : {true, false}) {
            SCOPED_TRACE(std::string(FaultName(fault)) + (hadFile ? ", replacing a file" : ", first commit"));
            TempDir folder;
            const auto file = folder / "prefs.json";
            auto fs = std::make_shared<FaultyFileSystem>();
            PrefsStore store(file, fs);
            store.Load();
            std::string oldBytes;
            if (hadFile) {
                store.SetString("gameData", "old");
                store.SetInt("conn", 1);
                ASSERT_TRUE(store.Commit());
                oldBytes = ReadFile(file);
            }
            store.SetString("gameData", newRecord);
            store.SetInt("conn", 2);
            store.SetFloat("volume", 0.25f);

            // Set only after the first commit has gone through, so that there is a sound old file
            // to protect.
            fs->fault = fault;
            {
                LogCapture capture;
                EXPECT_FALSE(store.Commit());
                EXPECT_TRUE(HasErrorNaming(capture, {file}));
            }
            // This holds for the directory flush as well: a commit that reports failure must leave
            // the old bytes, whichever step it had reached.
            if (hadFile) EXPECT_TRUE(ReadFile(file) == oldBytes) << "the old file is byte-identical";
            else EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_FALSE(std::filesystem::exists(store.TemporaryFile()));
            EXPECT_TRUE(store.HasUncommittedChanges());
            EXPECT_EQ(store.GetInt("conn"), 2);
            // The committed view stays with the last commit that succeeded, and is empty where
            // there was none.
            EXPECT_EQ(store.CommittedInt("conn"), hadFile ? std::optional<int>(1) : std::nullopt);
            EXPECT_EQ(store.CommittedString("gameData"), hadFile ? std::optional<std::string>("old") : std::nullopt);

            fs->fault = Fault::None;
            // The retry succeeds without any value being set again, which shows that the failed
            // commit dropped nothing.
            ASSERT_TRUE(store.Commit());
            EXPECT_FALSE(store.HasUncommittedChanges());
            PrefsStore reloaded(file);
            EXPECT_EQ(reloaded.Load().outcome, PrefsLoadOutcome::Loaded);
            EXPECT_TRUE(reloaded.GetString("gameData") == newRecord);
            EXPECT_EQ(reloaded.GetInt("conn"), 2);
            EXPECT_EQ(reloaded.GetFloat("volume"), 0.25f);
        }
    }
}

TEST(PrefsStore, NeverCommitsAStoreLargerThanALoadReads) {
    TempDir folder;
    const auto file = folder / "prefs.json";
    PrefsStore store(file);
    store.Load();
    store.SetInt("conn", 1);
    ASSERT_TRUE(store.Commit());
    const std::string oldBytes = ReadFile(file);
    // The value alone is as large as the read limit, so with its key and the JSON around it the
    // file would exceed it. Once written, such a file would be turned down by the next load as
    // unreadable.
    store.SetString("blob", std::string(PrefsFileSystem::kReadLimitBytes, 'x'));
    {
        LogCapture capture;
        EXPECT_FALSE(store.Commit());
        EXPECT_TRUE(HasErrorNaming(capture, {file}));
    }
    EXPECT_TRUE(ReadFile(file) == oldBytes);
    EXPECT_TRUE(store.HasUncommittedChanges()) << "the changes are kept";
    // Making the value smaller is enough to get going again; the store needs no reload after the
    // refusal.
    store.SetString("blob", std::string(1000, 'x'));
    ASSERT_TRUE(store.Commit());
    PrefsStore reloaded(file);
    EXPECT_EQ(reloaded.Load().outcome, PrefsLoadOutcome::Loaded);
    EXPECT_EQ(reloaded.GetString("blob").size(), 1000u);
}

TEST(PrefsStore, NeverReplacesAnUnreadableFileItCouldNotMoveAside) {
    TempDir folder;
    const auto file = folder / "prefs.json";
    // Breaks off in the middle of a value, as a cut file would.
    const std::string garbage = "{\"format\":1,\"values\":{\"gameData\":{\"string\":";
    WriteFile(file, garbage);
    auto fs = std::make_shared<FaultyFileSystem>();
    fs->failRenamesAside = true;
    PrefsStore store(file, fs);
    LogCapture capture;
    const PrefsLoadReport report = store.Load();
    // The file could be neither understood nor moved, so it stays under the store's own name.
    EXPECT_EQ(report.outcome, PrefsLoadOutcome::KeptInPlace);
    EXPECT_FALSE(report.problem.empty());
    EXPECT_TRUE(HasErrorNaming(capture, {file}));

    store.SetInt("conn", 1);
    // Refused because the rename at the end of a commit would replace the only copy of the
    // unreadable file.
    EXPECT_FALSE(store.Commit());
    EXPECT_EQ(ReadFile(file), garbage);
    EXPECT_TRUE(store.HasUncommittedChanges());

    fs->failRenamesAside = false;  // the next commit moves it aside first
    ASSERT_TRUE(store.Commit());
    EXPECT_EQ(ReadFile(folder / "prefs.json.unreadable-1"), garbage);
    PrefsStore reloaded(file);
    EXPECT_EQ(reloaded.Load().outcome, PrefsLoadOutcome::Loaded);
    // The value set before the refused commit was kept and went out with this one.
    EXPECT_EQ(reloaded.GetInt("conn"), 1);
}

TEST(PrefsStore, SaysWhyTheLastCommitFailedUntilOneSucceeds) {
    // What the status should give as the reason for each fault. A short write has no system error
    // behind it, so the store supplies words of its own.
    const struct {
        Fault fault;
        std::string reason;  // in the system's words
    } cases[] = {
        {Fault::Open, std::make_error_code(std::errc::permission_denied).message()},
        {Fault::Write, std::make_error_code(std::errc::no_space_on_device).message()},
        {Fault::ShortWrite, "the file could not be written in full"},
        {Fault::FlushFile, std::make_error_code(std::errc::io_error).message()},
        {Fault::Close, std::make_error_code(std::errc::io_error).message()},
        {Fault::Rename, std::make_error_code(std::errc::io_error).message()},
        {Fault::FlushDirectory, std::make_error_code(std::errc::io_error).message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FaultName(c.fault));
        TempDir folder;
        const auto file = folder / "prefs.json";
        auto fs = std::make_shared<FaultyFileSystem>();
        PrefsStore store(file, fs);
        store.Load();
        EXPECT_FALSE(store.CommitStatus().failed);
        EXPECT_FALSE(store.CommitStatus().readOnly);

        store.SetString("gameData", "paid by the battle");
        fs->fault = c.fault;
        LogCapture capture;
        EXPECT_FALSE(store.Commit());
        // A copy, so that its version can be compared with those of later statuses.
        const PrefsCommitStatus failed = store.CommitStatus();
        EXPECT_TRUE(failed.failed);
        EXPECT_FALSE(failed.readOnly);
        EXPECT_EQ(failed.reason, c.reason);
        // The reason is the bare cause; the detail also says where, by naming a path in the
        // folder.
        EXPECT_NE(failed.detail.find(folder.path().string()), std::string::npos) << failed.detail;

        EXPECT_FALSE(store.Commit());
        // The version moves when the status changes, not with each attempt, so whoever shows the
        // message can compare versions and not repeat it.
        EXPECT_EQ(store.CommitStatus().version, failed.version) << "the same failure again is no news";

        store.SetInt("conn", 1);
        fs->fault = Fault::None;  // the next save retries, and it takes every change since
        // Takes both the record that failed to be saved and the conn set after the failure.
        ASSERT_TRUE(store.Commit());
        EXPECT_FALSE(store.CommitStatus().failed);
        EXPECT_TRUE(store.CommitStatus().reason.empty());
        EXPECT_NE(store.CommitStatus().version, failed.version);
        PrefsStore reloaded(file);
        EXPECT_EQ(reloaded.Load().outcome, PrefsLoadOutcome::Loaded);
        EXPECT_EQ(reloaded.GetString("gameData"), "paid by the battle");
        EXPECT_EQ(reloaded.GetInt("conn"), 1);
    }
}

// A failed read differs from unreadable content: the file may be perfectly good, so it is neither
// moved aside nor replaced. The store becomes read-only and lives in memory for the rest of its
// life.
TEST(PrefsStore, LeavesAFileItCannotReadAsItIsAndCommitsNothingOverIt) {
    const std::string valid = ValidStoreText();
    for (std::errc error : {std::errc::permission_denied, std::errc::io_error}) {
        const std::string reason = std::make_error_code(error).message();
        SCOPED_TRACE(reason);
        TempDir folder;
        const auto file = folder / "prefs.json";
        WriteFile(file, valid);
        auto fs = std::make_shared<FaultyFileSystem>();
        fs->readFault = error;
        PrefsStore store(file, fs);
        LogCapture capture;
        const PrefsLoadReport report = store.Load();
        EXPECT_EQ(report.outcome, PrefsLoadOutcome::NotRead);
        EXPECT_NE(report.problem.find(reason), std::string::npos) << report.problem;
        EXPECT_TRUE(HasErrorNaming(capture, {file}));
        EXPECT_FALSE(store.HasKey("conn")) << "an empty store";
        // The two flags are separate: readOnly is set by the load, failed only once a commit has
        // been tried.
        EXPECT_TRUE(store.CommitStatus().readOnly);
        EXPECT_FALSE(store.CommitStatus().failed) << "nothing was committed yet";
        EXPECT_EQ(store.CommitStatus().reason, reason);

        store.SetInt("conn", 2);
        store.SetString("gameData", "a new record");
        EXPECT_EQ(store.GetInt("conn"), 2) << "the game runs on in memory";
        // Tried twice, since a store that gave up its caution after the first refusal would
        // overwrite the file on the second.
        EXPECT_FALSE(store.Commit());
        EXPECT_FALSE(store.Commit());
        EXPECT_TRUE(store.CommitStatus().failed);
        EXPECT_TRUE(store.CommitStatus().readOnly);
        EXPECT_EQ(store.CommitStatus().reason, reason);
        EXPECT_EQ(store.CommittedInt("conn"), std::nullopt);
        EXPECT_TRUE(ReadFile(file) == valid) << "byte for byte";
        EXPECT_FALSE(std::filesystem::exists(store.TemporaryFile()));
        EXPECT_FALSE(std::filesystem::exists(folder / "prefs.json.unreadable-1")) << "not moved aside";

        fs->readFault.reset();  // readable again: the next launch finds the progress where it was
        EXPECT_FALSE(store.Commit()) << "what this store holds was never read; it stays read-only";
        // A new store on the same file stands for the next launch. It reads conn as 1, the value
        // from before, and not the 2 the read-only store held.
        PrefsStore nextLaunch(file, fs);
        EXPECT_EQ(nextLaunch.Load().outcome, PrefsLoadOutcome::Loaded);
        EXPECT_EQ(nextLaunch.GetInt("conn"), 1);
        EXPECT_FALSE(nextLaunch.CommitStatus().readOnly);
        nextLaunch.SetInt("conn", 3);
        EXPECT_TRUE(nextLaunch.Commit());
    }
}

TEST(PrefsStore, TakesAPathThroughAFileForNoFile) {
    TempDir folder;
    // With a plain file in place of the folder, the system reports that a part of the path is no
    // directory, which is another error than a missing file. Both mean that there is no store to
    // protect, so the store is not made read-only.
    WriteFile(folder / "data", "a file where the data folder should be");
    PrefsStore store(folder / "data" / "prefs.json");
    EXPECT_EQ(store.Load().outcome, PrefsLoadOutcome::NoFile);
    EXPECT_FALSE(store.CommitStatus().readOnly);
    LogCapture capture;
    // The commit has to fail, as no folder can be made where a file stands, and that file must
    // come through unchanged.
    EXPECT_FALSE(store.Commit());
    EXPECT_TRUE(store.CommitStatus().failed);
    EXPECT_EQ(ReadFile(folder / "data"), "a file where the data folder should be");
}

TEST(PrefsStore, LeavesAPipeOrAFolderAtItsNameAsItIsWithoutWaitingOnIt) {
    // A pipe opened for reading would wait for a writer for ever.
    TempDir folder;
    const auto pipe = folder / "pipe" / "prefs.json";
    const auto dir = folder / "dir" / "prefs.json";
    std::filesystem::create_directories(pipe.parent_path());
    // The pipe has no writer, so a load that simply opened it for reading would hang this test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Here the last part of the path, prefs.json itself, is made a folder.
    std::filesystem::create_directories(dir);
    for (const auto& file : {pipe, dir}) {
        SCOPED_TRACE(file.string());
        PrefsStore store(file);
        LogCapture capture;
        EXPECT_EQ(store.Load().outcome, PrefsLoadOutcome::NotRead);
        EXPECT_TRUE(store.CommitStatus().readOnly);
        store.SetInt("conn", 1);
        EXPECT_FALSE(store.Commit()) << "nothing replaces what stands there";
    }
    // Checks the kind of each entry, since a commit that renamed a file over the pipe would leave
    // something of that name too.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// ---------------------------------------------------------------- facade

struct StoreGuard {
    // Sets the global store for one test and clears it at the end, even when an assertion leaves
    // early. The destructor sets null and does not bring back an earlier store, so guards cannot
    // be nested.
    explicit StoreGuard(PrefsStore* store) { PlayerPrefs::SetStore(store); }
    ~StoreGuard() { PlayerPrefs::SetStore(nullptr); }
};

TEST(PlayerPrefs, GivesDefaultsAndDropsWritesWithNoStoreAndSaysSoOnce) {
    // Sets null explicitly, so the test does not depend on what ran before it.
    StoreGuard guard(nullptr);
    LogCapture capture;
    PlayerPrefs::SetInt("conn", 1);
    PlayerPrefs::SetString("gameData", "x");
    EXPECT_FALSE(PlayerPrefs::HasKey("conn"));
    EXPECT_EQ(PlayerPrefs::GetInt("conn", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetString("gameData", "none"), "none");
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0.5f), 0.5f);
    EXPECT_FALSE(PlayerPrefs::Save());
    // Seven calls found no store, and together they logged one line.
    EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(PlayerPrefs, ForwardsToTheStoreAndSaveCommits) {
    TempDir folder;
    PrefsStore store(folder / "prefs.json");
    store.Load();
    // Declared after the store, so it is destroyed first and the global pointer is cleared while
    // the store still exists.
    StoreGuard guard(&store);
    PlayerPrefs::SetInt("RateUs", 2);
    PlayerPrefs::SetString("settings", R"({"lang":"ru"})");
    PlayerPrefs::SetFloat("volume", 0.75f);
    PlayerPrefs::SetInt("gone", 1);
    PlayerPrefs::DeleteKey("gone");
    EXPECT_EQ(PlayerPrefs::GetInt("RateUs", 0), 2);
    EXPECT_EQ(PlayerPrefs::GetString("settings"), R"({"lang":"ru"})");
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.75f);
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    // Writes through the facade reach the working values only; the committed view stays empty
    // until Save, which commits.
    EXPECT_EQ(store.CommittedInt("RateUs"), std::nullopt);

    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(store.CommittedInt("RateUs"), 2);
    PrefsStore reloaded(folder / "prefs.json");
    reloaded.Load();
    EXPECT_EQ(reloaded.GetString("settings"), R"({"lang":"ru"})");
    EXPECT_EQ(reloaded.GetFloat("volume"), 0.75f);
}

}  // namespace
}  // namespace sky
