// The backend client over HTTP (docs/server-api.md).
//
// A request's life:
//
//   main loop    operation → its callback kept in `pending` under a number;
//                the request (method, address, headers, body) to the worker
//   worker       curl runs it; the reply is read there: status, bounded
//                JSON, every field checked (an Outcome); posted to the
//                main-thread queue with the number
//   main loop    the queue's drain: the Outcome is applied (the current
//                account, the token) and the callback runs
//
// The worker never holds a game callback, so it neither calls nor destroys
// one. Every operation ends in exactly one callback, failures included (a
// check before sending fails on the next drain, never inside the call),
// unless the client is destroyed first: then none runs.
//
// The session token lives in this object's memory only: it goes out in the
// Authorization header of later requests and nowhere else (no log line, no
// file, no error text).
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/backend_client.h"
#include "platform/http.h"
#include "platform/http_worker.h"
#include "platform/json.h"
#include "platform/main_thread_queue.h"

namespace sky {

namespace {

// Replies are read within these: the longest legitimate one (a page of a
// hundred entries with their profiles) is far smaller, and no reply nests
// deeper than a group's member's profile data (6 levels).
constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;
constexpr JsonLimits kReplyLimits{kMaxReplyBytes, 16};
// An error text from the server is shown as it stands only up to this size.
constexpr std::size_t kMaxErrorTextBytes = 512;
constexpr int kEntriesPerPage = 10;  // the page fetchAccountScore reports
constexpr int kMaxPerPage = 100;
constexpr int kMaxPage = 1000000;

// What a reply meant, worked out on the worker thread.
struct Outcome {
    bool ok = false;
    std::string error;
    BackendAccount account;  // creation, log-in, profile, fetchAccount
    std::string token;       // creation, log-in
    std::vector<ScoreEntry> entries;
    std::optional<ScoreEntry> entry;  // fetchAccountScore: none when the account has no score yet
    BackendGroup group;
    std::vector<BackendGroup> groups;
    PurchaseResult purchase;             // purchaseProduct
    AdAnswer ad;                         // fetchAd
    std::vector<StoreProduct> products;  // fetchStoreProducts
};

// A reply that is not what the interface says, named by the field.
struct ReplyProblem {
    std::string what;
};

[[noreturn]] void Refuse(const std::string& path, const char* what) { throw ReplyProblem{path + " " + what}; }

const Json& Member(const Json& object, const char* key, const std::string& path) {
    if (!object.is_object()) Refuse(path.empty() ? std::string("the reply") : path, "is not an object");
    auto found = object.find(key);
    const std::string where = path.empty() ? std::string(key) : path + "." + key;
    if (found == object.end()) Refuse(where, "is missing");
    return *found;
}

std::string Child(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
}

std::string Text(const Json& value, const std::string& path, std::size_t maxBytes) {
    if (!value.is_string()) Refuse(path, "is not a string");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > maxBytes) Refuse(path, "is too long");
    return text;
}

// A whole JSON number within [low, high]; a fraction, an exponent form the
// parser made a float of, or a number past 64 bits is refused.
std::int64_t Whole(const Json& value, const std::string& path, std::int64_t low, std::int64_t high) {
    if (value.is_number_unsigned()) {
        // The parser keeps every number from 0 up as unsigned.
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(high) || static_cast<std::int64_t>(n) < low) Refuse(path, "is out of range");
        return static_cast<std::int64_t>(n);
    }
    if (!value.is_number_integer()) Refuse(path, "is not a whole number");
    const auto n = value.get<std::int64_t>();
    if (n < low || n > high) Refuse(path, "is out of range");
    return n;
}

// An account id as the server writes it: decimal text of an int64 above 0.
std::int64_t IdText(const Json& value, const std::string& path) {
    const std::string text = Text(value, path, 19);
    if (text.empty() || text.size() > 19 || text[0] == '0') Refuse(path, "is not an account id");
    std::int64_t id = 0;
    for (char c : text) {
        if (c < '0' || c > '9') Refuse(path, "is not an account id");
        const int digit = c - '0';
        if (id > (std::numeric_limits<std::int64_t>::max() - digit) / 10) Refuse(path, "is out of range");
        id = id * 10 + digit;
    }
    return id;
}

