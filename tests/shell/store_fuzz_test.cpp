// A bounded fuzz test of the saved store: mutated store files and mutated
// records in them (truncations, bit flips, wrong types, extreme numbers,
// deep nesting, oversized values), each booted through the real game.
//
// Every case must reach the main menu (and, in the sanitizer build, raise no
// report), and every record that was put in must be either loaded (the live
// record is what the record reader makes of the text) or kept aside byte for
// byte: the whole store file as "prefs.json.unreadable-<n>", or the record's
// text under "<key>.unreadable-<n>" in the store.
//
// The cases are fixed: one seed, a generator of our own (the same numbers
// with every standard library), split into shards that run side by side.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/prefs.h"
#include "shell/records.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

constexpr const char* kRecordKeys[] = {"settings", "gameData", "player_0", "missions"};
constexpr int kShards = 8;

// splitmix64: small, and the same sequence everywhere.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, n); 0 when n is 0.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
    template <class T, std::size_t N>
    const T& Pick(const T (&values)[N]) {
        return values[Below(N)];
    }

private:
    std::uint64_t state;
};

// Records unlike new ones, so that a record replaced by a new one shows.
std::string BaseRecord(const std::string& key) {
    if (key == "settings") return ToJsonText(Settings{2, 0.3f, false, true, 1.7f, true, 12, "en"});
    if (key == "gameData") {
        Game_Data data;
        data.money = 4321;
        data.gold = 77;
        data.myItems[3] = kItemEquipped;
        data.myItems[5] = kItemOwned;
        data.myItems[16] = kItemEquipped;
        data.myBoxes = {5, 2, 1};
        data.selectedMap = 1;
        data.daysPlay = 3;
        data.lastYear = 2026;
        data.lastDay = 40;
        return ToJsonText(data);
    }
    if (key == "player_0") return ToJsonText(PlayerData{"Fuzz", 2, 7, 150, 3, {10, 20, 30, 0, 0, 5, 100}});
    Missions missions;
    using Type = Quest::TypeQuest;
    missions.myQuests = {{true, Type::killAeroplansAll, 15, 4, 4},
                         {true, Type::delaDamage, 1000, 250, 4},
                         {false, Type::playGame, 3, 0, 3},
                         {true, Type::killBomber, 2, 1, 5},
                         {true, Type::killAeroplansByWings, 5, 5, 3}};
    return ToJsonText(missions);
}

std::string Nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Raw JSON texts put where a value belongs.
std::string WrongType(Generator& g) {
    static const char* const kTexts[] = {R"("x")", "[]", "{}", "null", "true", "1.5", R"("")", R"({"a":[1]})"};
    return g.Pick(kTexts);
}
std::string ExtremeNumber(Generator& g) {
    static const char* const kTexts[] = {"2147483647",
                                         "-2147483648",
                                         "2147483648",
                                         "-2147483649",
                                         "1e308",
                                         "-1e308",
                                         "1e-320",
                                         "-0",
                                         "-0.0",
                                         "1e400",
                                         "-1e400",
                                         "4.2e9",
                                         "-1",
                                         "9007199254740993",
                                         "123456789012345678901234567890",
                                         "18446744073709551616"};
    return g.Pick(kTexts);
}
std::string DeepValue(Generator& g) {
    static const std::size_t kLevels[] = {16, 40, 1000, 100000};
    return Nested(g.Pick(kLevels));
}
std::string OversizedValue(Generator& g) {
    switch (g.Below(3)) {
        case 0: return "\"" + std::string((std::size_t{1} << 20) + 1000, 'a') + "\"";  // beyond a record's limit
        case 1: return "\"" + std::string(100000, 'b') + "\"";                         // long, within it
        default: {
            std::string zeros = "[0";
            for (int i = 0; i < 200000; ++i) zeros += ",0";
            return zeros + "]";
        }
    }
}

