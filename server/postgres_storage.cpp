// The PostgreSQL back end of Storage and Database.
//
// Schema: the tables live in the first schema of the connection's
// search_path ("public" unless the URL's options say otherwise); every table
// and sequence is created by the versioned migrations below and nowhere else.
//
// Score changes: SubmitBest stores an improved best and, in the same
// transaction, sends NOTIFY score_changed with the payload
//     <board> TAB <accountId> TAB <points> TAB <seq>
// (decimal numbers, no spaces), so every server process on the database,
// this one included, hears each change once it is committed and never before.
//
// Listening: one connection and one thread per Database (started by the
// first Listen). The thread waits in poll() on the connection's socket and
// on a pipe that the destructor writes to, so it stops at once. When the
// connection is lost it reconnects (retrying with a growing pause that the
// destructor also cuts short), LISTENs again and then replays every stored
// score through the listeners: what was committed while nobody listened is
// heard that way. Listeners therefore take a row as "this account's best on
// this board is now at least this" and ignore one they already know (they
// hear their own process's changes too). Listeners run on that thread, one
// at a time, and must not throw (what they throw is logged and dropped).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "server/postgres_connection.h"
#include "server/storage.h"

namespace sky::server {
namespace {

using pg::Int64At;
using pg::Statement;
using pg::TextAt;

constexpr const char* kChannel = "score_changed";
// Any constant of our own: pg_advisory_xact_lock's key for "one process
// migrates at a time" on this database.
constexpr const char* kMigrationLockKey = "7310589316148690261";

// The migrations, in order. A step runs once, in one transaction, and is
// never edited after it shipped: a later change is a new step.
struct Migration {
    int version;
    std::vector<const char*> statements;
};

const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> steps = {
        {1,
         {
             "CREATE TABLE accounts (id bigserial PRIMARY KEY, name text NOT NULL UNIQUE, "
             "password_hash text NOT NULL)",
             "CREATE TABLE profile_fields (account_id bigint NOT NULL REFERENCES accounts (id) ON DELETE CASCADE, "
             "key text NOT NULL, value text NOT NULL, PRIMARY KEY (account_id, key))",
             "CREATE TABLE sessions (token_hash text PRIMARY KEY, "
             "account_id bigint NOT NULL REFERENCES accounts (id) ON DELETE CASCADE, expires_at bigint NOT NULL)",
             "CREATE INDEX sessions_by_expiry ON sessions (expires_at)",
             // seq orders equal points (the earlier first) for every process
             // of the database alike.
             "CREATE SEQUENCE score_seq",
             "CREATE TABLE scores (board text NOT NULL, "
             "account_id bigint NOT NULL REFERENCES accounts (id) ON DELETE CASCADE, points bigint NOT NULL, "
             "seq bigint NOT NULL DEFAULT nextval('score_seq'), PRIMARY KEY (board, account_id))",
             "CREATE INDEX scores_in_order ON scores (board, points DESC, seq)",
             "CREATE TABLE groups (id bigserial PRIMARY KEY, name text NOT NULL UNIQUE)",
             // joined keeps the members in the order they joined.
             "CREATE TABLE group_members (group_id bigint NOT NULL REFERENCES groups (id) ON DELETE CASCADE, "
             "account_id bigint NOT NULL REFERENCES accounts (id) ON DELETE CASCADE, joined bigserial, "
             "PRIMARY KEY (group_id, account_id))",
             "CREATE INDEX group_members_by_account ON group_members (account_id)",
             "CREATE TABLE meta (key text PRIMARY KEY, value text NOT NULL)",
         }},
        {2,
         {
             "CREATE TABLE analytics_starts (id bigserial PRIMARY KEY, app_id text NOT NULL, version text NOT NULL, "
             "installation text NOT NULL, language text NOT NULL, received_at bigint NOT NULL)",
             "CREATE INDEX analytics_starts_by_installation ON analytics_starts (installation)",
             "CREATE TABLE ad_impressions (id bigserial PRIMARY KEY, unit_id text NOT NULL, "
             "creative_id text NOT NULL, completed boolean NOT NULL, received_at bigint NOT NULL)",
             "CREATE INDEX ad_impressions_by_unit ON ad_impressions (unit_id)",
         }},
        {3,
         {
             // The sandbox store's purchases; bought keeps a second's
             // purchases in the order they were made.
             "CREATE TABLE purchases (transaction_id text PRIMARY KEY, "
             "account_id bigint NOT NULL REFERENCES accounts (id) ON DELETE CASCADE, product_id text NOT NULL, "
             "gold bigint NOT NULL, issued_at bigint NOT NULL, bought bigserial)",
             "CREATE INDEX purchases_by_account ON purchases (account_id, issued_at, bought)",
         }},
    };
    return steps;
}

constexpr Statement kMigrationLock{"migration_lock", "SELECT pg_advisory_xact_lock($1::bigint)"};
constexpr Statement kVersionTable{"version_table",
                                  "CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, "
                                  "applied_at timestamptz NOT NULL DEFAULT now())"};
constexpr Statement kCurrentVersion{"current_version", "SELECT coalesce(max(version), 0) FROM schema_version"};
constexpr Statement kRecordVersion{"record_version", "INSERT INTO schema_version (version) VALUES ($1::integer)"};

// Brings the schema to the newest version and answers it. Each step takes
// the advisory lock first, so of several processes starting at once one
// migrates and the others, waiting on the lock, then find the step done.
int Migrate(pg::Connection& connection) {
    const int newest = Migrations().back().version;
    int current = 0;
    for (const Migration& step : Migrations()) {
        current = connection.InTransaction([&] {
            connection.Exec(kMigrationLock, {kMigrationLockKey});
            connection.Exec(kVersionTable);
            int version = static_cast<int>(Int64At(connection.Exec(kCurrentVersion).get(), 0, 0));
            if (version > newest) {
                throw StorageError("the database's schema is at version " + std::to_string(version) +
                                   ", newer than this server's " + std::to_string(newest) +
                                   "; run a newer skyturret-server");
            }
            if (version >= step.version) return version;
            for (const char* sql : step.statements) connection.Exec(Statement{"", sql});
            connection.Exec(kRecordVersion, {std::to_string(step.version)});
            return step.version;
        });
    }
    return current;
}

// Statements of the Storage calls.
constexpr Statement kInsertAccount{
    "insert_account",
    "INSERT INTO accounts (name, password_hash) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING RETURNING id"};
constexpr Statement kInsertProfileField{
    "insert_profile_field", "INSERT INTO profile_fields (account_id, key, value) VALUES ($1::bigint, $2, $3)"};
constexpr Statement kDeleteProfile{"delete_profile", "DELETE FROM profile_fields WHERE account_id = $1::bigint"};
constexpr Statement kLockAccount{"lock_account", "SELECT 1 FROM accounts WHERE id = $1::bigint FOR UPDATE"};
constexpr Statement kAccountByName{"account_by_name", "SELECT id, name, password_hash FROM accounts WHERE name = $1"};
constexpr Statement kAccountsByIds{"accounts_by_ids",
                                   "SELECT id, name, password_hash FROM accounts WHERE id = ANY ($1::bigint[])"};
constexpr Statement kProfilesByIds{
    "profiles_by_ids",
    "SELECT account_id, key, value FROM profile_fields WHERE account_id = ANY ($1::bigint[]) ORDER BY account_id"};
constexpr Statement kInsertSession{
    "insert_session", "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES ($1, $2::bigint, $3::bigint)"};
constexpr Statement kSessionAccount{
    "session_account", "SELECT account_id FROM sessions WHERE token_hash = $1 AND expires_at > $2::bigint"};
constexpr Statement kDeleteExpiredSessions{"delete_expired_sessions",
                                           "DELETE FROM sessions WHERE expires_at <= $1::bigint"};
// The best is kept: a row changes (and gets a new seq) only when the new
// points beat the stored ones; RETURNING answers a row only then.
constexpr Statement kSubmitBest{
    "submit_best",
    "INSERT INTO scores AS s (board, account_id, points) VALUES ($1, $2::bigint, $3::bigint) "
    "ON CONFLICT (board, account_id) DO UPDATE SET points = excluded.points, seq = excluded.seq "
    "WHERE excluded.points > s.points RETURNING points, seq"};
constexpr Statement kNotifyScore{"notify_score", "SELECT pg_notify('score_changed', $1)"};
constexpr Statement kScoreOf{"score_of", "SELECT points, seq FROM scores WHERE board = $1 AND account_id = $2::bigint"};
// In the leaderboard's order, which the index is quickest to take.
constexpr Statement kAllScores{"all_scores",
                               "SELECT board, account_id, points, seq FROM scores ORDER BY board, points DESC, seq"};
constexpr Statement kCountScores{"count_scores", "SELECT count(*) FROM scores WHERE board = $1"};
constexpr Statement kPlaceByCount{"place_by_count",
                                  "SELECT 1 + count(*) FROM scores WHERE board = $1 AND (points > $2::bigint OR "
                                  "(points = $2::bigint AND seq < $3::bigint))"};
constexpr Statement kInsertGroup{"insert_group",
                                 "INSERT INTO groups (name) VALUES ($1) ON CONFLICT (name) DO NOTHING RETURNING id"};
// Answers a row only when the account was not a member yet; an id that
// names no account breaks the foreign key and so fails the whole call.
constexpr Statement kAddMember{"add_member",
                               "INSERT INTO group_members (group_id, account_id) VALUES ($1::bigint, $2::bigint) "
                               "ON CONFLICT DO NOTHING RETURNING 1"};
constexpr Statement kGroupByName{"group_by_name", "SELECT id FROM groups WHERE name = $1"};
constexpr Statement kGroupsOf{"groups_of",
                              "SELECT g.id, g.name FROM group_members m JOIN groups g ON g.id = m.group_id "
                              "WHERE m.account_id = $1::bigint ORDER BY g.id"};
constexpr Statement kMembersOfGroupsOf{
    "members_of_groups_of",
    "SELECT group_id, account_id FROM group_members WHERE group_id IN "
    "(SELECT group_id FROM group_members WHERE account_id = $1::bigint) ORDER BY joined"};
constexpr Statement kInsertMeta{"insert_meta",
                                "INSERT INTO meta (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING"};
constexpr Statement kMeta{"meta", "SELECT value FROM meta WHERE key = $1"};
constexpr Statement kListen{"listen", "LISTEN score_changed"};
constexpr Statement kInsertStart{"insert_start",
                                 "INSERT INTO analytics_starts (app_id, version, installation, language, received_at) "
                                 "VALUES ($1, $2, $3, $4, $5::bigint)"};
constexpr Statement kStartsOf{"starts_of",
                              "SELECT app_id, version, installation, language, received_at FROM analytics_starts "
                              "WHERE installation = $1 ORDER BY id"};
constexpr Statement kInsertImpression{"insert_impression",
                                      "INSERT INTO ad_impressions (unit_id, creative_id, completed, received_at) "
                                      "VALUES ($1, $2, $3::boolean, $4::bigint)"};
constexpr Statement kImpressionsOf{"impressions_of",
                                   "SELECT unit_id, creative_id, completed::int, received_at FROM ad_impressions "
                                   "WHERE unit_id = $1 ORDER BY id"};
constexpr Statement kInsertPurchase{"insert_purchase",
                                    "INSERT INTO purchases (transaction_id, account_id, product_id, gold, issued_at) "
                                    "VALUES ($1, $2::bigint, $3, $4::bigint, $5::bigint)"};
constexpr Statement kPurchasesOf{"purchases_of",
                                 "SELECT transaction_id, account_id, product_id, gold, issued_at FROM purchases "
                                 "WHERE account_id = $1::bigint ORDER BY issued_at, bought"};

std::string IdArray(const std::vector<std::int64_t>& ids) {
    std::string text = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(ids[i]);
    }
    return text + "}";
}

