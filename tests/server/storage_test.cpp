// The storage back ends: migrations, what survives reopening, the order of
// scores; for SQLite also a file from a newer server and a killed process.
#include "server/storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/common/temp_dir.h"
#include "tests/server/test_databases.h"

namespace sky::test {
namespace {

using server::Database;
using server::StorageError;

// Runs each TEST_P once for every entry of TestDatabases. Open passes the same folder on every
// call, and the tests count on a second Open reaching the data of the first.
class StorageTest : public ::testing::TestWithParam<TestDatabase> {
protected:
    void SetUp() override { SKY_SKIP_WHEN_UNAVAILABLE(GetParam()); }
    std::unique_ptr<Database> Open() { return GetParam().open(dir.path().string()); }
    TempDir dir{"skyturret-storage-test"};
};

TEST_P(StorageTest, MigrationsRunOnceAndReopeningKeepsTheData) {
    std::int64_t id = 0;
    int version = 0;
    {
        // The inner scope closes the storage and then the database, so the checks below read what
        // was stored and not what an open object remembers.
        auto database = Open();
        version = database->SchemaVersion();
        EXPECT_GE(version, 1);
        auto storage = database->Connect();
        id = storage->CreateAccount("device-0001", "hash", {{"fly_player", "{}"}}).value();
        storage->SubmitBest("_varnok", id, 12);
        storage->SaveSession("tokenhash", id, 500);
        storage->CreateGroup("Test Group", {id});
        EXPECT_EQ(storage->GetOrCreateMeta("alias_key", "first"), "first");
    }
    auto database = Open();
    // An unchanged version after the second Open shows that no migration moved the schema again.
    EXPECT_EQ(database->SchemaVersion(), version);
    auto storage = database->Connect();
    auto account = storage->AccountById(id);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->name, "device-0001");
    EXPECT_EQ(account->passwordHash, "hash");
    EXPECT_EQ(account->profileData, (server::ProfileData{{"fly_player", "{}"}}));
    EXPECT_EQ(storage->ScoreOf("_varnok", id)->points, 12);
    // The session was saved with end time 500, and the end is exclusive: it still answers at 499
    // and no longer at 500.
    EXPECT_EQ(storage->SessionAccount("tokenhash", 499), id);
    EXPECT_FALSE(storage->SessionAccount("tokenhash", 500).has_value());
    ASSERT_EQ(storage->GroupsOf(id).size(), 1u);
    // The first value stays for good: "second" is only a proposal for a missing key and is ignored
    // here.
    EXPECT_EQ(storage->GetOrCreateMeta("alias_key", "second"), "first");
    // A name already taken gives an empty result, not an exception.
    EXPECT_FALSE(storage->CreateAccount("device-0001", "other", {}).has_value());
}

TEST_P(StorageTest, OnlyABetterScoreIsStoredWithANewSequenceNumber) {
    auto database = Open();
    auto storage = database->Connect();
    auto a = storage->CreateAccount("device-000a", "h", {}).value();
    auto b = storage->CreateAccount("device-000b", "h", {}).value();
    auto first = storage->SubmitBest("_varnok", a, 5);
    ASSERT_TRUE(first.has_value());
    // An equal score counts as no improvement, so the account keeps its older sequence number and
    // with it its place in a tie.
    EXPECT_FALSE(storage->SubmitBest("_varnok", a, 5).has_value());
    EXPECT_FALSE(storage->SubmitBest("_varnok", a, 4).has_value());
    auto tie = storage->SubmitBest("_varnok", b, 5);
    ASSERT_TRUE(tie.has_value());
    EXPECT_GT(tie->seq, first->seq);
    // Both accounts have 5 points, and the lower sequence number wins: the first is placed 1, the
    // tie 2. A score of 6 has nobody ahead of it and would be placed 1.
    EXPECT_EQ(storage->PlaceByCount("_varnok", 5, first->seq), 1);
    EXPECT_EQ(storage->PlaceByCount("_varnok", 5, tie->seq), 2);
    EXPECT_EQ(storage->PlaceByCount("_varnok", 6, 0), 1);
    EXPECT_EQ(storage->CountScores("_varnok"), 2);
    EXPECT_EQ(storage->CountScores("other"), 0);
    auto raised = storage->SubmitBest("_varnok", a, 9);
    ASSERT_TRUE(raised.has_value());
    // A raise takes a fresh number, so an account that climbs to a score ranks behind those who
    // already held it.
    EXPECT_GT(raised->seq, tie->seq);
    std::map<std::int64_t, std::int64_t> seen;
    // The map is keyed by account, so the order in which the rows arrive does not matter.
    storage->ForEachScore([&](const server::ScoreRow& row) { seen[row.accountId] = row.points; });
    EXPECT_EQ(seen, (std::map<std::int64_t, std::int64_t>{{a, 9}, {b, 5}}));
    // Another connection sees what this one committed.
    auto other = database->Connect();
    EXPECT_EQ(other->ScoreOf("_varnok", a)->points, 9);
    // Unknown ids are left out without an error: 999 is no account here, so three ids give two
    // rows.
    EXPECT_EQ(other->AccountsByIds({b, a, 999}).size(), 2u);
}

TEST_P(StorageTest, AFailedCallLeavesNothingAndItsMessageCarriesNoValue) {
    auto database = Open();
    auto storage = database->Connect();
    auto id = storage->CreateAccount("device-0001", "h", {}).value();
    // A member that does not exist breaks the members' foreign key half-way
    // through the call.
    try {
        // The database holds a single account, so id + 1000 cannot exist, while the valid id
        // before it lets the call get part of the way.
        storage->CreateGroup("secret-group-name", {id, id + 1000});
        FAIL() << "a member that does not exist must fail the call";
    } catch (const StorageError& error) {
        EXPECT_EQ(std::string(error.what()).find("secret-group-name"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(storage->GroupsOf(id).empty()) << "the group row went with the failed call";
    // The same name on the same connection must work now: a transaction left open or a leftover
    // row of the failed call could get in the way.
    EXPECT_TRUE(storage->CreateGroup("secret-group-name", {id}));
    EXPECT_EQ(storage->GroupsOf(id).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, ::testing::ValuesIn(TestDatabases()),
                         [](const auto& info) { return info.param.name; });

// Changes only the schema number in the file, an integer that SQLite stores for the application
// and does not interpret. It returns void because the ASSERT macros need that; a failed one leaves
// this helper, not the calling test.
void SetUserVersion(const std::string& file, int version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST(SqliteStorageTest, AFileOfANewerServerIsRefusedAndLeftAsItWas) {
    TempDir dir;
    const std::string file = (dir / "server.sqlite").string();
    int version = 0;
    {
        auto database = server::OpenSqlite(file);
        version = database->SchemaVersion();
        database->Connect()->CreateAccount("device-0001", "h", {});
    }
    // 99 stands for a schema beyond the one this server just wrote; the real number is kept in
    // version to be put back.
    SetUserVersion(file, 99);
    try {
        server::OpenSqlite(file);
        FAIL() << "a newer schema must be refused";
    } catch (const StorageError& error) {
        EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
    }
    // Only the number is restored, so finding the account afterwards shows that the refused open
    // did not cost the file its data.
    SetUserVersion(file, version);
    EXPECT_TRUE(server::OpenSqlite(file)->Connect()->AccountByName("device-0001").has_value());
}

// A file the first server made (no start events nor ads shown yet) keeps its
// accounts and takes start events once it is opened by this one.
TEST(SqliteStorageTest, AFileOfTheFirstSchemaGainsTheStartEventsAndAdsShownAndKeepsItsData) {
    TempDir dir;
    const std::string file = (dir / "server.sqlite").string();
    int version = 0;
    {
        auto database = server::OpenSqlite(file);
        version = database->SchemaVersion();
        database->Connect()->CreateAccount("device-0001", "h", {});
    }
    // At version 1 there would be no later migration to run, and the test would prove nothing.
    ASSERT_GE(version, 2);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // Imitates an old file by taking tables out of a current one. They must go before the
        // number is set back to 1, as a migration that creates a table would meet one already
        // there.
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE analytics_starts", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE ad_impressions", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE purchases", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    SetUserVersion(file, 1);
    auto database = server::OpenSqlite(file);
    EXPECT_EQ(database->SchemaVersion(), version);
    auto storage = database->Connect();
    EXPECT_TRUE(storage->AccountByName("device-0001").has_value());
    // These saves need the dropped tables, so they show that the migrations really made them again
    // and did not just raise the number.
    storage->SaveStartEvent({"3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c", "1.0", std::string(64, 'a'), "ru", 7});
    EXPECT_EQ(storage->StartEventsOf(std::string(64, 'a')).size(), 1u);
    storage->SaveAdImpression({"0123456789abcdef", "aero_0", true, 7});
    EXPECT_EQ(storage->AdImpressionsOf("0123456789abcdef").size(), 1u);
}

TEST(SqliteStorageTest, AFileThatIsNoDatabaseIsAClearError) {
    TempDir dir;
    WriteFile(dir / "server.sqlite", std::string(4096, 'x'));
    // SQLite reads a file's header on first use and not on opening it, so the error has to come
    // from work that OpenSqlite itself does.
    EXPECT_THROW(server::OpenSqlite((dir / "server.sqlite").string()), StorageError);
    // SQLite creates a missing file but not a missing folder.
    EXPECT_THROW(server::OpenSqlite((dir / "missing-folder" / "server.sqlite").string()), StorageError);
    EXPECT_EQ(ReadFile(dir / "server.sqlite"), std::string(4096, 'x')) << "the file is left as it was";
}

// A child process submits rising scores and writes each acknowledged one to
// a pipe; it is killed mid-run. Every score it reported must be stored.
TEST(SqliteStorageTest, AKilledProcessLosesNoAcknowledgedScore) {
    TempDir dir;
    const std::string file = (dir / "server.sqlite").string();
    std::vector<std::int64_t> ids;
    {
        // The scope closes this connection before the fork, because a SQLite connection must not
        // be carried into a child process.
        auto storage = server::OpenSqlite(file)->Connect();
        for (int i = 0; i < 4; ++i)
            ids.push_back(storage->CreateAccount("device-" + std::to_string(5000 + i), "h", {}).value());
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // The child leaves only through _exit, with 2 for an exception and 3 for a failed write.
        // Returning or unwinding would run the rest of the test program a second time in the copy.
        try {
            auto storage = server::OpenSqlite(file)->Connect();
            for (std::int64_t points = 1; points <= 200000; ++points) {
                // The scores go round the four accounts: 1 goes to ids[1], 4 to ids[0], 5 to
                // ids[1] again. Each account's own scores therefore rise, and every submit is an
                // improvement to store.
                const std::int64_t id = ids[static_cast<std::size_t>(points) % ids.size()];
                storage->SubmitBest("_varnok", id, points);
                const std::string line = std::to_string(id) + " " + std::to_string(points) + "\n";
                // Written only after SubmitBest has returned, so a line in the pipe means a
                // finished submit. Such short lines go into a pipe whole, so the kill cannot leave
                // half a number.
                if (write(pipeEnds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
            }
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    // With this end still open in the parent, the second reading loop would wait forever instead
    // of reaching the end.
    close(pipeEnds[1]);
    FILE* acks = fdopen(pipeEnds[0], "r");
    ASSERT_NE(acks, nullptr);
    std::map<std::int64_t, std::int64_t> acknowledged;
    long long id = 0;
    long long points = 0;
    int lines = 0;
    // 300 lines out of 200000 leave the child in the middle of its work when the kill comes.
    // Scores rise per account, so the last one read is the best acknowledged.
    while (lines < 300 && std::fscanf(acks, "%lld %lld", &id, &points) == 2) {
        acknowledged[id] = points;
        ++lines;
    }
    // SIGKILL cannot be caught, so the child gets no chance to close the database in order.
    kill(child, SIGKILL);
    // What the child reported before the kill landed still counts.
    while (std::fscanf(acks, "%lld %lld", &id, &points) == 2) acknowledged[id] = points;
    std::fclose(acks);
    int status = 0;
    // The child is reaped before the line count is checked, so an early stop leaves no zombie
    // behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(lines, 300) << "the child stopped early";
    EXPECT_TRUE(WIFSIGNALED(status));

    auto storage = server::OpenSqlite(file)->Connect();
    for (const auto& [account, best] : acknowledged) {
        auto stored = storage->ScoreOf("_varnok", account);
        ASSERT_TRUE(stored.has_value()) << account;
        // At least, not equal: the kill may land after a score is stored but before its line is
        // written, so the file can be ahead of the pipe.
        EXPECT_GE(stored->points, best) << account;
    }
}

}  // namespace
}  // namespace sky::test
