// The online backend client: accounts, per-account profile data,
// leaderboards and groups on the game server (docs/server-api.md).
//
// Provides: the operations the game's account service uses, each with a
// completion callback. Requests run off the main loop; every callback runs
// on the main loop, posted through the world's main-thread queue, in the
// order the replies arrive. No operation throws and none blocks: a failure
// (no server, a timeout, a refused request, a malformed reply) reaches the
// callback as a failure with an error text.
//
// One client serves the running game: the program installs it with
// SetInstance (the desktop and headless game: the HTTP client over libcurl,
// MakeHttpBackendClient); without one, isReady is false for ever and the
// game plays offline. Tests install a scripted double.
//
// Threading: every member function is main loop only; the HTTP client's
// worker thread never touches the game.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/in_app_purchase.h"

namespace sky {

class MainThreadQueue;

struct BackendAccount {
    std::int64_t accountId = 0;  // 0: not created yet
    std::string accountName;
    std::string accountPassword;
    std::map<std::string, std::string> profileData;
};

struct ScoreEntry {
    int place = 0;          // 1 = best
    std::string accountId;  // decimal text of an int64
    std::int64_t points = 0;
    BackendAccount account;  // name (a public alias for other accounts) and profile data
    float PointsAsFloat() const { return static_cast<float>(points); }
};

struct BackendGroup {
    std::string groupName;
    std::vector<BackendAccount> members;
};

// One house ad as the server's ad unit answers it (docs/server-api.md), its
// fields checked by the client: `id` is 1 to 64 letters, digits, "_" and
// "-"; `picture` a plain relative path under the game's content (letters,
// digits, "_", "-", "." and "/"; no "..", no empty part, not absolute) to a
// ".png"; `titleKey` a localization key; `durationSec` 1 to kMaxAdDurationSec.
struct AdCreative {
    static constexpr int kMaxAdDurationSec = 60;
    std::string id;
    bool rewarded = false;  // the kind asked for; a reply of the other kind is refused
    std::string picture;
    std::string titleKey;
    int durationSec = 0;  // an interstitial's time before it can be closed; a video's length
};

// What an ad unit answered: a creative, no fill, or a failure (a refused or
// malformed reply, a server out of reach), `error` saying which.
struct AdAnswer {
    enum class Outcome { Fill, NoFill, Failed } outcome = Outcome::Failed;
    AdCreative creative;  // with Fill
    std::string error;    // with Failed
};

enum class ScoreScope { AllTime };
enum class ScoreInterval { Total };

class BackendClient {
public:
    using ResultCallback = std::function<void(bool success, const std::string& error)>;
    using SuccessCallback = std::function<void(bool success)>;
    using EntriesCallback = std::function<void(const std::vector<ScoreEntry>& entries)>;
    // entry: null when the account has no score yet or the request failed
    // (then error says why); page: the page the entry is on (10 per page).
    using EntryCallback = std::function<void(const ScoreEntry* entry, int page, const std::string& error)>;
    using AccountCallback = std::function<void(const BackendAccount* account)>;
    using GroupsCallback = std::function<void(const std::vector<BackendGroup>& groups, const std::string& error)>;

    virtual ~BackendClient() = default;

    // True once the client accepts requests.
    virtual bool isReady() const = 0;
    // The logged-in account after logIn, or after saveAccount created one;
    // null before.
    virtual const BackendAccount* currentAccount() const = 0;

    // A new account (accountId 0): created with its name, password and
    // profile data and logged in. The current account: its profileData
    // stored. A taken name fails with "This username has already been taken".
    virtual void saveAccount(const BackendAccount& account, ResultCallback done) = 0;
    virtual void logIn(const std::string& name, const std::string& password, ResultCallback done) = 0;
    virtual void submitScore(const std::string& score, const std::string& leaderboardId, SuccessCallback done) = 0;
    virtual void fetchTopScores(const std::string& leaderboardId, ScoreScope scope, int page, int perPage,
                                EntriesCallback done) = 0;
    virtual void fetchAccountScore(const std::string& leaderboardId, const BackendAccount& account,
                                   ScoreInterval interval, int limit, EntryCallback done) = 0;
    virtual void fetchAccount(std::int64_t accountId, AccountCallback done) = 0;
    virtual void saveGroup(const BackendGroup& group, ResultCallback done) = 0;
    virtual void joinGroup(const BackendGroup& group, ResultCallback done) = 0;
    virtual void fetchMemberships(std::int64_t accountId, GroupsCallback done) = 0;

    // Requests sent whose callback has not run yet.
    virtual int RequestsInFlight() const = 0;

    // The server's sandbox store: buys `productId` for the logged-in
    // account. Confirmed carries the receipt as the server sent it, its
    // fields typed and bounded but its signature not checked (SandboxStore
    // checks it); the server's cancel is Cancelled; anything else Failed with
    // the reason. A client with no store (a double that does not script one)
    // fails the purchase inside the call.
    using PurchaseCallback = std::function<void(const PurchaseResult& result)>;
    virtual void purchaseProduct(const std::string& productId, PurchaseCallback done);
    // The store's products with their price texts (no log-in needed); an
    // empty list with the reason on a failure. A client with no store fails
    // inside the call.
    using ProductsCallback = std::function<void(const std::vector<StoreProduct>& products, const std::string& error)>;
    virtual void fetchStoreProducts(ProductsCallback done);

    // The server's house ads: one ad for the ad unit `unitId` (16 hex
    // digits) of the kind asked, and the record of one shown, sent without a
    // log-in. A client with no ad service fails every request on the main
    // loop's next turn or inside the call, and records nothing.
    using AdCallback = std::function<void(const AdAnswer& answer)>;
    virtual void fetchAd(const std::string& unitId, bool rewarded, AdCallback done);
    // Fire and forget: nothing reports whether the server stored it.
    virtual void reportAdImpression(const std::string& unitId, const std::string& creativeId, bool completed);

    // The server's analytics intake: stores one start event; no log-in is
    // needed. A client with no intake (a double that does not script one)
    // fails it inside the call.
    virtual void recordStart(const AnalyticsStart& start, ResultCallback done);

    static BackendClient* Instance();
    static void SetInstance(BackendClient* client);
};

struct HttpBackendSettings {
    std::string baseUrl;  // "http://127.0.0.1:8765/"; a trailing "/" is optional
    double connectTimeoutSec = 3.0;
    double requestTimeoutSec = 10.0;
};

// The HTTP client over libcurl: one worker thread drives curl's multi
// interface; results are posted to `queue`. isReady is true once the worker
// runs. Destroying it cancels what is in flight (no callback runs after).
std::unique_ptr<BackendClient> MakeHttpBackendClient(HttpBackendSettings settings, MainThreadQueue& queue);

}  // namespace sky