std::string ScorePayload(const ScoreRow& row) {
    return row.board + '\t' + std::to_string(row.accountId) + '\t' + std::to_string(row.points) + '\t' +
           std::to_string(row.seq);
}

// A canonical decimal from `min` to `max`: digits only, no sign, no leading
// zero, no spaces.
std::optional<std::int64_t> CanonicalNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

// The payload of a NOTIFY on the channel. Anyone who may connect can send
// one, so it is read as strictly as a request: the fields of ScorePayload
// and their ranges, or nothing.
std::optional<ScoreRow> ParseScorePayload(std::string_view payload) {
    std::array<std::string_view, 4> fields;
    std::size_t count = 0;
    while (true) {
        std::size_t tab = payload.find('\t');
        if (count == fields.size()) return std::nullopt;
        fields[count++] = payload.substr(0, tab);
        if (tab == std::string_view::npos) break;
        payload.remove_prefix(tab + 1);
    }
    if (count != fields.size()) return std::nullopt;
    // A board is 1 to 32 bytes of letters, digits, '_' and '-'; a score 0 to
    // 1000000000 (docs/server-api.md).
    std::string_view board = fields[0];
    if (board.empty() || board.size() > 32) return std::nullopt;
    for (char c : board) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return std::nullopt;
    }
    constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
    auto account = CanonicalNumber(fields[1], 1, kMaxInt64);
    auto points = CanonicalNumber(fields[2], 0, 1000000000);
    auto seq = CanonicalNumber(fields[3], 1, kMaxInt64);
    if (!account || !points || !seq) return std::nullopt;
    return ScoreRow{std::string(board), *account, *points, *seq};
}

