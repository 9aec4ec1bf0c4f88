// The PostgreSQL back end's own behaviour: migrations, notifications between
// processes, lost connections, and what an acknowledged score survives. What
// both back ends share is tested on both elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/storage.h"
#include "tests/common/temp_dir.h"
#include "tests/server/postgres_test_database.h"

namespace sky::test {
namespace {

using server::Database;
using server::OpenPostgres;
using server::ScoreRow;
using server::StorageError;
using server::pg::Int64At;
using server::pg::Statement;

// Only a safety net for a fault: every wait below ends at its event.
constexpr auto kEventBound = std::chrono::seconds(30);

// One line per row, such as "kills 5 20 8" for board, account, points and seq, so that whole lists
// can be compared and a failure prints readably.
std::string Text(const ScoreRow& row) {
    return row.board + " " + std::to_string(row.accountId) + " " + std::to_string(row.points) + " " +
           std::to_string(row.seq);
}

// What a listener heard, in order.
class HeardScores {
public:
    server::ScoreListener Listener() {
        // The callback holds a pointer to this object, so HeardScores must outlive the Database it
        // is given to. The tests declare it first, which destroys it last.
        return [this](const ScoreRow& row) {
            std::lock_guard lock(mutex);
            rows.push_back(Text(row));
            changed.notify_all();
        };
    }
    // The rows heard once there are at least `count` (fewer only when the
    // bound ran out).
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        // The condition is tested before the first wait, so rows that came earlier are not missed.
        // When the bound runs out the short list is returned, and the caller's comparison fails
        // instead of hanging.
        changed.wait_for(lock, kEventBound, [&] { return rows.size() >= count; });
        // Copied while the lock is held, since the listener may still be adding rows.
        return rows;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> rows;
};

// Throws when the name is taken, so a test that reuses a name stops there instead of going on with
// an account it did not make.
std::int64_t NewAccount(server::Storage& storage, const std::string& name) {
    auto id = storage.CreateAccount(name, "hash", {});
    if (!id) throw std::runtime_error("the account exists");
    return *id;
}

// Reads the first column of the first row as an integer, so it serves any query with a single
// number as its result, not only counts.
std::int64_t Count(PostgresTestDatabase& database, const char* sql) {
    return Int64At(database.Sql().Exec(Statement{"", sql}).get(), 0, 0);
}

// The 30000 makes pg_terminate_backend wait up to that many milliseconds for each backend to end,
// so the connections are gone when the test goes on. The application name is matched whole:
// "skyturret-server" does not hit "skyturret-server listener". Other databases on the same server
// are left alone.
void TerminateBackends(PostgresTestDatabase& database, const std::string& applicationName) {
    database.Sql().Exec(Statement{"",
                                  "SELECT pg_terminate_backend(pid, 30000) FROM pg_stat_activity "
                                  "WHERE datname = current_database() AND application_name = $1"},
                        {applicationName});
}

TEST(PostgresStorage, MigrationsRunOnceEachAndASecondOpenChangesNothing) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    int version = OpenPostgres(database.url())->SchemaVersion();
    EXPECT_GE(version, 1);
    std::string applied = "SELECT count(*) FROM schema_version";
    // One row per applied migration: a version of 3 goes with three rows, and a migration recorded
    // twice would raise the count above the version.
    EXPECT_EQ(Count(database, applied.c_str()), version);
    // xmin is the id of the transaction that wrote the row. If the second open deleted and
    // reinserted the row or updated it, the count could stay the same, but this number would
    // change.
    std::int64_t stamp = Count(database, "SELECT xmin::text::bigint FROM schema_version ORDER BY version DESC LIMIT 1");

