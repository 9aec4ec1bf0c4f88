#include "tests/server/test_databases.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "tests/server/postgres_test_database.h"

namespace sky::test {
namespace {

// The PostgreSQL databases of the running test, by its folder: a later open
// with the same folder reaches the same database. They are dropped when the
// test has ended (its fixture, and every connection it held, is gone by
// then), so one test program running many tests leaves none behind.
class PostgresByFolder : public ::testing::EmptyTestEventListener {
public:
    static PostgresByFolder& Instance() {
        static PostgresByFolder* instance = [] {
            // gtest owns its listeners and deletes this one at exit.
            auto* listener = new PostgresByFolder;
            ::testing::UnitTest::GetInstance()->listeners().Append(listener);
            return listener;
        }();
        return *instance;
    }

    std::string UrlFor(const std::string& folder) {
        std::lock_guard lock(mutex);
        auto& database = databases[folder];
        if (!database) database = std::make_unique<PostgresTestDatabase>();
        return database->url();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard lock(mutex);
        databases.clear();
    }

private:
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<PostgresTestDatabase>> databases;
};

}  // namespace

std::vector<TestDatabase> TestDatabases() {
    std::vector<TestDatabase> databases;
    databases.push_back(
        {"Sqlite", [](const std::string& folder) { return server::OpenSqlite(folder + "/server.sqlite"); }, ""});
    databases.push_back(
        {"Postgres",
         [](const std::string& folder) { return server::OpenPostgres(PostgresByFolder::Instance().UrlFor(folder)); },
         PostgresTestUrl().empty() ? kPostgresSkipReason : ""});
    return databases;
}

}  // namespace sky::test