ScoreRow ScoreFromRow(const PGresult* result, int row) {
    return ScoreRow{TextAt(result, row, 0), Int64At(result, row, 1), Int64At(result, row, 2), Int64At(result, row, 3)};
}

class PostgresStorage : public Storage {
public:
    explicit PostgresStorage(const std::string& url) : connection(url, "skyturret-server") {}

    std::optional<std::int64_t> CreateAccount(const std::string& name, const std::string& passwordHash,
                                              const ProfileData& profile) override {
        return connection.InTransaction([&]() -> std::optional<std::int64_t> {
            pg::Result inserted = connection.Exec(kInsertAccount, {name, passwordHash});
            if (PQntuples(inserted.get()) == 0) return std::nullopt;
            std::int64_t id = Int64At(inserted.get(), 0, 0);
            InsertProfile(id, profile);
            return id;
        });
    }

    std::optional<AccountRow> AccountByName(const std::string& name) override {
        return connection.InTransaction([&]() -> std::optional<AccountRow> {
            pg::Result account = connection.Exec(kAccountByName, {name});
            if (PQntuples(account.get()) == 0) return std::nullopt;
            std::vector<AccountRow> rows = WithProfiles(account.get());
            return std::move(rows.front());
        });
    }

    std::optional<AccountRow> AccountById(std::int64_t id) override {
        std::vector<AccountRow> rows = AccountsByIds({id});
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    }