// The paths of every value in a record text, as JSON pointers.
std::vector<Json::json_pointer> ValuePaths(const Json& root) {
    std::vector<Json::json_pointer> paths;
    std::vector<std::pair<Json::json_pointer, const Json*>> pending = {{Json::json_pointer(), &root}};
    while (!pending.empty()) {
        auto [path, value] = pending.back();
        pending.pop_back();
        if (!path.empty()) paths.push_back(path);
        if (value->is_object())
            for (auto it = value->begin(); it != value->end(); ++it) pending.push_back({path / it.key(), &*it});
        if (value->is_array())
            for (std::size_t i = 0; i < value->size(); ++i) pending.push_back({path / i, &(*value)[i]});
    }
    return paths;
}

// `json` with the value at `path` (or a new member "future" when the path
// is empty) replaced by the raw text `raw`, which is spliced in as text: it
// may be deeper than anything here should walk.
std::string Splice(Json json, const Json::json_pointer& path, const std::string& raw) {
    static const std::string kPlaceholder = "@@splice@@";
    static const std::string kMark = "\"" + kPlaceholder + "\"";
    if (path.empty()) json["future"] = kPlaceholder;
    else json[path] = kPlaceholder;
    std::string text = json.dump();
    text.replace(text.find(kMark), kMark.size(), raw);
    return text;
}

std::string TruncateText(const std::string& text, Generator& g) { return text.substr(0, g.Below(text.size())); }

std::string FlipBits(std::string text, Generator& g) {
    const std::size_t flips = 1 + g.Below(4);
    for (std::size_t i = 0; i < flips && !text.empty(); ++i)
        text[g.Below(text.size())] ^= static_cast<char>(1 << g.Below(8));
    return text;
}

enum class RecordMutation { Truncate, FlipBits, WrongType, Extreme, Deep, Oversized, NotAnObject, ExtraMember, Count };
constexpr const char* kRecordMutationNames[] = {"truncated",         "bits flipped",   "a wrong type",
                                                "an extreme number", "deep nesting",   "an oversized value",
                                                "not an object",     "an extra member"};

std::string MutateRecord(const std::string& text, RecordMutation mutation, Generator& g) {
    const Json json = Json::parse(text);
    const std::vector<Json::json_pointer> paths = ValuePaths(json);
    const Json::json_pointer somewhere = paths[g.Below(paths.size())];
    switch (mutation) {
        case RecordMutation::Truncate: return TruncateText(text, g);
        case RecordMutation::FlipBits: return FlipBits(text, g);
        case RecordMutation::WrongType: return Splice(json, somewhere, WrongType(g));
        case RecordMutation::Extreme: return Splice(json, somewhere, ExtremeNumber(g));
        case RecordMutation::Deep: return Splice(json, g.Below(2) ? somewhere : Json::json_pointer(), DeepValue(g));
        case RecordMutation::Oversized:
            return Splice(json, g.Below(2) ? somewhere : Json::json_pointer(), OversizedValue(g));
        case RecordMutation::NotAnObject: {
            const std::string kinds[] = {"[]", "5", R"("text")", "null", Nested(100000), ""};
            return g.Pick(kinds);
        }
        case RecordMutation::ExtraMember:
            return Splice(json, Json::json_pointer(), g.Below(2) ? WrongType(g) : ExtremeNumber(g));
        case RecordMutation::Count: break;
    }
    return text;
}

struct FuzzCase {
    std::string name;
    std::string storeBytes;  // the store file the game finds
};

// The real file system without its flushes to disk: the cases' stores are
// made by the store's own writer, hundreds of them, and none must survive a
// power cut.
class UnflushedFileSystem : public DiskPrefsFileSystem {
public:
    bool FlushFile(FileHandle, std::error_code& ec) override {
        ec.clear();
        return true;
    }
    bool FlushDirectory(const std::filesystem::path&, std::error_code& ec) override {
        ec.clear();
        return true;
    }
};

// A store file holding `records` (key and text) and the integer "conn".
std::string StoreBytes(const std::vector<std::pair<std::string, std::string>>& records) {
    static const auto fileSystem = std::make_shared<UnflushedFileSystem>();
    TempDir folder;
    PrefsStore store(folder / "prefs.json", fileSystem);
    for (const auto& [key, text] : records) store.SetString(key, text);
    store.SetInt("conn", 1);
    if (!store.Commit()) throw std::runtime_error("cannot make a store to mutate");
    return ReadFile(folder / "prefs.json");
}

