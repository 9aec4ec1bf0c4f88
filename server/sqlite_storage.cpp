// The SQLite back end: one file, many connections (one per server thread).
//
// Durability: WAL journal with synchronous=FULL, so a transaction that
// committed (a score the server acknowledged) is on disk before the call
// returns and survives the process being killed; NORMAL would keep WAL
// commits only until the next checkpoint after a power cut.
//
// Every Storage call is one transaction: writes take the write lock at
// their start (BEGIN IMMEDIATE) so two connections never both read and then
// fail to upgrade; a busy file is waited on up to kBusyTimeoutMs. Every
// statement is prepared once per connection and reused, with its values
// bound. A failure throws StorageError with sqlite's message, which names
// tables and constraints but never a bound value.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/storage.h"

namespace sky::server {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The schema's steps, in order: step i brings the file to version i + 1.
// A step is never edited once shipped; a change is a new step at the end.
const std::vector<const char*>& Migrations() {
    static const std::vector<const char*> steps = {
        R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE profile_data (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (account_id, key)
) WITHOUT ROWID;
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_expiry ON sessions(expires_at);
CREATE TABLE scores (
  board TEXT NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  points INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  PRIMARY KEY (board, account_id)
) WITHOUT ROWID;
CREATE INDEX scores_order ON scores(board, points DESC, seq);
CREATE TABLE score_seq (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  last INTEGER NOT NULL
);
INSERT INTO score_seq (id, last) VALUES (1, 0);
CREATE TABLE "groups" (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE group_members (
  group_id INTEGER NOT NULL REFERENCES "groups"(id) ON DELETE CASCADE,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  join_order INTEGER NOT NULL,
  PRIMARY KEY (group_id, account_id)
);
CREATE INDEX group_members_account ON group_members(account_id);
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql",
        R"sql(
CREATE TABLE analytics_starts (
  id INTEGER PRIMARY KEY,
  app_id TEXT NOT NULL,
  version TEXT NOT NULL,
  installation TEXT NOT NULL,
  language TEXT NOT NULL,
  received_at INTEGER NOT NULL
);
CREATE INDEX analytics_starts_installation ON analytics_starts(installation);
CREATE TABLE ad_impressions (
  id INTEGER PRIMARY KEY,
  unit_id TEXT NOT NULL,
  creative_id TEXT NOT NULL,
  completed INTEGER NOT NULL,
  received_at INTEGER NOT NULL
);
CREATE INDEX ad_impressions_unit ON ad_impressions(unit_id);
)sql",
        R"sql(
CREATE TABLE purchases (
  transaction_id TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  product_id TEXT NOT NULL,
  gold INTEGER NOT NULL,
  issued_at INTEGER NOT NULL
);
CREATE INDEX purchases_by_account ON purchases(account_id, issued_at);
)sql",
    };
    return steps;
}

[[noreturn]] void Fail(sqlite3* db, const char* what) {
    throw StorageError(std::string("sqlite: ") + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement, reset (and its bindings cleared) after each use.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            Fail(db, "prepare");
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK) Fail(db, "bind");
        return *this;
    }
    Statement& Bind(int index, const std::string& value) {
        if (sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
            Fail(db, "bind");
        }
        return *this;
    }
    // True while a row is there to read.
    bool Step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db, "step");
    }
    void Run() {
        while (Step()) {}
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt, column); }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
    }
    void Reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

private:
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
};

// Resets a statement when its use ends, however it ends.
class Use {
public:
    explicit Use(Statement& statement) : statement(statement) {}
    ~Use() { statement.Reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Statement* operator->() { return &statement; }

private:
    Statement& statement;
};

void Exec(sqlite3* db, const char* sql, const char* what) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = std::string("sqlite: ") + what + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw StorageError(reason);
    }
}

// An open connection with the settings every connection needs.
struct Connection {
    sqlite3* db = nullptr;

