// The databases every storage-backed server test runs on: SQLite on a file
// always, and more back ends where the machine has them.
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
};

std::vector<TestDatabase> TestDatabases();

// A test's name part and failure messages show the database by name.
inline void PrintTo(const TestDatabase& database, std::ostream* out) { *out << database.name; }

}  // namespace sky::test