    EXPECT_EQ(OpenPostgres(database.url())->SchemaVersion(), version);
    EXPECT_EQ(Count(database, applied.c_str()), version);
    EXPECT_EQ(Count(database, "SELECT xmin::text::bigint FROM schema_version ORDER BY version DESC LIMIT 1"), stamp);
}

// A database the first server made (no start events nor ads shown yet) keeps its
// accounts and takes start events once this server opens it.
TEST(PostgresStorage, ADatabaseOfTheFirstSchemaGainsTheStartEventsAndAdsShownAndKeepsItsData) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    const int version = OpenPostgres(database.url())->SchemaVersion();
    // With a single version there would be nothing to take back, and the test would pass without
    // running a migration.
    ASSERT_GE(version, 2);
    // The temporary Database and Storage live until the end of this full statement, long enough
    // for the account to be created.
    NewAccount(*OpenPostgres(database.url())->Connect(), "device-0001");
    database.Sql().Exec(Statement{"", "DROP TABLE analytics_starts"});
    database.Sql().Exec(Statement{"", "DROP TABLE ad_impressions"});
    database.Sql().Exec(Statement{"", "DROP TABLE purchases"});
    // Dropping the later tables and removing the rows above 1 together put the database back at
    // version 1, so the next open has the later migrations to run again.
    database.Sql().Exec(Statement{"", "DELETE FROM schema_version WHERE version > 1"});

    auto reopened = OpenPostgres(database.url());
    EXPECT_EQ(reopened->SchemaVersion(), version);
    auto storage = reopened->Connect();
    EXPECT_TRUE(storage->AccountByName("device-0001").has_value());
    // Writing and reading back shows that the tables are usable again, which the version number
    // alone would not.
    storage->SaveStartEvent({"3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c", "1.0", std::string(64, 'a'), "ru", 7});
    EXPECT_EQ(storage->StartEventsOf(std::string(64, 'a')).size(), 1u);
    storage->SaveAdImpression({"0123456789abcdef", "aero_0", true, 7});
    EXPECT_EQ(storage->AdImpressionsOf("0123456789abcdef").size(), 1u);
}

TEST(PostgresStorage, ProcessesOpeningAtOnceMigrateOnceAndAllStart) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    constexpr int kOpeners = 4;
    // Holds the threads back until all four have arrived, so that their opens overlap as far as
    // possible.
    std::latch start(kOpeners);
    // Each thread writes only the slot of its own index, so the vectors need no lock. A slot left
    // at -1 means that opener never got a version.
    std::vector<int> versions(kOpeners, -1);
    std::vector<std::string> errors(kOpeners);
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpeners; ++i) {
        openers.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                versions[i] = OpenPostgres(database.url())->SchemaVersion();
            } catch (const StorageError& error) {
                // An exception leaving a thread function would end the whole test program, so the
                // message is kept and checked after the join.
                errors[i] = error.what();
            }
        });
    }
    for (std::thread& opener : openers) opener.join();
    for (int i = 0; i < kOpeners; ++i) {
        EXPECT_EQ(errors[i], "") << "opener " << i;
        EXPECT_EQ(versions[i], versions[0]) << "opener " << i;
    }
    // Had two openers both recorded a migration, there would be more rows than the version says.
    EXPECT_EQ(Count(database, "SELECT count(*) FROM schema_version"), versions[0]);
}

TEST(PostgresStorage, ADatabaseOfANewerServerIsRefusedAndKept) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    // Creates the schema first, so that the row for version 999 has a table to go into.
    OpenPostgres(database.url());
    database.Sql().Exec(Statement{"", "INSERT INTO schema_version (version) VALUES (999)"});
    try {
        OpenPostgres(database.url());
        FAIL() << "opened a schema of a newer version";
    } catch (const StorageError& error) {
        EXPECT_NE(std::string(error.what()).find("version 999"), std::string::npos) << error.what();
    }
    // Refusing must leave the database as it was: the newer server's version row is still there
    // afterwards.
    EXPECT_EQ(Count(database, "SELECT max(version) FROM schema_version"), 999);
}

