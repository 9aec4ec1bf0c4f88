// The databases every storage-backed server test runs on: SQLite on a file
// always, and PostgreSQL on the server SKYTURRET_TEST_POSTGRES names (a
// fresh database for each test; without the variable those cases skip).
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "server/storage.h"

namespace sky::test {

struct TestDatabase {
    std::string name;  // a test name part: letters and digits only
    // Opens the database of one test, whose temporary folder is `folder`:
    // empty on the first call, the same database again on a later call with
    // the same folder (so a test can reopen what it stored).
    std::function<std::unique_ptr<server::Database>(const std::string& folder)> open;
    // Why this machine cannot give that database ("" when it can); a test on
    // it skips itself with this reason (SKY_SKIP_WHEN_UNAVAILABLE).
    std::string skipReason;
};

// Skips the current test when its database is not there, naming why.
#define SKY_SKIP_WHEN_UNAVAILABLE(database) \
    if (!(database).skipReason.empty()) GTEST_SKIP() << (database).skipReason

std::vector<TestDatabase> TestDatabases();

// A test's name part and failure messages show the database by name.
inline void PrintTo(const TestDatabase& database, std::ostream* out) { *out << database.name; }

}  // namespace sky::test
