/*
 * Gives each test object a scratch database and builds the connection string that reaches it. The
 * constructor creates the database through an admin connection that stays on the environment's
 * URL, since PostgreSQL refuses to drop a session's own current database. Destruction runs Drop
 * through that same connection.
 */
#include "tests/server/postgres_test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include "server/storage.h"

namespace sky::test {
namespace {

// libpq reads a quoted value with a backslash before a quote or backslash: a'b becomes 'a\'b', and
// an empty value stays valid as ''.
std::string Quoted(const std::string& value) {
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') text += '\\';
        text += c;
    }
    return text + "'";
}

}  // namespace

std::string PostgresTestUrl() {
    const char* url = std::getenv("SKYTURRET_TEST_POSTGRES");
    return url ? url : "";
}

std::string WithDatabase(const std::string& url, const std::string& database) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (error) PQfreemem(error);
    if (!options) throw std::runtime_error("SKYTURRET_TEST_POSTGRES is not a libpq URL");
    std::string text = "dbname=" + Quoted(database);
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        // Options the URL left out have a null val. The old dbname is skipped because a later one
        // would override the new.
        if (!option->val || std::string(option->keyword) == "dbname") continue;
        text += " " + std::string(option->keyword) + "=" + Quoted(option->val);
    }
    PQconninfoFree(options);
    return text;
}

PostgresTestDatabase::PostgresTestDatabase() {
    static std::atomic<int> counter{0};
    std::random_device random;
    // The pid and counter tell live processes and objects apart, the random part leftovers of a
    // run that crashed.
    databaseName = "skyturret_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                   std::to_string(random() % 1000000);
    admin = std::make_unique<server::pg::Connection>(PostgresTestUrl(), "skyturret tests");
    std::string create = "CREATE DATABASE " + databaseName;
    admin->Exec(server::pg::Statement{"", create.c_str()});
    databaseUrl = WithDatabase(PostgresTestUrl(), databaseName);
}

PostgresTestDatabase::~PostgresTestDatabase() {
    try {
        // IF EXISTS lets this pass after a test's own Drop. An exception leaving a destructor
        // would end the whole test process.
        Drop();
    } catch (const server::StorageError& error) {
        ADD_FAILURE() << "cannot drop the test database: " << error.what();
    }
}

server::pg::Connection& PostgresTestDatabase::Sql() {
    if (!sql) sql = std::make_unique<server::pg::Connection>(databaseUrl, "skyturret tests");
    return *sql;
}

void PostgresTestDatabase::Drop() {
    sql.reset();
    // FORCE ends the sessions of servers still connected, which would otherwise make the drop
    // fail.
    std::string drop = "DROP DATABASE IF EXISTS " + databaseName + " WITH (FORCE)";
    admin->Exec(server::pg::Statement{"", drop.c_str()});
}

}  // namespace sky::test