TEST(PostgresStorage, AnImprovedScoreIsHeardByEveryDatabaseOnItAndALowerOneByNone) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    HeardScores heardHere, heardThere;
    std::unique_ptr<Database> here = OpenPostgres(database.url());
    std::unique_ptr<Database> there = OpenPostgres(database.url());
    // Both listen before the first post, so no notification can be sent too early for either to
    // hear.
    ASSERT_TRUE(here->Listen(heardHere.Listener()));
    ASSERT_TRUE(there->Listen(heardThere.Listener()));

    auto storage = here->Connect();
    std::int64_t id = NewAccount(*storage, "pilot_one");
    auto first = storage->SubmitBest("kills", id, 10);
    ASSERT_TRUE(first);
    // Below the best and equal to it are both refused: only a strictly higher score is stored.
    EXPECT_FALSE(storage->SubmitBest("kills", id, 5));
    EXPECT_FALSE(storage->SubmitBest("kills", id, 10));
    auto better = storage->SubmitBest("kills", id, 20);
    ASSERT_TRUE(better);
    EXPECT_GT(better->seq, first->seq);

    // Notifications arrive in commit order: had the lower scores sent
    // anything, it would come between these two.
    std::vector<std::string> expected = {Text(*first), Text(*better)};
    // The database that posted hears its own changes as well, in the same order as the other one.
    EXPECT_EQ(heardHere.WaitFor(2), expected);
    EXPECT_EQ(heardThere.WaitFor(2), expected);
}

TEST(PostgresStorage, ProcessesOnOneDatabaseDrawSeqFromOneSequenceSoTiesRankAlikeEverywhere) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    std::unique_ptr<Database> here = OpenPostgres(database.url());
    std::unique_ptr<Database> there = OpenPostgres(database.url());
    auto fromHere = here->Connect();
    auto fromThere = there->Connect();
    std::vector<std::int64_t> seqs;
    for (int i = 0; i < 3; ++i) {
        // Posts alternate between the two connections. If each drew from a block of its own, say 1
        // to 10 and 11 to 20, the seqs would come as 1, 11, 2 and fail the order check. Each
        // account is new, so SubmitBest has a row to return.
        seqs.push_back(fromHere->SubmitBest("kills", NewAccount(*fromHere, "here_" + std::to_string(i)), 7)->seq);
        seqs.push_back(fromThere->SubmitBest("kills", NewAccount(*fromThere, "there_" + std::to_string(i)), 7)->seq);
    }
    EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
    // Sorted and without equal neighbours means strictly rising, so no seq was handed out twice.
    EXPECT_EQ(std::adjacent_find(seqs.begin(), seqs.end()), seqs.end());
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        // All six scores have 7 points, so the place follows from seq alone: seqs[0] is on place 1
        // and seqs[5] on place 6, whichever connection asks.
        EXPECT_EQ(fromHere->PlaceByCount("kills", 7, seqs[i]), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(fromThere->PlaceByCount("kills", 7, seqs[i]), static_cast<std::int64_t>(i + 1));
    }
}

TEST(PostgresStorage, AMalformedNotificationIsIgnoredAndTheNextOneHeard) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    HeardScores heard;
    std::unique_ptr<Database> db = OpenPostgres(database.url());
    ASSERT_TRUE(db->Listen(heard.Listener()));
    // A good payload is board, account, points and seq, parted by tabs. The cases cover wrong
    // field counts, a bad board name, numbers with a sign, a leading zero or a space, values out
    // of range, such as a seq one past the largest 64-bit integer, and a trailing newline.
    const std::vector<std::string> malformed = {
        "",
        "kills",
        "kills\t1\t2",
        "kills\t1\t2\t3\t4",
        "\t1\t2\t3",
        std::string(33, 'b') + "\t1\t2\t3",
        "kills now\t1\t2\t3",
        "kills;DROP\t1\t2\t3",
        "kills\t0\t2\t3",
        "kills\t-1\t2\t3",
        "kills\t+1\t2\t3",
        "kills\t01\t2\t3",
        "kills\t1\t 2\t3",
        "kills\t1\t1000000001\t3",
        "kills\t1\t2\t0",
        "kills\t1\t2\t9223372036854775808",
        "kills\t1\t2\t3\n",
        "kills\t1\tten\t3",
    };
    Statement notify{"", "SELECT pg_notify('score_changed', $1)"};
    for (const std::string& payload : malformed) database.Sql().Exec(notify, {payload});
    // The good payload sits on the limits: a board of 32 characters, the largest 64-bit account id
    // and 1000000000 points. It shows that the refusals above do not start one too early.
    database.Sql().Exec(notify, {std::string(32, 'b') + "\t9223372036854775807\t1000000000\t7"});

    std::vector<std::string> expected = {std::string(32, 'b') + " 9223372036854775807 1000000000 7"};
    // Notifications arrive in the order sent, so a malformed one that got through would stand
    // before this row and break the comparison.
    EXPECT_EQ(heard.WaitFor(1), expected);
}