BackendAccount ReadAccount(const Json& value, const std::string& path) {
    BackendAccount account;
    account.accountId = IdText(Member(value, "accountId", path), Child(path, "accountId"));
    account.accountName = Text(Member(value, "name", path), Child(path, "name"), 256);
    const std::string dataPath = Child(path, "profileData");
    const Json& data = Member(value, "profileData", path);
    if (!data.is_object()) Refuse(dataPath, "is not an object");
    for (auto it = data.begin(); it != data.end(); ++it)
        account.profileData[it.key()] = Text(it.value(), dataPath + "." + it.key(), kMaxReplyBytes);
    return account;
}

ScoreEntry ReadEntry(const Json& value, const std::string& path) {
    ScoreEntry entry;
    entry.place =
        static_cast<int>(Whole(Member(value, "place", path), Child(path, "place"), 1, std::numeric_limits<int>::max()));
    const std::int64_t id = IdText(Member(value, "accountId", path), Child(path, "accountId"));
    entry.accountId = std::to_string(id);
    entry.points =
        Whole(Member(value, "points", path), Child(path, "points"), 0, std::numeric_limits<std::int64_t>::max());
    entry.account = ReadAccount(Member(value, "account", path), Child(path, "account"));
    if (entry.account.accountId != id) Refuse(Child(path, "account.accountId"), "is not the entry's accountId");
    return entry;
}

BackendGroup ReadGroup(const Json& value, const std::string& path) {
    BackendGroup group;
    group.groupName = Text(Member(value, "groupName", path), Child(path, "groupName"), 1024);
    const Json& members = Member(value, "members", path);
    const std::string membersPath = Child(path, "members");
    if (!members.is_array()) Refuse(membersPath, "is not an array");
    for (std::size_t i = 0; i < members.size(); ++i)
        group.members.push_back(ReadAccount(members[i], membersPath + "[" + std::to_string(i) + "]"));
    return group;
}

// The token goes into a header: visible ASCII only, so a reply cannot
// smuggle a line break (and with it a header of its own) into a request.
std::string ReadToken(const Json& value) {
    const std::string token = Text(value, "token", 512);
    if (token.size() < 16) Refuse("token", "is too short");
    for (unsigned char c : token)
        if (c < 0x21 || c > 0x7e) Refuse("token", "holds a character that cannot go in a header");
    return token;
}

// The replies, one reader each.
using Reader = void (*)(const Json& body, Outcome& out);

void ReadSession(const Json& body, Outcome& out) {
    out.account = ReadAccount(Member(body, "account", ""), "account");
    out.token = ReadToken(Member(body, "token", ""));
}

void ReadAccountReply(const Json& body, Outcome& out) {
    out.account = ReadAccount(Member(body, "account", ""), "account");
}

void ReadObject(const Json& body, Outcome&) {
    if (!body.is_object()) Refuse("the reply", "is not an object");
}

void ReadEntries(const Json& body, Outcome& out) {
    const Json& entries = Member(body, "entries", "");
    if (!entries.is_array()) Refuse("entries", "is not an array");
    if (entries.size() > static_cast<std::size_t>(kMaxPerPage)) Refuse("entries", "holds more than a page");
    for (std::size_t i = 0; i < entries.size(); ++i)
        out.entries.push_back(ReadEntry(entries[i], "entries[" + std::to_string(i) + "]"));
}

void ReadOwnEntry(const Json& body, Outcome& out) {
    const Json& entry = Member(body, "entry", "");
    if (!entry.is_null()) out.entry = ReadEntry(entry, "entry");
}

void ReadGroupReply(const Json& body, Outcome& out) { out.group = ReadGroup(Member(body, "group", ""), "group"); }

