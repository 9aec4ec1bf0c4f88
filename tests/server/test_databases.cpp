#include "tests/server/test_databases.h"

namespace sky::test {

std::vector<TestDatabase> TestDatabases() {
    std::vector<TestDatabase> databases;
    databases.push_back(
        {"Sqlite", [](const std::string& folder) { return server::OpenSqlite(folder + "/server.sqlite"); }});
    return databases;
}

}  // namespace sky::test