TEST(PostgresStorage, AListenerThatLostItsConnectionReconnectsAndReplaysTheStoredScores) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    HeardScores heard;
    std::unique_ptr<Database> db = OpenPostgres(database.url());
    ASSERT_TRUE(db->Listen(heard.Listener()));
    auto storage = db->Connect();
    auto before = storage->SubmitBest("kills", NewAccount(*storage, "pilot_one"), 3);
    ASSERT_TRUE(before);
    // The first notification must be in before the connection is cut; otherwise the second row
    // awaited below could not be told from a late first one.
    ASSERT_EQ(heard.WaitFor(1).size(), 1u);

    // Ends only the listener's connection. The storage has its own under another application name
    // and can go on posting.
    TerminateBackends(database, "skyturret-server listener");
    // The replay hears the stored score again; a change after it is heard
    // as it happens.
    EXPECT_EQ(heard.WaitFor(2).at(1), Text(*before));
    auto after = storage->SubmitBest("kills", NewAccount(*storage, "pilot_two"), 4);
    ASSERT_TRUE(after);
    EXPECT_EQ(heard.WaitFor(3).at(2), Text(*after));
}

TEST(PostgresStorage, AStorageReconnectsOnceAfterItsConnectionIsLostAndThrowsWhenTheDatabaseIsGone) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    std::unique_ptr<Database> db = OpenPostgres(database.url());
    auto storage = db->Connect();
    std::int64_t id = NewAccount(*storage, "pilot_one");
    ASSERT_TRUE(storage->SubmitBest("kills", id, 3));

    TerminateBackends(database, "skyturret-server");
    // The storage finds its connection dead on this call and has to reconnect within it: the
    // caller gets the answer, not an error.
    EXPECT_EQ(storage->ScoreOf("kills", id)->points, 3);

    database.Drop();
    // With the database dropped, reconnecting fails as well, and that must come out as a
    // StorageError. The second call checks that the same object keeps reporting it.
    EXPECT_THROW(storage->ScoreOf("kills", id), StorageError);
    EXPECT_THROW(storage->CountScores("kills"), StorageError);
}

TEST(PostgresStorage, AnUnreachableDatabaseThrowsAMessageWithoutThePassword) {
    // An empty directory used as the socket directory: no server listens there, so the connection
    // fails on any machine. This test therefore runs without a PostgreSQL server too.
    TempDir noServer("skyturret-no-postgres");
    const std::string password = "Sekrit-Passw0rd";
    // The ways to fail differ because each may word its message differently: a refused TCP port, a
    // missing socket given as a URL and as keywords, and a URL that cannot be parsed since %zz is
    // no valid escape.
    std::vector<std::string> urls = {
        "postgresql://pilot:" + password + "@127.0.0.1:1/skyturret?connect_timeout=5",
        "postgresql://pilot:" + password + "@/skyturret?host=" + noServer.path().string(),
        "host=" + noServer.path().string() + " user=pilot password=" + password + " dbname=skyturret",
        "postgresql://pilot:" + password + "@/skyturret?host=" + noServer.path().string() + "&bad%zz=1",
    };
    // With a server at hand, a failure reported by the server itself is covered too: it is
    // reached, but the database does not exist.
    if (!PostgresTestUrl().empty()) {
        urls.push_back(WithDatabase(PostgresTestUrl(), "skyturret_no_such_database") + " password=" + password);
    }
    for (const std::string& url : urls) {
        try {
            OpenPostgres(url);
            ADD_FAILURE() << "opened an unreachable database";
        } catch (const StorageError& error) {
            std::string message = error.what();
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find(password), std::string::npos) << message;
        }
    }
}

