// The in-memory leaderboard order against a plain sorted model, and its
// rebuild from the database at start.
#include "server/leaderboard_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "server/backend_api.h"
#include "tests/server/api_fixture.h"

namespace sky::test {
namespace {

using server::ApiResult;
using server::IndexEntry;
using server::LeaderboardIndex;

// One account's stored best. The seq is that of the post that set these points; among equal points
// the smaller seq ranks first.
struct ModelEntry {
    std::int64_t accountId;
    std::int64_t points;
    std::int64_t seq;
};

// The model: each account's best, sorted by points descending, seq ascending.
std::vector<ModelEntry> Sorted(const std::map<std::int64_t, ModelEntry>& best) {
    // The map hands entries over by account id, so the sort below makes the whole order. Stored
    // seqs are unique, so no two entries compare equal and std::sort has a single possible result.
    std::vector<ModelEntry> sorted;
    for (const auto& [id, entry] : best) sorted.push_back(entry);
    std::sort(sorted.begin(), sorted.end(), [](const ModelEntry& a, const ModelEntry& b) {
        // Points are swapped between the two sides and seq is not, which makes one key descending
        // and the other ascending. With a = (60, seq 20) and b = (50, seq 1) it compares (50, 20)
        // < (60, 1), so a goes first; at 50 points each, seq 9 goes before seq 12.
        return std::tie(b.points, a.seq) < std::tie(a.points, b.seq);
    });
    return sorted;
}

TEST(LeaderboardIndexTest, RandomUpsertsKeepTheOrderOfASortedModel) {
    // A fixed seed gives the same posts on each run, so a failing step can be reproduced.
    std::mt19937_64 random(20261225);
    LeaderboardIndex index;
    std::map<std::int64_t, ModelEntry> best;
    std::int64_t seq = 0;
    for (int step = 0; step < 5000; ++step) {
        // Accounts run from 1 to 400, so 5000 steps return to the same accounts many times and
        // exercise moves as well as first inserts.
        const std::int64_t account = static_cast<std::int64_t>(random() % 400) + 1;
        const std::int64_t points = static_cast<std::int64_t>(random() % 60);  // many ties
        auto found = best.find(account);
        // Strictly greater: an equal score keeps the old entry with its earlier seq, and with it
        // the better place in a tie.
        const bool raises = found == best.end() || points > found->second.points;
        // A refused post carries a seq far above the stored ones, which end at 5000 at most. Were
        // the index to take it over by mistake, the account would drop behind its ties and the
        // order check below would show it.
        const std::int64_t newSeq = raises ? ++seq : seq + 1000000;  // a lower score never gets stored
        EXPECT_EQ(index.Upsert("board", account, points, newSeq), raises);
        if (raises) best[account] = ModelEntry{account, points, newSeq};

        // The full comparison walks the whole board, so it runs at steps 0, 250 and so on up to
        // 4750, and once more after the last step.
        if (step % 250 == 0 || step == 4999) {
            const auto sorted = Sorted(best);
            ASSERT_EQ(index.Size("board"), static_cast<std::int64_t>(sorted.size()));
            // Asks for five more than the board holds: the page has to end at the last entry
            // instead of failing or padding.
            const auto page = index.Page("board", 1, static_cast<std::int64_t>(sorted.size()) + 5);
            ASSERT_EQ(page.size(), sorted.size());
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                EXPECT_EQ(page[i].place, static_cast<std::int64_t>(i) + 1);
                EXPECT_EQ(page[i].accountId, sorted[i].accountId);
                auto entry = index.EntryOf("board", sorted[i].accountId);
                ASSERT_TRUE(entry.has_value());
                EXPECT_EQ(entry->place, static_cast<std::int64_t>(i) + 1);
                EXPECT_EQ(entry->points, sorted[i].points);
                // Asking for the place of a stored points and seq pair gives that entry's own
                // place, so an entry must not be counted as ahead of itself.
                EXPECT_EQ(index.PlaceOf("board", sorted[i].points, sorted[i].seq), entry->place);
            }
        }
    }
    // A page from the middle is the model's slice.
    const auto sorted = Sorted(best);
    // Places count from 1 and the model from 0, so place 101 is sorted[100] and the page ends at
    // place 110.
    const auto middle = index.Page("board", 101, 10);
    ASSERT_EQ(middle.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(middle[static_cast<std::size_t>(i)].accountId, sorted[100 + i].accountId);
}

TEST(LeaderboardIndexTest, HearingAChangeAgainOrALowerOneChangesNothing) {
    LeaderboardIndex index;
    // Accounts 1 and 2 tie at 10 points, so seq 1 before seq 2 puts account 1 on place 1 and
    // account 2 on place 2.
    EXPECT_TRUE(index.Upsert("b", 1, 10, 1));
    EXPECT_TRUE(index.Upsert("b", 2, 10, 2));
    EXPECT_FALSE(index.Upsert("b", 1, 10, 1));  // its own change back from the database
    EXPECT_FALSE(index.Upsert("b", 2, 5, 3));
    // The same points with a later seq must not replace the entry, or hearing a post again could
    // cost an account its place among ties.
    EXPECT_FALSE(index.Upsert("b", 2, 10, 7));
    EXPECT_EQ(index.EntryOf("b", 2)->place, 2);
    // Raising account 2 to 11 has to move its existing entry past account 1, not add a second one;
    // the size checked below stays 2.
    EXPECT_TRUE(index.Upsert("b", 2, 11, 8));
    EXPECT_EQ(index.EntryOf("b", 2)->place, 1);
    EXPECT_EQ(index.Size("b"), 2);
    EXPECT_FALSE(index.EntryOf("b", 3).has_value());
    EXPECT_FALSE(index.EntryOf("none", 1).has_value());
    // On a board nobody has posted to, no score is ahead, so the place is 1 and not an error.
    EXPECT_EQ(index.PlaceOf("none", 5, 1), 1);
    // The board has two entries, so a page from place 3 starts just past the end. Place 0, asked
    // for next, is not moved up to 1 but gives an empty page too.
    EXPECT_TRUE(index.Page("b", 3, 10).empty());
    EXPECT_TRUE(index.Page("b", 0, 10).empty());
    EXPECT_EQ(index.Size("none"), 0);
}

// A database whose score scan drops the first row: the index rebuilt from
// it holds one score fewer than the database counts.
class LosingScan final : public server::Storage {
public:
    // Takes ownership of the wrapped storage. Inside the parentheses the name means the parameter,
    // not the member it initializes.
    explicit LosingScan(std::unique_ptr<server::Storage> inner) : inner(std::move(inner)) {}
    std::optional<std::int64_t> CreateAccount(const std::string& n, const std::string& h,
                                              const server::ProfileData& p) override {
        return inner->CreateAccount(n, h, p);
    }
    std::optional<server::AccountRow> AccountByName(const std::string& n) override { return inner->AccountByName(n); }
    std::optional<server::AccountRow> AccountById(std::int64_t id) override { return inner->AccountById(id); }
    std::vector<server::AccountRow> AccountsByIds(const std::vector<std::int64_t>& ids) override {
        return inner->AccountsByIds(ids);
    }
    bool SaveProfile(std::int64_t id, const server::ProfileData& p) override { return inner->SaveProfile(id, p); }
    void SaveSession(const std::string& t, std::int64_t id, std::int64_t e) override { inner->SaveSession(t, id, e); }
    std::optional<std::int64_t> SessionAccount(const std::string& t, std::int64_t now) override {
        return inner->SessionAccount(t, now);
    }
    void DeleteExpiredSessions(std::int64_t now) override { inner->DeleteExpiredSessions(now); }
    std::optional<server::ScoreRow> SubmitBest(const std::string& b, std::int64_t id, std::int64_t p) override {
        return inner->SubmitBest(b, id, p);
    }
    std::optional<server::ScoreRow> ScoreOf(const std::string& b, std::int64_t id) override {
        return inner->ScoreOf(b, id);
    }
    void ForEachScore(const std::function<void(const server::ScoreRow&)>& row) override {
        // The flag is local to the call, so each scan loses its own first row, and a scan with no
        // rows loses nothing.
        bool first = true;
        inner->ForEachScore([&](const server::ScoreRow& r) {
            if (!first) row(r);
            first = false;
        });
    }
    // The count is passed on unchanged; that it still includes the dropped row is what makes the
    // two disagree.
    std::int64_t CountScores(const std::string& b) override { return inner->CountScores(b); }
    std::int64_t PlaceByCount(const std::string& b, std::int64_t p, std::int64_t s) override {
        return inner->PlaceByCount(b, p, s);
    }
    bool CreateGroup(const std::string& n, const std::vector<std::int64_t>& m) override {
        return inner->CreateGroup(n, m);
    }
    server::JoinResult JoinGroup(const std::string& n, std::int64_t id) override { return inner->JoinGroup(n, id); }
    std::vector<server::GroupRow> GroupsOf(std::int64_t id) override { return inner->GroupsOf(id); }
    std::string GetOrCreateMeta(const std::string& k, const std::string& v) override {
        return inner->GetOrCreateMeta(k, v);
    }
    void SaveStartEvent(const server::StartEventRow& e) override { inner->SaveStartEvent(e); }
    std::vector<server::StartEventRow> StartEventsOf(const std::string& i) override { return inner->StartEventsOf(i); }
    void SaveAdImpression(const server::AdImpressionRow& a) override { inner->SaveAdImpression(a); }
    std::vector<server::AdImpressionRow> AdImpressionsOf(const std::string& u) override {
        return inner->AdImpressionsOf(u);
    }

private:
    std::unique_ptr<server::Storage> inner;
};

// Wraps each connection in a LosingScan, so whichever one the index is rebuilt through, the scan
// comes up short. The database is only borrowed and must outlive this object.
class LosingDatabase final : public server::Database {
public:
    explicit LosingDatabase(server::Database& inner) : inner(inner) {}
    std::unique_ptr<server::Storage> Connect() override { return std::make_unique<LosingScan>(inner.Connect()); }
    int SchemaVersion() override { return inner.SchemaVersion(); }
    bool Listen(server::ScoreListener listener) override { return inner.Listen(std::move(listener)); }

private:
    server::Database& inner;
};

// Gives these tests a suite name of their own, to be instantiated at the end over each database in
// TestDatabases().
class IndexRebuildTest : public ApiFixture {};

TEST_P(IndexRebuildTest, TheIndexIsRebuiltFromTheDatabaseAtStart) {
    std::vector<TestAccount> accounts;
    for (int i = 0; i < 6; ++i) {
        accounts.push_back(Create("device-" + std::to_string(4000 + i)));
        // Points come out as 0, 3, 2, 1, 0, 3. Odd i go to "_varnok" with 3, 1, 3 and even i to
        // "other" with 0, 2, 0, so both boards hold a tie that only seq can settle.
        Submit(accounts.back(), (i * 7) % 4, i % 2 ? "_varnok" : "other");
    }
    auto storage = database->Connect();
    // A second shared state on the same database, as a restarted server would build it. The
    // fixture's own index took the posts as they came, so comparing the two sets rebuilding
    // against following along.
    auto rebuilt = server::MakeShared(*database, settings, [this] { return nowSec; });
    for (const std::string board : {"_varnok", "other"}) {
        EXPECT_EQ(rebuilt->index->Size(board), storage->CountScores(board));
        EXPECT_EQ(rebuilt->index->Size(board), shared->index->Size(board));
        for (const TestAccount& account : accounts) {
            auto score = storage->ScoreOf(board, account.id);
            auto entry = rebuilt->index->EntryOf(board, account.id);
            // Each account posted to one board only, so on the other one both the database and the
            // index must have nothing for it.
            ASSERT_EQ(score.has_value(), entry.has_value());
            if (!score) continue;
            // PlaceByCount has the database work out the place, which checks the index against
            // something other than its own order.
            EXPECT_EQ(entry->place, storage->PlaceByCount(board, score->points, score->seq));
            EXPECT_EQ(entry->place, shared->index->EntryOf(board, account.id)->place);
        }
    }
}

TEST_P(IndexRebuildTest, AnIndexThatDoesNotMatchTheCountRefusesToStart) {
    TestAccount a = Create("device-000a");
    TestAccount b = Create("device-000b");
    Submit(a, 3);
    Submit(b, 4);
    // Two scores are stored, but the scan will deliver one: the rebuilt index holds 1 where the
    // database counts 2.
    LosingDatabase losing(*database);
    try {
        server::MakeShared(losing, settings, [this] { return nowSec; });
        FAIL() << "a start on a mismatched index must throw";
    } catch (const server::StorageError& error) {
        // The error has to name the board that does not match, so that whoever starts the server
        // knows where to look.
        EXPECT_NE(std::string(error.what()).find("_varnok"), std::string::npos) << error.what();
    }
}

// A database that, like one shared by several processes, tells of score
// changes: the test plays the other process.
class HeardDatabase final : public server::Database {
public:
    explicit HeardDatabase(server::Database& inner) : inner(inner) {}
    std::unique_ptr<server::Storage> Connect() override { return inner.Connect(); }
    int SchemaVersion() override { return inner.SchemaVersion(); }
    // Keeps the callback instead of subscribing to anything, and returns true as a database that
    // can notify would. The test then calls it by hand.
    bool Listen(server::ScoreListener heard) override {
        listener = std::move(heard);
        return true;
    }
    server::ScoreListener listener;

private:
    server::Database& inner;
};

TEST_P(IndexRebuildTest, AChangeHeardFromAnotherProcessMovesThePlaces) {
    TestAccount a = Create("device-000a");
    TestAccount b = Create("device-000b");
    // Posted before heardShared exists, so a's 10 gets into that index through the rebuild and not
    // through the listener.
    Submit(a, 10);
    HeardDatabase heard(*database);
    auto heardShared = server::MakeShared(heard, settings, [this] { return nowSec; });
    ASSERT_TRUE(heard.listener);
    server::BackendApi other(heardShared, database->Connect());

    // Another process stored b's 12 (and with it the database's row).
    auto stored = database->Connect()->SubmitBest("_varnok", b.id, 12);
    ASSERT_TRUE(stored.has_value());
    heard.listener(*stored);
    heard.listener(*stored);                                   // heard twice
    heard.listener(server::ScoreRow{"_varnok", a.id, 10, 1});  // a's own, heard back
    ApiResult top = other.TopScores(a.caller, "_varnok", "1", "10");
    ASSERT_EQ(top.body["entries"].size(), 2u);
    EXPECT_EQ(top.body["entries"][0]["accountId"], std::to_string(b.id));
    EXPECT_EQ(top.body["entries"][1]["accountId"], std::to_string(a.id));
    // b's 12 pushed a's 10 from place 1 to 2; the repeated rows before it must not have moved
    // anything.
    EXPECT_EQ(other.AccountScore(a.caller, "_varnok").body["entry"]["place"], 2);
}

// Several server threads, each with its own connection, post at once: every
// post is stored and the shared index agrees with the database's order.
TEST_P(IndexRebuildTest, ThreadsPostingAtOnceLeaveTheIndexAndTheDatabaseInStep) {
    std::vector<TestAccount> accounts;
    for (int i = 0; i < 8; ++i) accounts.push_back(Create("device-" + std::to_string(6000 + i)));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // captures by reference stay valid because the threads are joined before this scope ends.
        threads.emplace_back([&, t] {
            server::BackendApi api(shared, database->Connect());
            for (int i = 0; i < 40; ++i) {
                // The offset t makes threads meet on the same accounts: account 3 is posted by
                // thread 0 at i = 3 with 11 points and by thread 1 at i = 2 with 35. Each thread
                // visits each account five times.
                const TestAccount& account = accounts[static_cast<std::size_t>((t + i) % 8)];
                server::Caller caller = account.caller;
                caller.tokenHash += std::to_string(t);  // a write budget per thread
                ApiResult result =
                    api.SubmitScore(caller, "_varnok", {{"score", std::to_string((i * 37 + t * 11) % 50)}});
                // Many of these posts are below the account's best, yet they too must be answered
                // with 200.
                EXPECT_EQ(result.status, 200) << result.body.dump();
            }
        });
    }
    // The comparison needs a state at rest: before the joins a post could be in the database and
    // not yet in the index.
    for (std::thread& thread : threads) thread.join();
    auto storage = database->Connect();
    EXPECT_EQ(shared->index->Size("_varnok"), storage->CountScores("_varnok"));
    for (const TestAccount& account : accounts) {
        auto score = storage->ScoreOf("_varnok", account.id);
        auto entry = shared->index->EntryOf("_varnok", account.id);
        ASSERT_TRUE(score && entry);
        EXPECT_EQ(entry->points, score->points);
        // The place depends on seq as well as points, so this also catches an index that kept the
        // right points with another post's seq.
        EXPECT_EQ(entry->place, storage->PlaceByCount("_varnok", score->points, score->seq));
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, IndexRebuildTest, ::testing::ValuesIn(TestDatabases()), DatabaseName);

}  // namespace
}  // namespace sky::test
