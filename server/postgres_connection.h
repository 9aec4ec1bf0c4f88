// One libpq connection of the PostgreSQL back end, and the rules every use
// of it keeps.
//
// Provides: connecting from a libpq URL (or key=value string), prepared
// statements that are prepared once per connection on their first use and
// executed with text parameters, transactions with one reconnect, and rows
// streamed one at a time.
//
// Errors: every failure throws StorageError. Its message is the server's
// primary message and SQLSTATE (never its DETAIL, which quotes the values of
// a row, such as an account name) or libpq's connection message with the
// URL's password cut out; never the URL itself nor a bound value.
//
// Lost connections: a transaction that finds its connection gone before it
// began re-establishes it once and begins again; a failure after it began
// throws (nothing of it is committed) and the next transaction reconnects.
// So no statement ever runs twice, and a server restarted while a
// connection idles costs no request.
//
// Threading: a connection belongs to one thread at a time.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>

namespace sky::server::pg {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A statement with a name of its own; the name is unique within the program
// and the text never changes, so one prepared copy per connection serves.
struct Statement {
    const char* name;
    const char* sql;
};

// The password a libpq URL or key=value string carries, "" when none.
std::string PasswordOf(const std::string& url);

class Connection {
public:
    // Connects; throws StorageError. `applicationName` shows in
    // pg_stat_activity, so an operator can tell the server's connections apart.
    Connection(std::string url, std::string applicationName);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs `body` as one transaction: commits when it returns, rolls back
    // when it throws.
    template <class Body>
    auto InTransaction(Body&& body) -> decltype(body()) {
        Begin();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                Commit();
            } else {
                auto value = body();
                Commit();
                return value;
            }
        } catch (...) {
            RollbackQuietly();
            throw;
        }
    }

    // Executes a prepared statement; the result has tuples or none.
    Result Exec(const Statement& statement, std::initializer_list<std::string> params = {});
    // Executes and hands each row to `row` as it arrives, without holding
    // the whole result. When `row` throws, the rest is read and dropped.
    void Stream(const Statement& statement, std::initializer_list<std::string> params,
                const std::function<void(PGresult* oneRow)>& row);

    // For the listener: the socket, input, and notifications.
    PGconn* Raw() { return conn; }
    bool IsOk() const { return PQstatus(conn) == CONNECTION_OK; }
    // Re-establishes a connection that is gone; throws StorageError.
    void Reconnect();
    // libpq's message about the connection, without the password.
    std::string ConnectionMessage() const;

private:
    void Begin();
    void Commit();
    void RollbackQuietly();
    void Prepare(const Statement& statement);
    [[noreturn]] void ThrowResultError(const PGresult* result, std::string_view what) const;

    std::string url;
    std::string password;
    std::string applicationName;
    PGconn* conn = nullptr;
    std::unordered_set<std::string> prepared;
};

// A column of a result row as a whole number; throws StorageError when the
// server sent something else.
std::int64_t Int64At(const PGresult* result, int row, int column);
std::string TextAt(const PGresult* result, int row, int column);

}  // namespace sky::server::pg