    std::vector<AccountRow> AccountsByIds(const std::vector<std::int64_t>& ids) override {
        if (ids.empty()) return {};
        return connection.InTransaction([&] {
            pg::Result accounts = connection.Exec(kAccountsByIds, {IdArray(ids)});
            return WithProfiles(accounts.get());
        });
    }

    bool SaveProfile(std::int64_t accountId, const ProfileData& profile) override {
        return connection.InTransaction([&] {
            std::string id = std::to_string(accountId);
            if (PQntuples(connection.Exec(kLockAccount, {id}).get()) == 0) return false;
            connection.Exec(kDeleteProfile, {id});
            InsertProfile(accountId, profile);
            return true;
        });
    }

    void SaveSession(const std::string& tokenHash, std::int64_t accountId, std::int64_t expiresAtSec) override {
        connection.InTransaction([&] {
            connection.Exec(kInsertSession, {tokenHash, std::to_string(accountId), std::to_string(expiresAtSec)});
        });
    }

    std::optional<std::int64_t> SessionAccount(const std::string& tokenHash, std::int64_t nowSec) override {
        return connection.InTransaction([&]() -> std::optional<std::int64_t> {
            pg::Result result = connection.Exec(kSessionAccount, {tokenHash, std::to_string(nowSec)});
            if (PQntuples(result.get()) == 0) return std::nullopt;
            return Int64At(result.get(), 0, 0);
        });
    }

    void DeleteExpiredSessions(std::int64_t nowSec) override {
        connection.InTransaction([&] { connection.Exec(kDeleteExpiredSessions, {std::to_string(nowSec)}); });
    }

