// The server's storage: one interface, two back ends (SQLite, PostgreSQL).
//
// Provides: accounts with their profile table, sessions (only the hash of a
// token is ever stored), each account's best score per leaderboard, groups
// with their members, a small key-value table of the server's own (the
// alias key), the analytics start events and the ads shown. Every statement
// is a prepared statement with bound parameters; no text from a request is
// ever spliced into SQL.
//
// A Database opens Storage connections; each server thread holds its own
// connection for its life and never shares it. Every call is one
// transaction: it commits before it returns, so what a call reported stored
// survives a crash of the process. Any database failure throws StorageError
// and leaves nothing half done; the request stage turns it into a 503 reply.
//
// Score order: more points first; equal points by `seq`, the earlier first.
// `seq` is given by the database when a score improves (a sequence shared by
// every server process of one database), so all processes agree on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sky::server {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ProfileData = std::map<std::string, std::string>;

struct AccountRow {
    std::int64_t id = 0;
    std::string name;
    std::string passwordHash;  // Argon2id, libsodium's string form
    ProfileData profileData;
};

struct ScoreRow {
    std::string board;
    std::int64_t accountId = 0;
    std::int64_t points = 0;
    std::int64_t seq = 0;
};

struct GroupRow {
    std::string name;
    std::vector<std::int64_t> memberIds;  // in the order they joined
};

enum class JoinResult { Joined, AlreadyMember, NoSuchGroup };

// One launch of the game as its analytics counts it: nothing personal (no
// account, no address), the installation only as an opaque hash.
struct StartEventRow {
    std::string appId;         // 8-4-4-4-12 lowercase hex
    std::string version;       // the game's version text
    std::string installation;  // 64 lowercase hex digits
    std::string language;      // one of the game's six codes
    std::int64_t receivedAtSec = 0;
};

// One ad the game showed: which creative of which unit, and whether it was
// watched to its end (a rewarded video's reward) or closed before.
struct AdImpressionRow {
    std::string unitId;  // 16 lowercase hex digits
    std::string creativeId;
    bool completed = false;
    std::int64_t receivedAtSec = 0;
};

// One purchase of the sandbox store, as its receipt gives it.
struct PurchaseRow {
    std::string transactionId;  // unique
    std::int64_t accountId = 0;
    std::string productId;
    std::int64_t gold = 0;
    std::int64_t issuedAtSec = 0;
};

class Storage {
public:
    virtual ~Storage() = default;

    // Accounts. CreateAccount answers nothing when the name exists.
    virtual std::optional<std::int64_t> CreateAccount(const std::string& name, const std::string& passwordHash,
                                                      const ProfileData& profile) = 0;
    virtual std::optional<AccountRow> AccountByName(const std::string& name) = 0;
    virtual std::optional<AccountRow> AccountById(std::int64_t id) = 0;
    // The rows that exist, in no particular order.
    virtual std::vector<AccountRow> AccountsByIds(const std::vector<std::int64_t>& ids) = 0;
    // Replaces the whole profile table; false when the account does not exist.
    virtual bool SaveProfile(std::int64_t accountId, const ProfileData& profile) = 0;

    // Sessions, by the hash of their token; times in seconds since the epoch.
    virtual void SaveSession(const std::string& tokenHash, std::int64_t accountId, std::int64_t expiresAtSec) = 0;
    // The account of a session that has not expired at nowSec.
    virtual std::optional<std::int64_t> SessionAccount(const std::string& tokenHash, std::int64_t nowSec) = 0;
    virtual void DeleteExpiredSessions(std::int64_t nowSec) = 0;

    // Keeps the best score: when `points` beats the stored best (or there is
    // none) it is stored with a new seq and returned; otherwise nothing
    // changes and nothing is returned. With PostgreSQL the same transaction
    // notifies the other server processes (channel "score_changed").
    virtual std::optional<ScoreRow> SubmitBest(const std::string& board, std::int64_t accountId,
                                               std::int64_t points) = 0;
    virtual std::optional<ScoreRow> ScoreOf(const std::string& board, std::int64_t accountId) = 0;
    // Every score of every board (the leaderboard index is rebuilt from it at
    // start), streamed row by row so a million rows need no big vector.
    virtual void ForEachScore(const std::function<void(const ScoreRow&)>& row) = 0;
    virtual std::int64_t CountScores(const std::string& board) = 0;
    // The place by counting rows ahead of (points, seq): what the in-memory
    // index replaces; kept for the checks and the benchmark.
    virtual std::int64_t PlaceByCount(const std::string& board, std::int64_t points, std::int64_t seq) = 0;

    // Groups. CreateGroup is false when the name exists (nothing changes).
    virtual bool CreateGroup(const std::string& name, const std::vector<std::int64_t>& memberIds) = 0;
    virtual JoinResult JoinGroup(const std::string& name, std::int64_t accountId) = 0;
    virtual std::vector<GroupRow> GroupsOf(std::int64_t accountId) = 0;

    // The server's own settings kept in the database. GetOrCreateMeta stores
    // `value` when the key is missing and answers what is stored, so every
    // process of one database agrees on it.
    virtual std::string GetOrCreateMeta(const std::string& key, const std::string& value) = 0;

    // Analytics: every start event is kept as one row.
    virtual void SaveStartEvent(const StartEventRow& event) = 0;
    // The events of one installation hash, in the order they were stored.
    virtual std::vector<StartEventRow> StartEventsOf(const std::string& installation) = 0;

    // Ads shown, one row each; a unit's in the order they were stored.
    virtual void SaveAdImpression(const AdImpressionRow& impression) = 0;
    virtual std::vector<AdImpressionRow> AdImpressionsOf(const std::string& unitId) = 0;

    // The sandbox store's purchases. RecordPurchase throws StorageError when
    // the transaction id is taken or the account does not exist (nothing is
    // stored then). A back end without the table throws for both.
    virtual void RecordPurchase(const PurchaseRow& row);
    // An account's purchases, the earliest first.
    virtual std::vector<PurchaseRow> PurchasesOf(std::int64_t accountId);
};

// A change another process made, as the PostgreSQL back end hears it.
using ScoreListener = std::function<void(const ScoreRow&)>;

class Database {
public:
    virtual ~Database() = default;
    // Opens a connection for one thread. Throws StorageError.
    virtual std::unique_ptr<Storage> Connect() = 0;
    // The schema version after migrations ran (they run in Open*).
    virtual int SchemaVersion() = 0;
    // Hears every score change of every process on this database, this one's
    // own included, until the database is destroyed; a back end with one
    // process (SQLite) hears nothing and answers false.
    virtual bool Listen(ScoreListener listener) = 0;
};

// Opens (creating when missing) a SQLite file in WAL mode and brings its
// schema to the current version. Throws StorageError with the reason.
std::unique_ptr<Database> OpenSqlite(const std::string& file);
// Connects to PostgreSQL (a libpq connection URL) and brings the schema to
// the current version. Throws StorageError with the reason.
std::unique_ptr<Database> OpenPostgres(const std::string& url);

}  // namespace sky::server
