// A fresh PostgreSQL database for one test, on the server that
// SKYTURRET_TEST_POSTGRES names (a libpq URL; scripts/run-tests.sh starts a
// throwaway cluster and sets it). Each object creates a database of its own
// with a unique name and drops it again, so tests running in parallel
// processes see neither each other's rows nor each other's notifications
// (NOTIFY reaches every listener of one database, whatever its schema).
// The URL's user needs the right to create databases.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/postgres_connection.h"

namespace sky::test {

// The URL of SKYTURRET_TEST_POSTGRES, "" when unset.
std::string PostgresTestUrl();

inline constexpr const char* kPostgresSkipReason =
    "PostgreSQL tests need SKYTURRET_TEST_POSTGRES, a libpq URL of a PostgreSQL 15 database "
    "(scripts/run-tests.sh starts one)";

#define SKY_SKIP_WITHOUT_POSTGRES() \
    if (::sky::test::PostgresTestUrl().empty()) GTEST_SKIP() << ::sky::test::kPostgresSkipReason

class PostgresTestDatabase {
public:
    PostgresTestDatabase();
    ~PostgresTestDatabase();
    PostgresTestDatabase(const PostgresTestDatabase&) = delete;
    PostgresTestDatabase& operator=(const PostgresTestDatabase&) = delete;

    // A connection string for this database alone.
    const std::string& url() const { return databaseUrl; }
    const std::string& name() const { return databaseName; }
    // A connection of the test's own to this database (checks, faults).
    server::pg::Connection& Sql();
    // Drops the database now, closing every connection to it (a database
    // that went away under the server).
    void Drop();

private:
    std::string databaseName;
    std::string databaseUrl;
    std::unique_ptr<server::pg::Connection> admin;
    std::unique_ptr<server::pg::Connection> sql;
};

// `url` with its dbname replaced, as a key=value connection string.
std::string WithDatabase(const std::string& url, const std::string& database);

}  // namespace sky::test