    std::optional<ScoreRow> SubmitBest(const std::string& board, std::int64_t accountId, std::int64_t points) override {
        return connection.InTransaction([&]() -> std::optional<ScoreRow> {
            pg::Result result =
                connection.Exec(kSubmitBest, {board, std::to_string(accountId), std::to_string(points)});
            if (PQntuples(result.get()) == 0) return std::nullopt;
            ScoreRow row{board, accountId, Int64At(result.get(), 0, 0), Int64At(result.get(), 0, 1)};
            connection.Exec(kNotifyScore, {ScorePayload(row)});
            return row;
        });
    }

    std::optional<ScoreRow> ScoreOf(const std::string& board, std::int64_t accountId) override {
        return connection.InTransaction([&]() -> std::optional<ScoreRow> {
            pg::Result result = connection.Exec(kScoreOf, {board, std::to_string(accountId)});
            if (PQntuples(result.get()) == 0) return std::nullopt;
            return ScoreRow{board, accountId, Int64At(result.get(), 0, 0), Int64At(result.get(), 0, 1)};
        });
    }

    void ForEachScore(const std::function<void(const ScoreRow&)>& row) override {
        connection.InTransaction(
            [&] { connection.Stream(kAllScores, {}, [&](PGresult* one) { row(ScoreFromRow(one, 0)); }); });
    }

    std::int64_t CountScores(const std::string& board) override {
        return connection.InTransaction([&] { return Int64At(connection.Exec(kCountScores, {board}).get(), 0, 0); });
    }

    std::int64_t PlaceByCount(const std::string& board, std::int64_t points, std::int64_t seq) override {
        return connection.InTransaction([&] {
            pg::Result result = connection.Exec(kPlaceByCount, {board, std::to_string(points), std::to_string(seq)});
            return Int64At(result.get(), 0, 0);
        });
    }

    bool CreateGroup(const std::string& name, const std::vector<std::int64_t>& memberIds) override {
        return connection.InTransaction([&] {
            pg::Result inserted = connection.Exec(kInsertGroup, {name});
            if (PQntuples(inserted.get()) == 0) return false;
            std::string groupId = TextAt(inserted.get(), 0, 0);
            for (std::int64_t member : memberIds) connection.Exec(kAddMember, {groupId, std::to_string(member)});
            return true;
        });
    }

    JoinResult JoinGroup(const std::string& name, std::int64_t accountId) override {
        return connection.InTransaction([&] {
            pg::Result group = connection.Exec(kGroupByName, {name});
            if (PQntuples(group.get()) == 0) return JoinResult::NoSuchGroup;
            pg::Result added = connection.Exec(kAddMember, {TextAt(group.get(), 0, 0), std::to_string(accountId)});
            return PQntuples(added.get()) ? JoinResult::Joined : JoinResult::AlreadyMember;
        });
    }

    std::vector<GroupRow> GroupsOf(std::int64_t accountId) override {
        return connection.InTransaction([&] {
            std::string id = std::to_string(accountId);
            pg::Result groups = connection.Exec(kGroupsOf, {id});
            pg::Result members = connection.Exec(kMembersOfGroupsOf, {id});
            std::vector<GroupRow> rows;
            std::vector<std::int64_t> groupIds;
            for (int i = 0; i < PQntuples(groups.get()); ++i) {
                groupIds.push_back(Int64At(groups.get(), i, 0));
                rows.push_back(GroupRow{TextAt(groups.get(), i, 1), {}});
            }
            for (int i = 0; i < PQntuples(members.get()); ++i) {
                std::int64_t groupId = Int64At(members.get(), i, 0);
                for (std::size_t g = 0; g < groupIds.size(); ++g) {
                    if (groupIds[g] == groupId) rows[g].memberIds.push_back(Int64At(members.get(), i, 1));
                }
            }
            return rows;
        });
    }

    std::string GetOrCreateMeta(const std::string& key, const std::string& value) override {
        return connection.InTransaction([&] {
            connection.Exec(kInsertMeta, {key, value});
            return TextAt(connection.Exec(kMeta, {key}).get(), 0, 0);
        });
    }

    void SaveStartEvent(const StartEventRow& event) override {
        connection.InTransaction([&] {
            connection.Exec(kInsertStart, {event.appId, event.version, event.installation, event.language,
                                           std::to_string(event.receivedAtSec)});
        });
    }

