// Box openings survive the end of the process at any moment: a real game,
// headless, opens boxes and is killed (SIGKILL) at random moments of the
// reveal, again and again on one data folder. After every restart the
// records on disk hold each opening whole or not at all: the box taken
// exactly when everything it paid is there, each gift paid once, nothing
// else changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/json.h"
#include "tests/common/child_program.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

constexpr int kGiftsInBox[] = {2, 3, 5};

int Iterations() {
    if (const char* text = std::getenv("SKYTURRET_STORE_KILL_ITERATIONS")) {
        const int n = std::atoi(text);
        if (n > 0 && n <= 10000) return n;
    }
#if defined(__SANITIZE_ADDRESS__)
    return 20;  // each game starts several times slower under the sanitizers
#else
    return 100;
#endif
}

struct Records {
    Json game;
    Json pilot;
    bool operator==(const Records& other) const { return game == other.game && pilot == other.pilot; }
};

class StoreKillTest : public ::testing::Test {
protected:
    TempDir data;
    std::vector<std::string> Args(int seed) const {
        return {"--headless",
                "--data-dir",
                data.path().string(),
                "--lang",
                "en",
                "--device-id",
                "storekill0001",
                "--content",
                SKYTURRET_TEST_CONTENT_DIR,
                "--seed",
                std::to_string(seed),
                "--script",
                "-"};
    }
    static std::optional<Json> Answer(ChildProgram& game, const std::string& command) {
        game.WriteLine(command);
        auto line = game.ReadLine();
        if (!line) return std::nullopt;
        return Json::parse(*line, nullptr, false);
    }
    static std::optional<Records> Read(ChildProgram& game) {
        auto records = Answer(game, "records");
        if (!records || !records->is_object() || !records->contains("gameData")) return std::nullopt;
        return Records{(*records)["gameData"], (*records)["player_0"]};
    }
};

// `after` is `before` with exactly the opening `log` of one box of `kind`:
// the box taken, every gift paid once as it says, nothing else changed.
void ExpectOpening(const Records& before, const Records& after, int kind, const Json& log) {
    ASSERT_TRUE(log.is_array());
    ASSERT_EQ(static_cast<int>(log.size()), kGiftsInBox[kind]);
    Json game = before.game;
    Json pilot = before.pilot;
    game["myBoxes"][kind] = game["myBoxes"][kind].get<int>() - 1;
    for (const Json& gift : log) {
        const std::string what = gift["gift"];
        const int amount = gift["amount"];
        if (what == "MONEY") {
            game["money"] = game["money"].get<int>() + amount;
        } else if (what == "GOLD") {
            game["gold"] = game["gold"].get<int>() + amount;
        } else if (what == "SKILLPOINT") {
            pilot["playerFreePoints"] = pilot["playerFreePoints"].get<int>() + amount;
        } else if (what == "EXP") {
            int level = pilot["playerLevel"], experience = pilot["playerExpirience"].get<int>() + amount;
            int points = pilot["playerFreePoints"];
            while (experience / (level * 100) > 0) {
                experience -= level * 100;
                level += 1;
                points += level / 10 + 1;
            }
            pilot["playerLevel"] = level;
            pilot["playerExpirience"] = experience;
            pilot["playerFreePoints"] = points;
        } else {
            ASSERT_EQ(what, "item");
            Json& state = game["myItems"][gift["id"].get<int>()];
            if (gift["duplicate"]) {
                ASSERT_GE(state.get<int>(), 1) << "a duplicate of an item owned";
                const char* balance = gift["inGold"] ? "gold" : "money";
                game[balance] = game[balance].get<int>() + amount;
            } else {
                ASSERT_EQ(state.get<int>(), 0) << "a new item was not owned";
                state = 1;
            }
        }
    }
    EXPECT_EQ(after.game, game);
    EXPECT_EQ(after.pilot, pilot);
}

