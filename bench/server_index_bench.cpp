// The leaderboard's place lookup at a million accounts: the server's
// in-memory index against counting the rows ahead in SQLite, and the
// server's start-up (alias key, index rebuild and its count check) on that
// data. The data is built once per run in a temporary folder and removed
// at exit.
//
// Set SKYTURRET_BENCH_ACCOUNTS to run on fewer accounts (a quick check).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/backend_api.h"
#include "server/leaderboard_index.h"
#include "server/storage.h"

namespace {

using namespace sky::server;

constexpr const char* kBoard = "_varnok";

std::int64_t AccountCount() {
    if (const char* text = std::getenv("SKYTURRET_BENCH_ACCOUNTS")) {
        const long long value = std::atoll(text);
        if (value > 0) return value;
    }
    return 1000000;
}

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = message ? message : "sqlite failed";
        sqlite3_free(message);
        throw std::runtime_error(reason);
    }
}

// The benchmark's database: made by the server's own migrations, then
// filled in one transaction straight through sqlite (the server's API would
// spend an Argon2 hash and a commit per account).
struct BenchData {
    std::filesystem::path folder;
    std::string file;
    std::int64_t accounts = 0;
    std::vector<ScoreRow> samples;  // random stored scores to look up

    BenchData() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyturret-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        folder = pattern;
        file = (folder / "server.sqlite").string();
        accounts = AccountCount();
        OpenSqlite(file);

        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open the bench database");
        Exec(db, "PRAGMA synchronous = OFF; BEGIN");
        sqlite3_stmt* account = nullptr;
        sqlite3_stmt* score = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO accounts (id, name, password_hash, created_at) VALUES (?1, ?2, 'x', 0)", -1,
                           &account, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO scores (board, account_id, points, seq) VALUES ('_varnok', ?1, ?2, ?3)", -1,
                           &score, nullptr);
        std::mt19937_64 random(10);
        std::uniform_int_distribution<std::int64_t> points(0, 200000);  // many ties, as kill counts have
        for (std::int64_t id = 1; id <= accounts; ++id) {
            const std::string name = "device-" + std::to_string(id);
            sqlite3_bind_int64(account, 1, id);
            sqlite3_bind_text(account, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(account);
            sqlite3_reset(account);
            const std::int64_t value = points(random);
            sqlite3_bind_int64(score, 1, id);
            sqlite3_bind_int64(score, 2, value);
            sqlite3_bind_int64(score, 3, id);
            sqlite3_step(score);
            sqlite3_reset(score);
            if (id % std::max<std::int64_t>(1, accounts / 1000) == 0) samples.push_back({kBoard, id, value, id});
        }
        sqlite3_finalize(account);
        sqlite3_finalize(score);
        Exec(db, ("UPDATE score_seq SET last = " + std::to_string(accounts)).c_str());
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    ~BenchData() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

BenchData& Data() {
    static BenchData data;
    return data;
}

std::int64_t Clock() { return 1798000000; }

struct Server {
    std::unique_ptr<Database> database;
    std::shared_ptr<ApiShared> shared;
    std::unique_ptr<Storage> storage;
};

Server& Started() {
    static Server server = [] {
        Server s;
        s.database = OpenSqlite(Data().file);
        s.shared = MakeShared(*s.database, ApiSettings{}, Clock);
        s.storage = s.database->Connect();
        return s;
    }();
    return server;
}

void BM_PlaceByIndex(benchmark::State& state) {
    Server& server = Started();
    const auto& samples = Data().samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const ScoreRow& row = samples[next++ % samples.size()];
        benchmark::DoNotOptimize(server.shared->index->PlaceOf(kBoard, row.points, row.seq));
    }
    state.counters["accounts"] = static_cast<double>(Data().accounts);
}
BENCHMARK(BM_PlaceByIndex);

void BM_PlaceByCount(benchmark::State& state) {
    Server& server = Started();
    const auto& samples = Data().samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const ScoreRow& row = samples[next++ % samples.size()];
        benchmark::DoNotOptimize(server.storage->PlaceByCount(kBoard, row.points, row.seq));
    }
    state.counters["accounts"] = static_cast<double>(Data().accounts);
}
BENCHMARK(BM_PlaceByCount)->Unit(benchmark::kMicrosecond);

// The server's start: the alias key, the index rebuilt from every score
// with its count check, and the one Argon2 hash of the unknown-name check.
void BM_StartUp(benchmark::State& state) {
    Started();  // the data exists and the file is warm
    for (auto _ : state) {
        auto database = OpenSqlite(Data().file);
        auto shared = MakeShared(*database, ApiSettings{}, Clock);
        benchmark::DoNotOptimize(shared->index->Size(kBoard));
    }
    state.counters["accounts"] = static_cast<double>(Data().accounts);
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