std::vector<std::pair<std::string, std::string>> BaseRecords() {
    std::vector<std::pair<std::string, std::string>> records;
    for (const char* key : kRecordKeys) records.emplace_back(key, BaseRecord(key));
    return records;
}

// The store file's JSON with the typed member of `key` replaced by `raw`.
std::string SpliceStore(const std::string& key, const std::string& raw) {
    const Json store = Json::parse(StoreBytes(BaseRecords()));
    return Splice(store, Json::json_pointer("/values/" + key), raw);
}

enum class StoreMutation { Truncate, FlipBits, WrongType, Extreme, Deep, Count };
constexpr const char* kStoreMutationNames[] = {"truncated", "bits flipped", "a wrong type", "an extreme number",
                                               "deep nesting"};

std::vector<FuzzCase> MakeCases() {
    std::vector<FuzzCase> cases;
    Generator g(0x5EEDF00Dull);
    const std::string base = StoreBytes(BaseRecords());
    cases.push_back({"the store as written", base});

    // Records mutated inside a store file that is itself sound.
    constexpr int kRecordVariants = 5;
    for (const char* key : kRecordKeys) {
        for (int m = 0; m < static_cast<int>(RecordMutation::Count); ++m) {
            for (int v = 0; v < kRecordVariants; ++v) {
                auto records = BaseRecords();
                for (auto& [k, text] : records)
                    if (k == key) text = MutateRecord(text, static_cast<RecordMutation>(m), g);
                cases.push_back({std::string(key) + ", " + kRecordMutationNames[m] + " #" + std::to_string(v),
                                 StoreBytes(records)});
            }
        }
    }

    // The store file itself mutated.
    constexpr int kStoreVariants = 8;
    for (int m = 0; m < static_cast<int>(StoreMutation::Count); ++m) {
        for (int v = 0; v < kStoreVariants; ++v) {
            const std::string key = g.Below(5) == 0 ? std::string("conn") : kRecordKeys[g.Below(4)];
            std::string bytes;
            switch (static_cast<StoreMutation>(m)) {
                case StoreMutation::Truncate: bytes = TruncateText(base, g); break;
                case StoreMutation::FlipBits: bytes = FlipBits(base, g); break;
                case StoreMutation::WrongType: {
                    const std::string typed[] = {R"({"int":5})",
                                                 R"({"string":5})",
                                                 R"({"float":"x"})",
                                                 R"({"bytes":"***"})",
                                                 R"({"string":null})",
                                                 "5",
                                                 R"({"int":1,"string":"1"})",
                                                 R"({"bool":true})",
                                                 WrongType(g)};
                    bytes = SpliceStore(key, g.Pick(typed));
                    break;
                }
                case StoreMutation::Extreme: {
                    const std::string member = g.Below(2) ? "int" : "float";
                    bytes = SpliceStore(key, "{\"" + member + "\":" + ExtremeNumber(g) + "}");
                    break;
                }
                case StoreMutation::Deep:
                    bytes = v % 2 ? SpliceStore(key, "{\"int\":" + DeepValue(g) + "}") : SpliceStore(key, DeepValue(g));
                    break;
                case StoreMutation::Count: break;
            }
            const bool atKey = m >= static_cast<int>(StoreMutation::WrongType);
            cases.push_back({std::string("the store file, ") + kStoreMutationNames[m] + (atKey ? " at " + key : "") +
                                 " #" + std::to_string(v),
                             bytes});
        }
    }
    cases.push_back({"a store longer than a load reads",
                     base + std::string(PrefsFileSystem::kReadLimitBytes + 1 - base.size(), ' ')});
    cases.push_back({"an empty store file", ""});
    return cases;
}

const std::vector<FuzzCase>& Cases() {
    static const std::vector<FuzzCase> cases = MakeCases();
    return cases;
}

