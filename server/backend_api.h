// The server's operations as plain functions: what each HTTP handler calls
// after the request has been parsed, checked against its limits and its
// token resolved. Tests call them directly, without HTTP.
//
// Every function checks its own arguments (ranges, sizes, UTF-8) so that it
// is safe whoever calls it, and answers an ApiResult: a status and a JSON
// body, exactly as docs/server-api.md gives them. StorageError is not caught
// here; the request path maps it to 503.
//
// Threading: a BackendApi is one server thread's: it holds that thread's
// Storage connection. The Shared part (leaderboard index, rate limits, alias
// key, clock) is one per process and thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/house_ads.h"
#include "server/sandbox_store.h"
#include "server/storage.h"

namespace sky::server {

using Json = nlohmann::ordered_json;

struct ApiResult {
    int status = 200;
    Json body = Json::object();
    int retryAfterSec = 0;  // with 429
};

class LeaderboardIndex;
class RateLimiter;

// The server's settings that the operations use.
struct ApiSettings {
    std::int64_t sessionLifetimeSec = 30LL * 24 * 3600;
    int loginsPerMinutePerName = 10;
    int loginsPerMinutePerAddress = 30;
    int writesPerMinutePerToken = 60;
    // Argon2id cost; tests lower it (libsodium's interactive limits by default).
    unsigned long long argonOpsLimit = 0;  // 0: crypto_pwhash_OPSLIMIT_INTERACTIVE
    std::size_t argonMemLimitBytes = 0;    // 0: crypto_pwhash_MEMLIMIT_INTERACTIVE
    AdSettings ads;
    int startsPerMinutePerAddress = 30;       // analytics start events
    int impressionsPerMinutePerAddress = 60;  // ads reported shown
    StoreOutcome storeOutcome = StoreOutcome::Confirm;
};

// What every thread of one server process shares.
struct ApiShared {
    ApiSettings settings;
    std::shared_ptr<LeaderboardIndex> index;
    std::shared_ptr<RateLimiter> limits;
    std::string aliasKey;  // 32 bytes, kept in the database's meta table
    // A hash of a password no one has, made with the settings' cost: a
    // log-in with an unknown name verifies against it, so it costs what a
    // known name's log-in costs.
    std::string dummyPasswordHash;
    // Seconds since the epoch; tests step it.
    std::function<std::int64_t()> nowSec;
    // Made from the settings' ads by MakeShared; every unit fills until then.
    std::shared_ptr<AdService> ads = std::make_shared<AdService>(AdSettings{});
    // The sandbox store's signing keys; without them the store is closed.
    std::optional<StoreKeys> storeKeys;
};

// Builds the shared part for a database: reads (or makes) the alias key,
// rebuilds the leaderboard index from every stored score and checks it
// against the stored counts (throws StorageError when they differ), and
// starts listening for other processes' score changes where the back end can.
std::shared_ptr<ApiShared> MakeShared(Database& database, ApiSettings settings, std::function<std::int64_t()> nowSec);

// The caller of a request after the authentication stage.
struct Caller {
    std::string address;                  // the client's address (rate limits, log)
    std::optional<std::int64_t> account;  // set when a valid token came with it
    std::string tokenHash;                // the token's hash (write limits)
};

class BackendApi {
public:
    BackendApi(std::shared_ptr<ApiShared> shared, std::unique_ptr<Storage> storage);

    // The token of an Authorization header to its account; nothing when
    // missing, unknown or expired. `tokenHash` receives the hash.
    std::optional<std::int64_t> Authenticate(const std::string& token, std::string& tokenHash);

    ApiResult CreateAccount(const Caller& caller, const Json& body);
    ApiResult LogIn(const Caller& caller, const Json& body);
    ApiResult SaveProfile(const Caller& caller, const Json& body);
    ApiResult SubmitScore(const Caller& caller, const std::string& board, const Json& body);
    ApiResult TopScores(const Caller& caller, const std::string& board, const std::string& page,
                        const std::string& perPage);
    ApiResult AccountScore(const Caller& caller, const std::string& board);
    ApiResult FetchAccount(const Caller& caller, const std::string& accountId);
    ApiResult SaveGroup(const Caller& caller, const Json& body);
    ApiResult JoinGroup(const Caller& caller, const std::string& groupName);
    ApiResult FetchMemberships(const Caller& caller, const std::string& accountId);
    // An ad of `kind` ("interstitial" or "rewarded") for an ad unit, or no
    // fill; no account needed (ads load before any log-in).
    ApiResult AdForUnit(const Caller& caller, const std::string& unitId, const std::string& kind);
    // Records that a unit's creative was shown, watched to its end or not.
    ApiResult RecordAdImpression(const Caller& caller, const std::string& unitId, const Json& body);
    // Stores one analytics start event; no account needed (see the route's
    // description in docs/server-api.md for why that is safe).
    ApiResult RecordStart(const Caller& caller, const Json& body);
    // The sandbox store (server/sandbox_store.cpp).
    ApiResult ListProducts();
    ApiResult StorePublicKey();
    ApiResult Purchase(const Caller& caller, const Json& body);

    // The public alias of an account: "Pilot-" and four characters of a
    // keyed hash of its id.
    std::string Alias(std::int64_t accountId) const;

private:
    std::shared_ptr<ApiShared> shared;
    std::unique_ptr<Storage> storage;
};

// The clock endpoint's reply for a time in seconds since the epoch (UTC):
// "year:dayOfYear:YYYYMMDD:HHMMSS".
std::string ClockReply(std::int64_t nowSec);

}  // namespace sky::server