// The child's half of the crash test: submits ever better scores and writes
// "<account> <points>" to `out` once each is acknowledged; never returns.
[[noreturn]] void SubmitAndReport(const std::string& url, int out) {
    try {
        auto db = OpenPostgres(url);
        auto storage = db->Connect();
        for (int i = 1;; ++i) {
            std::int64_t id = NewAccount(*storage, "pilot_" + std::to_string(i));
            for (int points = 1; points <= 3; ++points) {
                // points * i rises within each account, 2, 4, 6 for i = 2, so each post beats the
                // last one and a refusal is a fault.
                if (!storage->SubmitBest("kills", id, points * i)) _exit(3);
                std::string line = std::to_string(id) + " " + std::to_string(points * i) + "\n";
                // Written straight to the pipe, with no buffer in this process, and only after
                // SubmitBest has returned. A line the parent can read therefore stands for a score
                // already acknowledged.
                if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
            }
        }
    } catch (...) {
        _exit(2);
    }
}

TEST(PostgresStorage, EveryAcknowledgedScoreIsStoredAfterTheWriterIsKilled) {
    SKY_SKIP_WITHOUT_POSTGRES();
    PostgresTestDatabase database;
    // Brings the schema up before the fork, so the child's time goes into posting and not into
    // migrations.
    OpenPostgres(database.url());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        SubmitAndReport(database.url(), fds[1]);
    }
    // The parent must give up its copy of the write end, or read would never report the end of the
    // pipe if the child stopped early.
    close(fds[1]);

    // Reads acknowledgements until there are enough, then kills the writer
    // in the middle of whatever it does next.
    constexpr std::size_t kAcknowledged = 60;
    std::string received;
    while (std::count(received.begin(), received.end(), '\n') < static_cast<long>(kAcknowledged)) {
        pollfd fd{fds[0], POLLIN, 0};
        // Anything but 1 means that the bound ran out or poll failed, so a stuck writer ends the
        // test instead of blocking it in read.
        ASSERT_EQ(poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kEventBound).count())), 1);
        char buffer[256];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0) << "the writer stopped";
        received.append(buffer, static_cast<std::size_t>(got));
    }
    // SIGKILL cannot be caught, so the writer gets no chance to finish a post or close its
    // connection.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // True only if the signal ended the child. Had it left by one of its own exit codes, the crash
    // under test would not have happened.
    EXPECT_TRUE(WIFSIGNALED(status));
    // What it wrote after the count may be cut short: only whole lines count.
    received.resize(received.rfind('\n') + 1);
    close(fds[0]);

    auto storage = OpenPostgres(database.url())->Connect();
    std::size_t start = 0, checked = 0;
    while (start < received.size()) {
        std::size_t end = received.find('\n', start);
        std::int64_t id = 0, points = 0;
        std::istringstream line(received.substr(start, end - start));
        ASSERT_TRUE(line >> id >> points);
        auto stored = storage->ScoreOf("kills", id);
        ASSERT_TRUE(stored) << "account " << id;
        // At least, not equal: an account has up to three lines, and a better score may have been
        // stored without its line being read. Account 5 acknowledged at 4 may well hold 8.
        EXPECT_GE(stored->points, points) << "account " << id;
        start = end + 1;
        ++checked;
    }
    // Keeps the loop from passing on too little: at least the 60 acknowledgements waited for must
    // have been checked.
    EXPECT_GE(checked, kAcknowledged);
}

}  // namespace
}  // namespace sky::test