// What the game's reader makes of a record text, as the game writes it; nothing when unreadable.
std::optional<std::string> ReadAs(const std::string& key, const std::string& text) {
    std::string error;
    auto read = [&](auto record) -> std::optional<std::string> {
        if (!ParseRecord(text, record, error)) return std::nullopt;
        return ToJsonText(record);
    };
    if (key == "settings") return read(Settings{});
    if (key == "gameData") return read(Game_Data{});
    if (key == "player_0") return read(PlayerData{});
    return read(Missions{});
}

class StoreFuzz : public GameFixture, public ::testing::WithParamInterface<int> {
protected:
    std::string LiveRecord(const std::string& key) {
        FlyGUI& g = gui();
        if (key == "settings") return g.mySettings ? ToJsonText(*g.mySettings) : "";
        if (key == "gameData") return g.myData ? ToJsonText(*g.myData) : "";
        if (key == "player_0") return g.myPlayers.empty() ? "" : ToJsonText(*g.myPlayers.front());
        return g.myMissions ? ToJsonText(*g.myMissions) : "";
    }
    bool KeptInStore(const std::string& key, const std::string& text) {
        for (int n = 1; n <= 8; ++n) {
            const std::string aside = key + ".unreadable-" + std::to_string(n);
            if (!game().prefs().HasKey(aside)) return false;
            if (game().prefs().GetString(aside) == text) return true;
        }
        return false;
    }

    void Check(const FuzzCase& c) {
        TempDir folder;
        options.dataDir = folder.path();
        options.stepSec = 0.2f;  // the same boot in fewer frames
        WriteFile(folder / "prefs.json", c.storeBytes);
        LogCapture quiet(/*forceLog=*/false);

        Launch();
        if (HasFatalFailure()) return;
        const auto asideFile = folder / "prefs.json.unreadable-1";
        const bool fileKeptAside = std::filesystem::exists(asideFile);
        if (fileKeptAside) {
            EXPECT_TRUE(ReadFile(asideFile) == c.storeBytes) << "the store file is kept byte for byte";
        }
        // What the game was given under each record key (a value of another
        // type is no record text: the game reads it as absent).
        std::vector<std::optional<std::string>> given;
        for (const char* key : kRecordKeys) given.push_back(game().prefs().CommittedString(key));

        // The records as loaded, read as soon as the last of the four loads
        // has run: later boot steps (the daily reward, 0.4 s on) may change them.
        for (int frame = 0; frame < 100 && !gui().myMissions; ++frame) Frame();
        std::vector<std::string> live;
        for (const char* key : kRecordKeys) live.push_back(LiveRecord(key));

        ASSERT_TRUE(game().RunUntilMenu()) << "did not reach the menu";
        EXPECT_EQ(game().Screen(), "mainMenu");
        // As the driver and the headless program print them.
        EXPECT_FALSE(game().Records().dump(-1, ' ', false, Json::error_handler_t::replace).empty());
        EXPECT_FALSE(game().State().dump().empty());

        for (std::size_t i = 0; i < std::size(kRecordKeys); ++i) {
            const std::string key = kRecordKeys[i];
            SCOPED_TRACE(key);
            if (!given[i] || given[i]->empty()) continue;  // absent: a new record is its due
            const std::optional<std::string> read = ReadAs(key, *given[i]);
            if (read) {
                EXPECT_EQ(live[i], *read) << "a readable record is loaded";
                EXPECT_FALSE(KeptInStore(key, *given[i]));
            } else {
                EXPECT_TRUE(KeptInStore(key, *given[i])) << "an unreadable record is kept aside";
            }
        }
        Quit();
    }
};

TEST_P(StoreFuzz, EveryMutatedStoreBootsToTheMenuAndLosesNoRecord) {
    const std::vector<FuzzCase>& cases = Cases();
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < cases.size(); i += kShards) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].name);
        Check(cases[i]);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, StoreFuzz, ::testing::Range(0, kShards));

}  // namespace
}  // namespace sky::test