    explicit Connection(const std::string& file) {
        const int rc = sqlite3_open_v2(file.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string reason =
                std::string("sqlite: cannot open the database file: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close(db);
            throw StorageError(reason);
        }
        try {
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            // synchronous and foreign_keys hold per connection, so every
            // connection sets them.
            Exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;", "settings");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// One transaction: rolled back unless Commit ran.
class Transaction {
public:
    Transaction(sqlite3* db, bool write) : db(db) { Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN", "begin"); }
    ~Transaction() {
        if (open) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        Exec(db, "COMMIT", "commit");
        open = false;
    }

private:
    sqlite3* db;
    bool open = true;
};

class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const std::string& file) : connection(file) {}
    ~SqliteStorage() override {
        // Statements go before the connection closes.
        statements.clear();
    }

    std::optional<std::int64_t> CreateAccount(const std::string& name, const std::string& passwordHash,
                                              const ProfileData& profile) override {
        Transaction tx(db(), true);
        {
            Use find(Prepare("SELECT 1 FROM accounts WHERE name = ?1"));
            if (find->Bind(1, name).Step()) return std::nullopt;
        }
        std::int64_t id = 0;
        {
            Use insert(Prepare(
                "INSERT INTO accounts (name, password_hash, created_at) VALUES (?1, ?2, CAST(strftime('%s','now') "
                "AS INTEGER)) RETURNING id"));
            insert->Bind(1, name).Bind(2, passwordHash);
            if (!insert->Step()) Fail(db(), "insert account");
            id = insert->Int(0);
            insert->Run();
        }
        WriteProfile(id, profile);
        tx.Commit();
        return id;
    }

    std::optional<AccountRow> AccountByName(const std::string& name) override {
        Transaction tx(db(), false);
        std::optional<AccountRow> row;
        {
            Use find(Prepare("SELECT id, name, password_hash FROM accounts WHERE name = ?1"));
            if (find->Bind(1, name).Step()) row = AccountRow{find->Int(0), find->Text(1), find->Text(2), {}};
        }
        if (row) row->profileData = ReadProfile(row->id);
        tx.Commit();
        return row;
    }

    std::optional<AccountRow> AccountById(std::int64_t id) override {
        Transaction tx(db(), false);
        std::optional<AccountRow> row = ReadAccount(id);
        tx.Commit();
        return row;
    }

    std::vector<AccountRow> AccountsByIds(const std::vector<std::int64_t>& ids) override {
        Transaction tx(db(), false);
        std::vector<AccountRow> rows;
        rows.reserve(ids.size());
        for (std::int64_t id : ids) {
            if (auto row = ReadAccount(id)) rows.push_back(std::move(*row));
        }
        tx.Commit();
        return rows;
    }

    bool SaveProfile(std::int64_t accountId, const ProfileData& profile) override {
        Transaction tx(db(), true);
        {
            Use find(Prepare("SELECT 1 FROM accounts WHERE id = ?1"));
            if (!find->Bind(1, accountId).Step()) return false;
        }
        {
            Use clear(Prepare("DELETE FROM profile_data WHERE account_id = ?1"));
            clear->Bind(1, accountId).Run();
        }
        WriteProfile(accountId, profile);
        tx.Commit();
        return true;
    }

    void SaveSession(const std::string& tokenHash, std::int64_t accountId, std::int64_t expiresAtSec) override {
        Transaction tx(db(), true);
        {
            Use insert(
                Prepare("INSERT OR REPLACE INTO sessions (token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)"));
            insert->Bind(1, tokenHash).Bind(2, accountId).Bind(3, expiresAtSec).Run();
        }
        tx.Commit();
    }

    std::optional<std::int64_t> SessionAccount(const std::string& tokenHash, std::int64_t nowSec) override {
        Transaction tx(db(), false);
        std::optional<std::int64_t> account;
        {
            Use find(Prepare("SELECT account_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2"));
            if (find->Bind(1, tokenHash).Bind(2, nowSec).Step()) account = find->Int(0);
        }
        tx.Commit();
        return account;
    }

    void DeleteExpiredSessions(std::int64_t nowSec) override {
        Transaction tx(db(), true);
        {
            Use remove(Prepare("DELETE FROM sessions WHERE expires_at <= ?1"));
            remove->Bind(1, nowSec).Run();
        }
        tx.Commit();
    }

    std::optional<ScoreRow> SubmitBest(const std::string& board, std::int64_t accountId, std::int64_t points) override {
        Transaction tx(db(), true);
        {
            Use find(Prepare("SELECT points FROM scores WHERE board = ?1 AND account_id = ?2"));
            if (find->Bind(1, board).Bind(2, accountId).Step() && find->Int(0) >= points) return std::nullopt;
        }
        std::int64_t seq = 0;
        {
            Use next(Prepare("UPDATE score_seq SET last = last + 1 WHERE id = 1 RETURNING last"));
            if (!next->Step()) Fail(db(), "score sequence");
            seq = next->Int(0);
            next->Run();
        }
        {
            Use upsert(
                Prepare("INSERT INTO scores (board, account_id, points, seq) VALUES (?1, ?2, ?3, ?4) "
                        "ON CONFLICT (board, account_id) DO UPDATE SET points = excluded.points, seq = excluded.seq"));
            upsert->Bind(1, board).Bind(2, accountId).Bind(3, points).Bind(4, seq).Run();
        }
        tx.Commit();
        return ScoreRow{board, accountId, points, seq};
    }

    std::optional<ScoreRow> ScoreOf(const std::string& board, std::int64_t accountId) override {
        Transaction tx(db(), false);
        std::optional<ScoreRow> row;
        {
            Use find(Prepare("SELECT points, seq FROM scores WHERE board = ?1 AND account_id = ?2"));
            if (find->Bind(1, board).Bind(2, accountId).Step()) {
                row = ScoreRow{board, accountId, find->Int(0), find->Int(1)};
            }
        }
        tx.Commit();
        return row;
    }

    void ForEachScore(const std::function<void(const ScoreRow&)>& row) override {
        Transaction tx(db(), false);
        {
            // In the leaderboard's order (a scan of its covering index): the
            // index rebuilt from it inserts each row next to the last.
            Use all(Prepare("SELECT board, account_id, points, seq FROM scores ORDER BY board, points DESC, seq"));
            ScoreRow current;
            while (all->Step()) {
                current.board = all->Text(0);
                current.accountId = all->Int(1);
                current.points = all->Int(2);
                current.seq = all->Int(3);
                row(current);
            }
        }
        tx.Commit();
    }

    std::int64_t CountScores(const std::string& board) override {
        Transaction tx(db(), false);
        std::int64_t count = 0;
        {
            Use countRows(Prepare("SELECT COUNT(*) FROM scores WHERE board = ?1"));
            if (countRows->Bind(1, board).Step()) count = countRows->Int(0);
        }
        tx.Commit();
        return count;
    }

    std::int64_t PlaceByCount(const std::string& board, std::int64_t points, std::int64_t seq) override {
        Transaction tx(db(), false);
        std::int64_t ahead = 0;
        {
            Use countAhead(Prepare(
                "SELECT COUNT(*) FROM scores WHERE board = ?1 AND (points > ?2 OR (points = ?2 AND seq < ?3))"));
            if (countAhead->Bind(1, board).Bind(2, points).Bind(3, seq).Step()) ahead = countAhead->Int(0);
        }
        tx.Commit();
        return ahead + 1;
    }

    bool CreateGroup(const std::string& name, const std::vector<std::int64_t>& memberIds) override {
        Transaction tx(db(), true);
        std::int64_t groupId = 0;
        {
            Use insert(Prepare("INSERT INTO \"groups\" (name) VALUES (?1) ON CONFLICT (name) DO NOTHING RETURNING id"));
            if (!insert->Bind(1, name).Step()) return false;
            groupId = insert->Int(0);
            insert->Run();
        }
        std::int64_t order = 0;
        for (std::int64_t member : memberIds) {
            Use add(
                Prepare("INSERT INTO group_members (group_id, account_id, join_order) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT DO NOTHING"));
            add->Bind(1, groupId).Bind(2, member).Bind(3, order++).Run();
        }
        tx.Commit();
        return true;
    }

    JoinResult JoinGroup(const std::string& name, std::int64_t accountId) override {
        Transaction tx(db(), true);
        std::int64_t groupId = 0;
        {
            Use find(Prepare("SELECT id FROM \"groups\" WHERE name = ?1"));
            if (!find->Bind(1, name).Step()) return JoinResult::NoSuchGroup;
            groupId = find->Int(0);
        }
        {
            Use member(Prepare("SELECT 1 FROM group_members WHERE group_id = ?1 AND account_id = ?2"));
            if (member->Bind(1, groupId).Bind(2, accountId).Step()) return JoinResult::AlreadyMember;
        }
        {
            Use add(
                Prepare("INSERT INTO group_members (group_id, account_id, join_order) SELECT ?1, ?2, "
                        "COALESCE(MAX(join_order), -1) + 1 FROM group_members WHERE group_id = ?1"));
            add->Bind(1, groupId).Bind(2, accountId).Run();
        }
        tx.Commit();
        return JoinResult::Joined;
    }

    std::vector<GroupRow> GroupsOf(std::int64_t accountId) override {
        Transaction tx(db(), false);
        std::vector<std::pair<std::int64_t, std::string>> found;
        {
            Use groupsOf(
                Prepare("SELECT g.id, g.name FROM \"groups\" g JOIN group_members m ON m.group_id = g.id "
                        "WHERE m.account_id = ?1 ORDER BY g.id"));
            groupsOf->Bind(1, accountId);
            while (groupsOf->Step()) found.emplace_back(groupsOf->Int(0), groupsOf->Text(1));
        }
        std::vector<GroupRow> groups;
        groups.reserve(found.size());
        for (auto& [groupId, name] : found) {
            GroupRow group{std::move(name), {}};
            Use members(Prepare("SELECT account_id FROM group_members WHERE group_id = ?1 ORDER BY join_order"));
            members->Bind(1, groupId);
            while (members->Step()) group.memberIds.push_back(members->Int(0));
            groups.push_back(std::move(group));
        }
        tx.Commit();
        return groups;
    }

    std::string GetOrCreateMeta(const std::string& key, const std::string& value) override {
        Transaction tx(db(), true);
        {
            Use insert(Prepare("INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO NOTHING"));
            insert->Bind(1, key).Bind(2, value).Run();
        }
        std::string stored;
        {
            Use find(Prepare("SELECT value FROM meta WHERE key = ?1"));
            if (!find->Bind(1, key).Step()) Fail(db(), "meta");
            stored = find->Text(0);
        }
        tx.Commit();
        return stored;
    }

    void SaveStartEvent(const StartEventRow& event) override {
        Transaction tx(db(), true);
        {
            Use insert(
                Prepare("INSERT INTO analytics_starts (app_id, version, installation, language, received_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)"));
            insert->Bind(1, event.appId)
                .Bind(2, event.version)
                .Bind(3, event.installation)
                .Bind(4, event.language)
                .Bind(5, event.receivedAtSec)
                .Run();
        }
        tx.Commit();
    }

    void RecordPurchase(const PurchaseRow& row) override {
        Transaction tx(db(), true);
        {
            Use insert(
                Prepare("INSERT INTO purchases (transaction_id, account_id, product_id, gold, issued_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)"));
            insert->Bind(1, row.transactionId)
                .Bind(2, row.accountId)
                .Bind(3, row.productId)
                .Bind(4, row.gold)
                .Bind(5, row.issuedAtSec)
                .Run();
        }
        tx.Commit();
    }

    std::vector<StartEventRow> StartEventsOf(const std::string& installation) override {
        Transaction tx(db(), false);
        std::vector<StartEventRow> rows;
        {
            Use find(
                Prepare("SELECT app_id, version, installation, language, received_at FROM analytics_starts "
                        "WHERE installation = ?1 ORDER BY id"));
            find->Bind(1, installation);
            while (find->Step())
                rows.push_back(StartEventRow{find->Text(0), find->Text(1), find->Text(2), find->Text(3), find->Int(4)});
        }
        tx.Commit();
        return rows;
    }

    void SaveAdImpression(const AdImpressionRow& impression) override {
        Transaction tx(db(), true);
        {
            Use insert(
                Prepare("INSERT INTO ad_impressions (unit_id, creative_id, completed, received_at) "
                        "VALUES (?1, ?2, ?3, ?4)"));
            insert->Bind(1, impression.unitId)
                .Bind(2, impression.creativeId)
                .Bind(3, std::int64_t{impression.completed ? 1 : 0})
                .Bind(4, impression.receivedAtSec)
                .Run();
        }
        tx.Commit();
    }

    std::vector<AdImpressionRow> AdImpressionsOf(const std::string& unitId) override {
        Transaction tx(db(), false);
        std::vector<AdImpressionRow> rows;
        {
            Use find(
                Prepare("SELECT unit_id, creative_id, completed, received_at FROM ad_impressions "
                        "WHERE unit_id = ?1 ORDER BY id"));
            find->Bind(1, unitId);
            while (find->Step())
                rows.push_back(AdImpressionRow{find->Text(0), find->Text(1), find->Int(2) != 0, find->Int(3)});
        }
        tx.Commit();
        return rows;
    }

    std::vector<PurchaseRow> PurchasesOf(std::int64_t accountId) override {
        Transaction tx(db(), false);
        std::vector<PurchaseRow> rows;
        {
            Use find(
                Prepare("SELECT transaction_id, account_id, product_id, gold, issued_at FROM purchases "
                        "WHERE account_id = ?1 ORDER BY issued_at, rowid"));
            find->Bind(1, accountId);
            while (find->Step())
                rows.push_back(PurchaseRow{find->Text(0), find->Int(1), find->Text(2), find->Int(3), find->Int(4)});
        }
        tx.Commit();
        return rows;
    }

private:
    sqlite3* db() const { return connection.db; }

    // The statement of this text, prepared on first use. The texts are the
    // literals above, so the cache holds a fixed, small set.
    Statement& Prepare(const char* sql) {
        auto found = statements.find(sql);
        if (found == statements.end()) {
            found = statements.emplace(sql, std::make_unique<Statement>(db(), sql)).first;
        }
        return *found->second;
    }

    void WriteProfile(std::int64_t accountId, const ProfileData& profile) {
        for (const auto& [key, value] : profile) {
            Use insert(Prepare("INSERT INTO profile_data (account_id, key, value) VALUES (?1, ?2, ?3)"));
            insert->Bind(1, accountId).Bind(2, key).Bind(3, value).Run();
        }
    }

    ProfileData ReadProfile(std::int64_t accountId) {
        ProfileData profile;
        Use find(Prepare("SELECT key, value FROM profile_data WHERE account_id = ?1"));
        find->Bind(1, accountId);
        while (find->Step()) profile.emplace(find->Text(0), find->Text(1));
        return profile;
    }

    std::optional<AccountRow> ReadAccount(std::int64_t id) {
        std::optional<AccountRow> row;
        {
            Use find(Prepare("SELECT id, name, password_hash FROM accounts WHERE id = ?1"));
            if (find->Bind(1, id).Step()) row = AccountRow{find->Int(0), find->Text(1), find->Text(2), {}};
        }
        if (row) row->profileData = ReadProfile(row->id);
        return row;
    }

    Connection connection;
    std::unordered_map<const char*, std::unique_ptr<Statement>> statements;
};

int UserVersion(sqlite3* db) {
    Statement version(db, "PRAGMA user_version");
    return version.Step() ? static_cast<int>(version.Int(0)) : 0;
}

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::string file) : file(std::move(file)) {
        Connection connection(this->file);
        {
            Statement mode(connection.db, "PRAGMA journal_mode = WAL");
            if (!mode.Step() || mode.Text(0) != "wal") {
                throw StorageError("sqlite: the database file cannot use a write-ahead log");
            }
        }
        version = Migrate(connection.db);
    }

    std::unique_ptr<Storage> Connect() override { return std::make_unique<SqliteStorage>(file); }
    int SchemaVersion() override { return version; }
    bool Listen(ScoreListener) override { return false; }

private:
    // Applies each missing step in a transaction of its own, with the
    // version it reaches, so a step is applied once or not at all, even with
    // two processes opening the file at once (the version is read again
    // under the write lock).
    static int Migrate(sqlite3* db) {
        const int known = static_cast<int>(Migrations().size());
        for (;;) {
            Transaction tx(db, true);
            const int current = UserVersion(db);
            if (current > known) {
                throw StorageError("sqlite: the database's schema version " + std::to_string(current) +
                                   " is newer than this server's (" + std::to_string(known) + "); use a newer server");
            }
            if (current == known) {
                tx.Commit();
                return current;
            }
            Exec(db, Migrations()[static_cast<std::size_t>(current)], "migration");
            Exec(db, ("PRAGMA user_version = " + std::to_string(current + 1)).c_str(), "migration");
            tx.Commit();
        }
    }

    std::string file;
    int version = 0;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& file) { return std::make_unique<SqliteDatabase>(file); }

}  // namespace sky::server