void ReadGroups(const Json& body, Outcome& out) {
    const Json& groups = Member(body, "groups", "");
    if (!groups.is_array()) Refuse("groups", "is not an array");
    for (std::size_t i = 0; i < groups.size(); ++i)
        out.groups.push_back(ReadGroup(groups[i], "groups[" + std::to_string(i) + "]"));
}

// A purchase's reply: its fields typed and bounded here; whether they are
// well formed and signed is the store service's to check.
void ReadPurchase(const Json& body, Outcome& out) {
    const std::string status = Text(Member(body, "status", ""), "status", 32);
    if (status == "cancelled") {
        out.purchase.outcome = PurchaseOutcome::Cancelled;
        return;
    }
    if (status != "confirmed") Refuse("status", "is neither confirmed nor cancelled");
    const Json& receipt = Member(body, "receipt", "");
    PurchaseReceipt& r = out.purchase.receipt;
    r.transactionId = Text(Member(receipt, "transactionId", "receipt"), "receipt.transactionId", 64);
    r.productId = Text(Member(receipt, "productId", "receipt"), "receipt.productId", 64);
    r.gold = Whole(Member(receipt, "gold", "receipt"), "receipt.gold", 0, 1000000000);
    r.accountId = IdText(Member(receipt, "accountId", "receipt"), "receipt.accountId");
    r.issuedAtSec =
        Whole(Member(receipt, "issuedAt", "receipt"), "receipt.issuedAt", 0, std::numeric_limits<std::int64_t>::max());
    r.signatureHex = Text(Member(body, "signature", ""), "signature", 256);
    out.purchase.outcome = PurchaseOutcome::Confirmed;
}

bool AdIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A creative's id or title key: a short plain word the game looks up, never
// text it shows as it stands.
std::string AdWord(const Json& value, const std::string& path, bool dots) {
    const std::string text = Text(value, path, 64);
    if (text.empty()) Refuse(path, "is empty");
    for (char c : text)
        if (!AdIdChar(c) && !(dots && c == '.')) Refuse(path, "holds a character other than letters, digits, _ and -");
    return text;
}

// The picture is opened under the game's content: a reply must not reach any
// other file, so only a plain relative path of simple parts is taken (no
// "..", no "." part, no empty part, nothing absolute, no backslash).
std::string AdPicture(const Json& value, const std::string& path) {
    const std::string text = Text(value, path, 256);
    constexpr std::string_view kPng = ".png";
    if (text.size() <= kPng.size() || text.compare(text.size() - kPng.size(), kPng.size(), kPng) != 0)
        Refuse(path, "is not a .png picture");
    std::size_t partStart = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '/') {
            if (!AdIdChar(text[i]) && text[i] != '.') Refuse(path, "is not a plain content path");
            continue;
        }
        const std::string_view part(text.data() + partStart, i - partStart);
        if (part.empty() || part == "." || part == "..") Refuse(path, "is not a plain content path");
        partStart = i + 1;
    }
    return text;
}

void ReadAd(const Json& body, Outcome& out, bool rewarded) {
    const Json& fill = Member(body, "fill", "");
    if (!fill.is_boolean()) Refuse("fill", "is not true or false");
    if (!fill.get<bool>()) {
        out.ad.outcome = AdAnswer::Outcome::NoFill;
        return;
    }
    const Json& creative = Member(body, "creative", "");
    AdCreative& c = out.ad.creative;
    c.id = AdWord(Member(creative, "id", "creative"), "creative.id", false);
    const std::string kind = Text(Member(creative, "kind", "creative"), "creative.kind", 32);
    if (kind != (rewarded ? "rewarded" : "interstitial")) Refuse("creative.kind", "is not the kind asked for");
    c.rewarded = rewarded;
    c.picture = AdPicture(Member(creative, "picture", "creative"), "creative.picture");
    c.titleKey = AdWord(Member(creative, "titleKey", "creative"), "creative.titleKey", true);
    c.durationSec = static_cast<int>(
        Whole(Member(creative, "durationSec", "creative"), "creative.durationSec", 1, AdCreative::kMaxAdDurationSec));
    out.ad.outcome = AdAnswer::Outcome::Fill;
}