// Without the log: `after` is `before` untouched, or one box of `kind` taken
// with nothing lost and no more paid than a box can.
void ExpectWholeOrNothing(const Records& before, const Records& after, int kind) {
    if (after == before) return;
    ASSERT_EQ(after.game["myBoxes"][kind].get<int>(), before.game["myBoxes"][kind].get<int>() - 1)
        << "changed without taking the box";
    const int gifts = kGiftsInBox[kind];
    int newItems = 0;
    for (int id = 0; id < 25; ++id) {
        const int was = before.game["myItems"][id], is = after.game["myItems"][id];
        ASSERT_TRUE(is == was || (was == 0 && is == 1)) << "item " << id;
        newItems += is - was;
    }
    EXPECT_LE(newItems, gifts);
    const int money = after.game["money"].get<int>() - before.game["money"].get<int>();
    const int gold = after.game["gold"].get<int>() - before.game["gold"].get<int>();
    EXPECT_GE(money, 0);
    EXPECT_LE(money, gifts * 5000);
    EXPECT_GE(gold, 0);
    EXPECT_LE(gold, gifts * 500);
    EXPECT_GE(after.pilot["playerLevel"].get<int>(), before.pilot["playerLevel"].get<int>());
    EXPECT_GE(after.pilot["playerFreePoints"].get<int>(), before.pilot["playerFreePoints"].get<int>());
    EXPECT_EQ(after.pilot["myStats"], before.pilot["myStats"]);
}

TEST_F(StoreKillTest, AGameKilledAtAnyMomentOfARevealKeepsEachOpeningWholeOrNotAtAll) {
    std::mt19937 random(20261225);
    const int iterations = Iterations();
    std::optional<Records> expected;  // what the last killed game left on disk, when known
    std::optional<Records> beforeUnsynced;
    int lastKind = 0;
    int whole = 0, untouched = 0;
    for (int i = 0; i < iterations; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i));
        ChildProgram game(SKYTURRET_GAME_BINARY, Args(i + 1));
        ASSERT_TRUE(game.Started());
        // What the killed game left, as the store file holds it before this
        // game changes anything.
        const auto start = Read(game);
        ASSERT_TRUE(start) << game.Err();
        if (expected) {
            EXPECT_EQ(start->game, expected->game);
            EXPECT_EQ(start->pilot, expected->pilot);
        } else if (beforeUnsynced) {
            ExpectWholeOrNothing(*beforeUnsynced, *start, lastKind);
            if (*start == *beforeUnsynced) ++untouched;
            else ++whole;
        }
        expected.reset();
        beforeUnsynced.reset();

        const int kind = static_cast<int>(random() % 3);
        game.WriteLine("wait 1.6");
        game.WriteLine("call FlyGUI.AddBox " + std::to_string(kind));
        game.WriteLine("call MyStore_Controller.Activate true");
        game.WriteLine("wait 1.7");
        const auto before = Read(game);
        ASSERT_TRUE(before) << game.Err();
        const int frames = static_cast<int>(random() % 600);  // a big box's reveal is about 540
        const bool synced = random() % 4 != 0;
        game.WriteLine("call MyStore_Controller.OpenBox " + std::to_string(kind));
        if (synced) {
            const auto opened = Read(game);
            const auto log = Answer(game, "call MyStore_Controller.OpeningLog");
            ASSERT_TRUE(opened && log && log->contains("result")) << game.Err();
            ExpectOpening(*before, *opened, kind, Json::parse((*log)["result"].get<std::string>()));
            game.WriteLine("frames " + std::to_string(frames));
            ASSERT_TRUE(Answer(game, "state")) << game.Err();  // the reveal has run that far
            expected = opened;
        } else {
            // Killed wherever the game is: before the opening, in it, or in
            // the reveal.
            game.WriteLine("frames " + std::to_string(frames));
            beforeUnsynced = before;
        }
        lastKind = kind;
        game.Kill();
        if (HasFatalFailure()) return;
    }
    ChildProgram last(SKYTURRET_GAME_BINARY, Args(iterations + 1));
    const auto end = Read(last);
    ASSERT_TRUE(end) << last.Err();
    if (expected) {
        EXPECT_EQ(end->game, expected->game);
        EXPECT_EQ(end->pilot, expected->pilot);
    } else if (beforeUnsynced) {
        ExpectWholeOrNothing(*beforeUnsynced, *end, lastKind);
    }
    last.WriteLine("quit");
    EXPECT_EQ(last.Finish(), 0) << last.Err();
    RecordProperty("unsyncedWhole", whole);
    RecordProperty("unsyncedUntouched", untouched);
}

}  // namespace
}  // namespace sky::test