    std::vector<StartEventRow> StartEventsOf(const std::string& installation) override {
        return connection.InTransaction([&] {
            pg::Result result = connection.Exec(kStartsOf, {installation});
            std::vector<StartEventRow> rows;
            for (int i = 0; i < PQntuples(result.get()); ++i) {
                rows.push_back(StartEventRow{TextAt(result.get(), i, 0), TextAt(result.get(), i, 1),
                                             TextAt(result.get(), i, 2), TextAt(result.get(), i, 3),
                                             Int64At(result.get(), i, 4)});
            }
            return rows;
        });
    }

    void SaveAdImpression(const AdImpressionRow& impression) override {
        connection.InTransaction([&] {
            connection.Exec(kInsertImpression,
                            {impression.unitId, impression.creativeId, impression.completed ? "true" : "false",
                             std::to_string(impression.receivedAtSec)});
        });
    }

    std::vector<AdImpressionRow> AdImpressionsOf(const std::string& unitId) override {
        return connection.InTransaction([&] {
            pg::Result result = connection.Exec(kImpressionsOf, {unitId});
            std::vector<AdImpressionRow> rows;
            for (int i = 0; i < PQntuples(result.get()); ++i) {
                rows.push_back(AdImpressionRow{TextAt(result.get(), i, 0), TextAt(result.get(), i, 1),
                                               Int64At(result.get(), i, 2) != 0, Int64At(result.get(), i, 3)});
            }
            return rows;
        });
    }

    void RecordPurchase(const PurchaseRow& row) override {
        connection.InTransaction([&] {
            connection.Exec(kInsertPurchase, {row.transactionId, std::to_string(row.accountId), row.productId,
                                              std::to_string(row.gold), std::to_string(row.issuedAtSec)});
        });
    }

    std::vector<PurchaseRow> PurchasesOf(std::int64_t accountId) override {
        return connection.InTransaction([&] {
            pg::Result found = connection.Exec(kPurchasesOf, {std::to_string(accountId)});
            std::vector<PurchaseRow> rows;
            for (int i = 0; i < PQntuples(found.get()); ++i) {
                rows.push_back(PurchaseRow{TextAt(found.get(), i, 0), Int64At(found.get(), i, 1),
                                           TextAt(found.get(), i, 2), Int64At(found.get(), i, 3),
                                           Int64At(found.get(), i, 4)});
            }
            return rows;
        });
    }

private:
    void InsertProfile(std::int64_t accountId, const ProfileData& profile) {
        std::string id = std::to_string(accountId);
        for (const auto& [key, value] : profile) connection.Exec(kInsertProfileField, {id, key, value});
    }

    // The accounts of a result of (id, name, password_hash) rows with their
    // profile tables, in the result's order.
    std::vector<AccountRow> WithProfiles(const PGresult* accounts) {
        std::vector<AccountRow> rows;
        std::vector<std::int64_t> ids;
        for (int i = 0; i < PQntuples(accounts); ++i) {
            rows.push_back(AccountRow{Int64At(accounts, i, 0), TextAt(accounts, i, 1), TextAt(accounts, i, 2), {}});
            ids.push_back(rows.back().id);
        }
        if (rows.empty()) return rows;
        pg::Result fields = connection.Exec(kProfilesByIds, {IdArray(ids)});
        for (int i = 0; i < PQntuples(fields.get()); ++i) {
            std::int64_t id = Int64At(fields.get(), i, 0);
            for (AccountRow& row : rows) {
                if (row.id == id) row.profileData[TextAt(fields.get(), i, 1)] = TextAt(fields.get(), i, 2);
            }
        }
        return rows;
    }

    pg::Connection connection;
};

void LogLine(const std::string& line) { std::fprintf(stderr, "skyturret-server: %s\n", line.c_str()); }