void ReadRewardedAd(const Json& body, Outcome& out) { ReadAd(body, out, true); }
void ReadInterstitialAd(const Json& body, Outcome& out) { ReadAd(body, out, false); }

bool IsAdUnitId(std::string_view id) {
    if (id.size() != 16) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The store's list: a few products, each field bounded, since their texts
// go onto the shop's cards.
constexpr std::size_t kMaxStoreProducts = 16;
void ReadProducts(const Json& body, Outcome& out) {
    const Json& products = Member(body, "products", "");
    if (!products.is_array()) Refuse("products", "is not an array");
    if (products.size() > kMaxStoreProducts) Refuse("products", "holds too many products");
    for (std::size_t i = 0; i < products.size(); ++i) {
        const std::string path = "products[" + std::to_string(i) + "]";
        StoreProduct product;
        product.productId = Text(Member(products[i], "productId", path), Child(path, "productId"), 32);
        product.gold = Whole(Member(products[i], "gold", path), Child(path, "gold"), 1, 1000000);
        product.price = Text(Member(products[i], "price", path), Child(path, "price"), 32);
        out.products.push_back(std::move(product));
    }
}

// A refusal's text: the server's own message when it sent one (the game
// matches "This username has already been taken"), else the status.
std::string RefusalText(const HttpReply& reply) {
    Json body;
    std::string problem;
    if (ParseLimitedJson(reply.body, JsonLimits{64 * 1024, 4}, body, problem) && body.is_object()) {
        auto found = body.find("error");
        if (found != body.end() && found->is_string()) {
            const auto& text = found->get_ref<const std::string&>();
            if (!text.empty() && text.size() <= kMaxErrorTextBytes) return text;
        }
    }
    return "the server answered with status " + std::to_string(reply.status);
}

// Runs on the worker thread; nothing thrown leaves it.
Outcome Interpret(const HttpReply& reply, Reader read) {
    Outcome out;
    try {
        if (!reply.completed) {
            out.error = "no reply from the server: " + reply.error;
            return out;
        }
        if (reply.status < 200 || reply.status > 299) {
            out.error = RefusalText(reply);
            return out;
        }
        Json body;
        std::string problem;
        if (!ParseLimitedJson(reply.body, kReplyLimits, body, problem)) {
            out.error = "the server's reply: " + problem;
            return out;
        }
        read(body, out);
        out.ok = true;
    } catch (const ReplyProblem& problem) {
        out = Outcome{};
        out.error = "the server's reply: " + problem.what;
    } catch (const std::exception& e) {
        out = Outcome{};
        out.error = std::string("the server's reply could not be read: ") + e.what();
    } catch (...) {
        out = Outcome{};
        out.error = "the server's reply could not be read";
    }
    return out;
}

bool IsLeaderboardId(std::string_view id) {
    if (id.empty() || id.size() > 32) return false;
    for (unsigned char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// Text that the client puts in JSON: a string that is not UTF-8 fails the
// request here (the dump refuses it) rather than reaching the server.
std::string JsonBody(const Json& body) { return body.dump(-1, ' ', false, Json::error_handler_t::strict); }

Json ProfileJson(const std::map<std::string, std::string>& profileData) {
    Json data = Json::object();
    for (const auto& [key, value] : profileData) data[key] = value;
    return data;
}

class HttpBackendClient final : public BackendClient {
public:
    HttpBackendClient(HttpBackendSettings s, MainThreadQueue& q) : settings(std::move(s)), queue(q) {
        urlProblem = CheckServerUrl(settings.baseUrl);
        if (!settings.baseUrl.empty() && settings.baseUrl.back() != '/') settings.baseUrl += '/';
        if (urlProblem.empty()) worker = std::make_unique<HttpWorker>();
    }

    ~HttpBackendClient() override {
        // Results already posted but not drained find the flag down; the
        // worker's thread is joined before the callbacks go, on this thread.
        *alive = false;
        worker.reset();
        pending.clear();
    }

    bool isReady() const override { return worker && worker->Running(); }

    const BackendAccount* currentAccount() const override { return current ? &*current : nullptr; }

    void saveAccount(const BackendAccount& account, ResultCallback done) override {
        const std::int64_t accountId = account.accountId;
        const std::string password = account.accountPassword;
        if (accountId == 0) {
            Run(
                [this, password, done = std::move(done)](Outcome& out) {
                    if (out.ok) Adopt(out, password);
                    if (done) done(out.ok, out.error);
                },
                [&](std::uint64_t id) {
                    Send(id, "POST", "api/v1/accounts",
                         JsonBody(Json{{"name", account.accountName},
                                       {"password", account.accountPassword},
                                       {"profileData", ProfileJson(account.profileData)}}),
                         false, ReadSession);
                });
            return;
        }
        Run(
            [this, accountId, done = std::move(done)](Outcome& out) {
                if (out.ok && out.account.accountId != accountId) {
                    out.ok = false;
                    out.error = "the server's reply: account.accountId is not the saved account's";
                }
                if (out.ok && current && current->accountId == accountId)
                    current->profileData = std::move(out.account.profileData);
                if (done) done(out.ok, out.error);
            },
            [&](std::uint64_t id) {
                if (!current || accountId != current->accountId)
                    return Fail(id, "only the logged-in account can be saved");
                Send(id, "PUT", "api/v1/me/profile", JsonBody(Json{{"profileData", ProfileJson(account.profileData)}}),
                     true, ReadAccountReply);
            });
    }

    void logIn(const std::string& name, const std::string& password, ResultCallback done) override {
        Run(
            [this, password, done = std::move(done)](Outcome& out) {
                if (out.ok) Adopt(out, password);
                if (done) done(out.ok, out.error);
            },
            [&](std::uint64_t id) {
                Send(id, "POST", "api/v1/login", JsonBody(Json{{"name", name}, {"password", password}}), false,
                     ReadSession);
            });
    }

    void submitScore(const std::string& score, const std::string& leaderboardId, SuccessCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok);
            },
            [&](std::uint64_t id) {
                if (!IsLeaderboardId(leaderboardId)) return Fail(id, "not a leaderboard id");
                Send(id, "POST", "api/v1/leaderboards/" + PercentEncode(leaderboardId) + "/scores",
                     JsonBody(Json{{"score", score}}), true, ReadObject);
            });
    }

    void fetchTopScores(const std::string& leaderboardId, ScoreScope, int page, int perPage,
                        EntriesCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok ? out.entries : std::vector<ScoreEntry>());
            },
            [&](std::uint64_t id) {
                if (!IsLeaderboardId(leaderboardId)) return Fail(id, "not a leaderboard id");
                if (page < 1 || page > kMaxPage || perPage < 1 || perPage > kMaxPerPage)
                    return Fail(id, "page from 1, perPage 1 to 100");
                Send(id, "GET",
                     "api/v1/leaderboards/" + PercentEncode(leaderboardId) + "/top?page=" + std::to_string(page) +
                         "&perPage=" + std::to_string(perPage),
                     "", true, ReadEntries);
            });
    }

    void fetchAccountScore(const std::string& leaderboardId, const BackendAccount& account, ScoreInterval, int,
                           EntryCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (!done) return;
                if (out.ok && out.entry) done(&*out.entry, (out.entry->place - 1) / kEntriesPerPage + 1, "");
                else done(nullptr, 0, out.error);
            },
            [&](std::uint64_t id) {
                if (!IsLeaderboardId(leaderboardId)) return Fail(id, "not a leaderboard id");
                // The server answers an account's own entry only.
                if (current && account.accountId != 0 && account.accountId != current->accountId)
                    return Fail(id, "only the logged-in account's entry can be fetched");
                Send(id, "GET", "api/v1/leaderboards/" + PercentEncode(leaderboardId) + "/me", "", true, ReadOwnEntry);
            });
    }

    void fetchAccount(std::int64_t accountId, AccountCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok ? &out.account : nullptr);
            },
            [&](std::uint64_t id) {
                if (accountId <= 0) return Fail(id, "not an account id");
                Send(id, "GET", "api/v1/accounts/" + std::to_string(accountId), "", true, ReadAccountReply);
            });
    }

    // The server's bound on a group name, checked before anything is sent.
    static bool GroupNameFits(const std::string& name) { return !name.empty() && name.size() <= 64; }

    void saveGroup(const BackendGroup& group, ResultCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok, out.error);
            },
            [&](std::uint64_t id) {
                if (!GroupNameFits(group.groupName)) return Fail(id, "a group name is 1 to 64 bytes");
                Json memberIds = Json::array();
                for (const BackendAccount& member : group.members)
                    if (member.accountId > 0) memberIds.push_back(std::to_string(member.accountId));
                Send(id, "POST", "api/v1/groups",
                     JsonBody(Json{{"groupName", group.groupName}, {"memberIds", memberIds}}), true, ReadGroupReply);
            });
    }

    void joinGroup(const BackendGroup& group, ResultCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok, out.error);
            },
            [&](std::uint64_t id) {
                if (!GroupNameFits(group.groupName)) return Fail(id, "a group name is 1 to 64 bytes");
                Send(id, "POST", "api/v1/groups/" + PercentEncode(group.groupName) + "/members", "{}", true,
                     ReadGroupReply);
            });
    }

    void fetchMemberships(std::int64_t accountId, GroupsCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok ? out.groups : std::vector<BackendGroup>(), out.error);
            },
            [&](std::uint64_t id) {
                if (accountId <= 0) return Fail(id, "not an account id");
                Send(id, "GET", "api/v1/accounts/" + std::to_string(accountId) + "/groups", "", true, ReadGroups);
            });
    }

    void purchaseProduct(const std::string& productId, PurchaseCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (!done) return;
                if (!out.ok) {
                    PurchaseResult failed;
                    failed.message = out.error;
                    return done(failed);
                }
                done(out.purchase);
            },
            [&](std::uint64_t id) {
                if (productId.empty() || productId.size() > 64) return Fail(id, "not a product id");
                Send(id, "POST", "api/v1/store/purchases", JsonBody(Json{{"productId", productId}}), true,
                     ReadPurchase);
            });
    }

    void fetchAd(const std::string& unitId, bool rewarded, AdCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (!done) return;
                if (!out.ok) {
                    AdAnswer failed;
                    failed.error = out.error;
                    return done(failed);
                }
                done(out.ad);
            },
            [&](std::uint64_t id) {
                if (!IsAdUnitId(unitId)) return Fail(id, "not an ad unit id");
                Send(id, "GET", "api/v1/ads/" + unitId + (rewarded ? "?kind=rewarded" : "?kind=interstitial"), "",
                     false, rewarded ? ReadRewardedAd : ReadInterstitialAd);
            });
    }

    void reportAdImpression(const std::string& unitId, const std::string& creativeId, bool completed) override {
        Run([](Outcome&) {},
            [&](std::uint64_t id) {
                if (!IsAdUnitId(unitId)) return Fail(id, "not an ad unit id");
                Send(id, "POST", "api/v1/ads/" + unitId + "/impressions",
                     JsonBody(Json{{"creativeId", creativeId}, {"completed", completed}}), false, ReadObject);
            });
    }

    void fetchStoreProducts(ProductsCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok ? out.products : std::vector<StoreProduct>(), out.error);
            },
            [&](std::uint64_t id) { Send(id, "GET", "api/v1/store/products", "", false, ReadProducts); });
    }

    void recordStart(const AnalyticsStart& start, ResultCallback done) override {
        Run(
            [done = std::move(done)](Outcome& out) {
                if (done) done(out.ok, out.error);
            },
            [&](std::uint64_t id) {
                // The intake's own bounds, so an oversized field never leaves
                // the game; the server checks each field's form.
                if (start.appId.size() != 36 || start.version.empty() || start.version.size() > 32 ||
                    start.installation.size() != 64 || start.language.size() != 2)
                    return Fail(id, "not a start event");
                Send(id, "POST", "api/v1/analytics/starts",
                     JsonBody(Json{{"appId", start.appId},
                                   {"version", start.version},
                                   {"installation", start.installation},
                                   {"language", start.language}}),
                     false, ReadObject);
            });
    }

    int RequestsInFlight() const override { return static_cast<int>(pending.size()); }

