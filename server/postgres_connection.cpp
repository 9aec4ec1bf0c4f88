#include "server/postgres_connection.h"

#include <charconv>
#include <exception>
#include <utility>
#include <vector>

#include "server/storage.h"

namespace sky::server::pg {
namespace {

constexpr Statement kBegin{"tx_begin", "BEGIN"};
constexpr Statement kCommit{"tx_commit", "COMMIT"};
constexpr Statement kRollback{"tx_rollback", "ROLLBACK"};

// Notices ("relation already exists, skipping") are the server talking to a
// person at a console; the server program has its own log.
void IgnoreNotice(void*, const char*) {}

// libpq's messages span lines ("...\n\tThis probably means..."); a log
// line and an error reply take one.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\t' || c == '\r') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string WithoutSecret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

}  // namespace

std::string PasswordOf(const std::string& url) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (error) PQfreemem(error);
    // libpq's parse message may quote any part of the URL, the password
    // included, so the reason stays unsaid.
    if (!options) throw StorageError("the PostgreSQL connection URL is malformed (libpq cannot parse it)");
    std::string password;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val) password = option->val;
    }
    PQconninfoFree(options);
    return password;
}

Connection::Connection(std::string url_, std::string applicationName_)
    : url(std::move(url_)), password(PasswordOf(url)), applicationName(std::move(applicationName_)) {
    // The URL comes first and is expanded; the entries after it override
    // what it says, so every connection speaks UTF-8 whatever the URL asks.
    const char* keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
    const char* values[] = {url.c_str(), applicationName.c_str(), "UTF8", nullptr};
    conn = PQconnectdbParams(keywords, values, 1);
    if (!conn) throw StorageError("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = ConnectionMessage();
        PQfinish(conn);
        conn = nullptr;
        throw StorageError("cannot connect to PostgreSQL: " + message);
    }
    PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
}

Connection::~Connection() {
    if (conn) PQfinish(conn);
}

std::string Connection::ConnectionMessage() const {
    return WithoutSecret(OneLine(conn ? PQerrorMessage(conn) : "no connection"), password);
}

void Connection::Reconnect() {
    prepared.clear();
    PQreset(conn);
    if (PQstatus(conn) != CONNECTION_OK) {
        throw StorageError("lost the connection to PostgreSQL and cannot reconnect: " + ConnectionMessage());
    }
    PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
}

void Connection::ThrowResultError(const PGresult* result, std::string_view what) const {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = "PostgreSQL failed at " + std::string(what) + ": ";
    if (primary) {
        message += WithoutSecret(OneLine(primary), password);
        if (state) message += std::string(" (SQLSTATE ") + state + ")";
    } else {
        message += ConnectionMessage();
    }
    throw StorageError(message);
}

void Connection::Prepare(const Statement& statement) {
    // The unnamed statement is prepared afresh each time (the migrations'
    // one-off steps); named ones once per connection.
    bool named = statement.name[0] != '\0';
    if (named && prepared.count(statement.name)) return;
    Result result(PQprepare(conn, statement.name, statement.sql, 0, nullptr));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) ThrowResultError(result.get(), statement.name);
    if (named) prepared.insert(statement.name);
}

namespace {

std::vector<const char*> Pointers(std::initializer_list<std::string> params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& param : params) values.push_back(param.c_str());
    return values;
}

}  // namespace

Result Connection::Exec(const Statement& statement, std::initializer_list<std::string> params) {
    Prepare(statement);
    std::vector<const char*> values = Pointers(params);
    Result result(
        PQexecPrepared(conn, statement.name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) ThrowResultError(result.get(), statement.name);
    return result;
}

void Connection::Stream(const Statement& statement, std::initializer_list<std::string> params,
                        const std::function<void(PGresult* oneRow)>& row) {
    Prepare(statement);
    std::vector<const char*> values = Pointers(params);
    if (!PQsendQueryPrepared(conn, statement.name, static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                             0)) {
        ThrowResultError(nullptr, statement.name);
    }
    PQsetSingleRowMode(conn);
    // Every result is read to the end, whatever happens on the way, so the
    // connection is ready for the next statement.
    std::exception_ptr failure;
    Result error;
    while (PGresult* raw = PQgetResult(conn)) {
        Result result(raw);
        ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_SINGLE_TUPLE) {
            if (failure || error) continue;
            try {
                row(raw);
            } catch (...) {
                failure = std::current_exception();
            }
        } else if (status != PGRES_TUPLES_OK && !error) {
            error = std::move(result);
        }
    }
    if (failure) std::rethrow_exception(failure);
    if (error) ThrowResultError(error.get(), statement.name);
}

void Connection::Begin() {
    bool reconnected = false;
    if (!IsOk()) {
        Reconnect();
        reconnected = true;
    }
    try {
        Exec(kBegin);
    } catch (const StorageError&) {
        // Only a connection found dead at BEGIN is renewed: nothing of the
        // call has run yet, so beginning again cannot repeat anything.
        if (reconnected || IsOk()) throw;
        Reconnect();
        Exec(kBegin);
    }
}

void Connection::Commit() { Exec(kCommit); }

void Connection::RollbackQuietly() {
    if (!IsOk()) return;
    try {
        Exec(kRollback);
    } catch (const StorageError&) {
        // The connection is left as it is; the next Begin finds out.
    }
}

std::string TextAt(const PGresult* result, int row, int column) {
    if (row >= PQntuples(result) || column >= PQnfields(result) || PQgetisnull(result, row, column)) {
        throw StorageError("PostgreSQL answered a row without an expected value");
    }
    return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

std::int64_t Int64At(const PGresult* result, int row, int column) {
    std::string text = TextAt(result, row, column);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw StorageError("PostgreSQL answered a value that is not a whole number");
    }
    return value;
}

}  // namespace sky::server::pg