class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(std::string url_) : url(std::move(url_)) {
        pg::Connection connection(url, "skyturret-server migrations");
        version = Migrate(connection);
    }

    ~PostgresDatabase() override {
        if (listenThread.joinable()) {
            stopping = true;
            char byte = 1;
            // The pipe has room: only this one byte is ever written.
            [[maybe_unused]] ssize_t written = write(wakeWrite, &byte, 1);
            listenThread.join();
        }
        if (wakeRead >= 0) close(wakeRead);
        if (wakeWrite >= 0) close(wakeWrite);
    }

    std::unique_ptr<Storage> Connect() override { return std::make_unique<PostgresStorage>(url); }

    int SchemaVersion() override { return version; }

    bool Listen(ScoreListener listener) override {
        std::lock_guard lock(listenersMutex);
        listeners.push_back(std::move(listener));
        if (listenThread.joinable()) return true;
        auto connection = std::make_unique<pg::Connection>(url, "skyturret-server listener");
        connection->InTransaction([&] { connection->Exec(kListen); });
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            listeners.clear();
            throw StorageError("cannot make the listener's wake-up pipe");
        }
        wakeRead = fds[0];
        wakeWrite = fds[1];
        listenThread = std::thread([this, connection = std::move(connection)]() mutable { ListenLoop(*connection); });
        return true;
    }

private:
    void Deliver(const ScoreRow& row) {
        std::lock_guard lock(listenersMutex);
        for (const ScoreListener& listener : listeners) {
            try {
                listener(row);
            } catch (const std::exception& error) {
                LogLine(std::string("a score listener failed: ") + error.what());
            }
        }
    }

    // Waits for the socket (or for nothing, when `socket` is -1) and the wake
    // pipe; false when the database is being destroyed.
    bool Wait(int socket, int timeoutMs) {
        pollfd fds[2] = {{wakeRead, POLLIN, 0}, {socket, POLLIN, 0}};
        int ready = poll(fds, socket >= 0 ? 2 : 1, timeoutMs);
        if (ready < 0 && errno != EINTR) return !stopping;
        return !stopping && !(fds[0].revents & POLLIN);
    }

    void ListenLoop(pg::Connection& connection) {
        int pauseMs = 0;
        bool lost = false;
        while (!stopping) {
            if (lost || !connection.IsOk()) {
                if (pauseMs > 0 && !Wait(-1, pauseMs)) return;
                try {
                    connection.Reconnect();
                    connection.InTransaction([&] { connection.Exec(kListen); });
                    // LISTEN first, then the replay: a change committed in
                    // between is heard twice rather than not at all.
                    connection.InTransaction([&] {
                        connection.Stream(kAllScores, {}, [&](PGresult* one) {
                            // A replay of millions of rows must not hold up
                            // the destructor.
                            if (stopping) throw StorageError("the database is closing");
                            Deliver(ScoreFromRow(one, 0));
                        });
                    });
                    LogLine("the score listener reconnected to PostgreSQL and replayed the stored scores");
                    pauseMs = 0;
                    lost = false;
                } catch (const StorageError& error) {
                    pauseMs = pauseMs == 0 ? 100 : std::min(pauseMs * 2, 5000);
                    LogLine(std::string("the score listener cannot reconnect yet: ") + error.what());
                }
                continue;
            }
            // Notifications that came in with other replies (the replay's)
            // are already buffered: read them before waiting for more.
            DeliverNotifications(connection);
            if (!Wait(PQsocket(connection.Raw()), -1)) return;
            if (!PQconsumeInput(connection.Raw())) {
                LogLine("the score listener lost its PostgreSQL connection: " + connection.ConnectionMessage());
                lost = true;
            }
        }
    }

    void DeliverNotifications(pg::Connection& connection) {
        while (PGnotify* notify = PQnotifies(connection.Raw())) {
            std::optional<ScoreRow> row;
            if (std::string_view(notify->relname) == kChannel) row = ParseScorePayload(notify->extra);
            std::size_t size = std::string_view(notify->extra).size();
            PQfreemem(notify);
            if (row) {
                Deliver(*row);
            } else {
                LogLine("ignored a malformed score_changed notification (" + std::to_string(size) + " bytes)");
            }
        }
    }

    std::string url;
    int version = 0;
    std::mutex listenersMutex;
    std::vector<ScoreListener> listeners;
    std::atomic<bool> stopping{false};
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread listenThread;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& url) { return std::make_unique<PostgresDatabase>(url); }

}  // namespace sky::server
