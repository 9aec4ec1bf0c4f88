// The real skyturret-server as a child process for the HTTP tests: started
// on a port it picks itself on a fresh SQLite file (or a fresh database on
// the PostgreSQL server that SKYTURRET_TEST_POSTGRES names), ready once it has printed
// its listening line, stopped with SIGTERM. Killed and reaped when the
// object goes, so a failed assertion leaves no process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/server/postgres_test_database.h"

namespace sky::test {

enum class ServerDatabase { Sqlite, Postgres };

// SQLite and PostgreSQL; a PostgreSQL case skips when SKYTURRET_TEST_POSTGRES
// is not set (SKIP_WITHOUT_SERVER_DATABASE), so the cases are the same in
// every run and CTest lists them all.
std::vector<ServerDatabase> ServerDatabases();
#define SKIP_WITHOUT_SERVER_DATABASE(database)                 \
    if ((database) == ::sky::test::ServerDatabase::Postgres) { \
        SKY_SKIP_WITHOUT_POSTGRES();                           \
    }
std::string ServerDatabaseLabel(ServerDatabase database);
// A name no other test (nor another run on the same PostgreSQL database)
// uses: `prefix` and random letters.
std::string UniqueName(const std::string& prefix);

// Options every test server gets: a cheap password hash and two threads.
std::vector<std::string> FastServerArgs();

class ServerProcess {
public:
    // `reuse`: another server's Database() to serve (a restart on its
    // data); empty: a fresh database.
    explicit ServerProcess(ServerDatabase database = ServerDatabase::Sqlite, std::vector<std::string> extraArgs = {},
                           const std::string& reuse = "");
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Whether it printed its listening line; the port it gave.
    bool Listening() const { return port != 0; }
    std::uint16_t Port() const { return port; }
    // The first line on standard output ("listening on ..." when it started).
    const std::string& FirstLine() const { return firstLine; }
    // What it printed on standard output up to and with that line (the
    // lines printed with it in one write come along).
    const std::string& StartOutput() const { return startOutput; }
    // The SQLite file or the PostgreSQL connection string it serves.
    const std::string& Database() const { return database; }

    // Sends SIGTERM and waits for it to end: its exit code, -1 when a
    // signal ended it.
    int Terminate();
    // Waits for it to end by itself: its exit code, -1 when a signal ended it.
    int WaitForExit();
    // Sends `signal` without waiting.
    void Signal(int signal);
    // Waits until standard error holds `text` (bounded, a safety net).
    bool WaitForErr(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(30));
    std::string Err() const;

private:
    int Reap();

    TempDir dir{"skyturret-server-test"};
    std::unique_ptr<PostgresTestDatabase> freshPostgres;
    std::string database;
    pid_t pid = -1;
    std::uint16_t port = 0;
    std::string firstLine;
    std::string startOutput;
    int errFd = -1;
    std::thread errReader;
    mutable std::mutex errMutex;
    std::condition_variable errChanged;
    std::string err;
    bool errEnded = false;
};

}  // namespace sky::test