private:
    using Deliver = std::function<void(Outcome&)>;

    // Keeps an operation's callback under a fresh request number, then runs
    // the operation's body, which sends the request or fails it. Whatever the
    // body throws (no memory, text that is not UTF-8) becomes the request's
    // failure; nothing reaches the caller.
    template <class Body>
    void Run(Deliver deliver, Body body) {
        const std::uint64_t id = nextId++;
        try {
            pending.emplace(id, std::move(deliver));
        } catch (...) {
            return;  // no memory to keep even the callback
        }
        try {
            body(id);
        } catch (const Json::exception&) {
            Fail(id, "the request holds text that is not valid UTF-8");
        } catch (...) {
            Fail(id, "the request could not be made");
        }
    }

    // The request fails on the next drain, never inside the call.
    void Fail(std::uint64_t id, const std::string& error) {
        try {
            Outcome out;
            out.error = error;
            PostOutcome(id, std::move(out));
        } catch (...) {
            pending.erase(id);  // its callback can never run: it is not in flight
        }
    }

    void Send(std::uint64_t id, const char* method, const std::string& path, const std::string& body,
              bool authenticated, Reader read) {
        if (!urlProblem.empty()) return Fail(id, "the server address: " + urlProblem);
        if (authenticated && token.empty()) return Fail(id, "Not logged in");
        HttpRequest request;
        request.method = method;
        request.url = settings.baseUrl + path;
        request.headers = {"Accept: application/json"};
        if (request.method != "GET") request.headers.push_back("Content-Type: application/json");
        if (authenticated) request.headers.push_back("Authorization: Bearer " + token);
        request.body = body;
        request.maxReplyBytes = kMaxReplyBytes;
        request.connectTimeoutSec = settings.connectTimeoutSec;
        request.requestTimeoutSec = settings.requestTimeoutSec;
        auto flag = alive;
        MainThreadQueue* target = &queue;
        const bool sent =
            worker && worker->Submit(std::move(request), [flag, target, this, id, read](HttpReply& reply) {
                // The worker thread: reads the reply, touches nothing of the game.
                target->Post([flag, this, id, out = Interpret(reply, read)]() mutable {
                    if (*flag) Finish(id, out);
                });
            });
        if (!sent) Fail(id, "the client is not running");
    }

    void PostOutcome(std::uint64_t id, Outcome out) {
        auto flag = alive;
        queue.Post([flag, this, id, out = std::move(out)]() mutable {
            if (*flag) Finish(id, out);
        });
    }

    // The main loop, in the queue's drain.
    void Finish(std::uint64_t id, Outcome& out) {
        auto found = pending.find(id);
        if (found == pending.end()) return;
        Deliver deliver = std::move(found->second);
        pending.erase(found);
        if (deliver) deliver(out);
    }

    // A log-in or a creation answered: this is the account from now on.
    void Adopt(Outcome& out, const std::string& password) {
        current = std::move(out.account);
        current->accountPassword = password;
        token = std::move(out.token);
    }

    HttpBackendSettings settings;
    MainThreadQueue& queue;
    std::string urlProblem;  // empty when the base address can be used
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unordered_map<std::uint64_t, Deliver> pending;
    std::uint64_t nextId = 1;
    std::optional<BackendAccount> current;
    std::string token;  // memory only
    std::unique_ptr<HttpWorker> worker;
};

}  // namespace

std::unique_ptr<BackendClient> MakeHttpBackendClient(HttpBackendSettings settings, MainThreadQueue& queue) {
    return std::make_unique<HttpBackendClient>(std::move(settings), queue);
}

}  // namespace sky
