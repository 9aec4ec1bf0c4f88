// The server's operations. Each checks its arguments itself (docs/server-api.md
// gives the ranges), then does its work in as few storage calls as it can;
// none catches StorageError (the request path answers 503 for it).
#include "server/backend_api.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "server/leaderboard_index.h"
#include "server/rate_limiter.h"

namespace sky::server {

namespace {

// Names are ASCII only, since PlainName admits nothing else, so bytes and characters agree here.
// The error texts below spell these limits out as literal numbers, so a changed limit needs its
// message changed too.
constexpr std::size_t kNameMinBytes = 4;
constexpr std::size_t kNameMaxBytes = 64;
constexpr std::size_t kPasswordMaxBytes = 128;
constexpr std::size_t kProfileMaxKeys = 16;
constexpr std::size_t kProfileKeyMaxBytes = 64;
constexpr std::size_t kProfileValueMaxBytes = 4096;
constexpr std::size_t kBoardMaxBytes = 32;
constexpr std::int64_t kScoreMax = 1000000000;
constexpr std::size_t kGroupNameMaxBytes = 64;
// A group made in one request; the body's 16 KiB bound it too.
constexpr std::size_t kGroupMaxMembers = 256;
constexpr int kPerPageMax = 100;
// Keeps the place arithmetic of TopScores far inside int64: page 10000000 at 100 a page starts at
// place 999999901.
constexpr std::int64_t kPageMax = 10000000;
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kAliasKeyBytes = 32;
// The name under which the key is stored. Under another name GetOrCreateMeta would look up a
// different entry, and with a new key the aliases would change.
constexpr const char* kAliasKeyMeta = "alias_key";
constexpr const char* kTakenName = "This username has already been taken";
// One text for both an unknown name and a wrong password, so the reply does not tell the two
// apart.
constexpr const char* kWrongLogIn = "Wrong name or password";
constexpr const char* kNotLoggedIn = "Not logged in";

ApiResult Error(int status, const std::string& message) {
    ApiResult result;
    result.status = status;
    result.body = Json{{"error", message}};
    return result;
}

ApiResult TooMany(int retryAfterSec) {
    ApiResult result = Error(429, "Too many requests; try again later");
    // The wait travels in its own member of the result; the body holds only the message.
    result.retryAfterSec = retryAfterSec;
    return result;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
// `allowControl` false also refuses C0 and C1 control characters and DEL.
bool ValidText(const std::string& text, bool allowControl = true) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // The step is the length of the character just decoded, so `i` stands on a lead byte at the
    // top of each round.
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        std::uint32_t code = 0;
        std::size_t length = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1Fu;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0Fu;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07u;
            length = 4;
        } else {
            return false;
        }
        // Must come before the loop that follows, which reads `length - 1` more bytes; a character
        // cut off by the end of the text is refused here.
        if (i + length > size) return false;
        for (std::size_t k = 1; k < length; ++k) {
            // Each continuation byte has the form 10xxxxxx and adds six bits. For E2 82 AC the
            // code goes from 0x02 to 0x82 to 0x20AC, the euro sign.
            if ((bytes[i + k] & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (bytes[i + k] & 0x3Fu);
        }
        // The lead byte alone does not settle these cases: E0 9F BF decodes to 0x7FF, which fits
        // in two bytes, F4 90 80 80 to 0x110000, and ED A0 80 to the surrogate 0xD800.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        // NUL is refused even where control characters are allowed; the messages of the callers
        // promise this.
        if (code == 0) return false;
        // Tested on the decoded code, not on bytes, because C1 characters arrive as two bytes: C2
        // 80 to C2 9F.
        if (!allowControl && (code < 0x20 || (code >= 0x7F && code <= 0x9F))) return false;
        i += length;
    }
    return true;
}

// Letters, digits, '_' and '-', within [minBytes, maxBytes].
bool PlainName(const std::string& text, std::size_t minBytes, std::size_t maxBytes) {
    if (text.size() < minBytes || text.size() > maxBytes) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Decimal digits only (no sign, no space) up to `max`; nothing otherwise.
std::optional<std::int64_t> Decimal(const std::string& text, std::int64_t max) {
    // The largest int64 has 19 digits. Leading zeros are accepted but count towards that length,
    // so "007" gives 7 while twenty zeros give nothing.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checked before multiplying, so `value` can neither pass `max` nor overflow. With max 100
        // and value 10, a next digit 0 compares 10 with 100 / 10 = 10 and passes; a next digit 1
        // compares 10 with 99 / 10 = 9 and is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

constexpr std::int64_t kInt64Max = 9223372036854775807LL;

std::optional<std::int64_t> AccountIdOf(const std::string& text) {
    auto id = Decimal(text, kInt64Max);
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

// The string member `field` of `body`, or the 400 that names it.
std::optional<ApiResult> StringField(const Json& body, const char* field, std::string& out) {
    // The callers check `is_object` first, so a body of another kind gets its own message instead
    // of a missing field.
    auto found = body.find(field);
    if (found == body.end()) return Error(400, std::string(field) + ": missing");
    if (!found->is_string()) return Error(400, std::string(field) + ": expected a string");
    // `out` is written only on success; after an error it still holds what the caller put there.
    out = found->get<std::string>();
    return std::nullopt;
}

std::optional<ApiResult> CheckName(const std::string& name) {
    if (!PlainName(name, kNameMinBytes, kNameMaxBytes)) {
        return Error(400, "name: 4 to 64 letters, digits, '_' or '-'");
    }
    return std::nullopt;
}

std::optional<ApiResult> CheckPassword(const std::string& password) {
    if (password.empty() || password.size() > kPasswordMaxBytes) return Error(400, "password: 1 to 128 bytes");
    // Control characters other than NUL pass, because `allowControl` keeps its default. The length
    // is checked first, so at most 128 bytes are scanned.
    if (!ValidText(password)) return Error(400, "password: valid UTF-8 without NUL");
    return std::nullopt;
}

std::optional<ApiResult> CheckBoard(const std::string& board) {
    // Only the form of the name is checked; no list of known boards is consulted.
    if (!PlainName(board, 1, kBoardMaxBytes)) return Error(400, "board: 1 to 32 letters, digits, '_' or '-'");
    return std::nullopt;
}

std::optional<ApiResult> CheckGroupName(const std::string& name) {
    // The limit counts bytes, not characters: 64 bytes hold at most 21 characters of three bytes
    // each. Unlike account names, group names may hold spaces and letters of any script.
    if (name.empty() || name.size() > kGroupNameMaxBytes) return Error(400, "groupName: 1 to 64 bytes");
    if (!ValidText(name, false)) return Error(400, "groupName: valid UTF-8 without NUL or control characters");
    return std::nullopt;
}

// profileData: an object of at most 16 string values.
std::optional<ApiResult> ReadProfile(const Json& value, ProfileData& out) {
    if (!value.is_object()) return Error(400, "profileData: expected an object of strings");
    // Checked before the walk, so an oversized object is refused without looking at its entries.
    if (value.size() > kProfileMaxKeys) return Error(400, "profileData: at most 16 keys");
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (key.empty() || key.size() > kProfileKeyMaxBytes || !ValidText(key)) {
            return Error(400, "profileData: a key is 1 to 64 bytes of valid UTF-8 without NUL");
        }
        if (!it->is_string()) return Error(400, "profileData: expected an object of strings");
        std::string text = it->get<std::string>();
        if (text.size() > kProfileValueMaxBytes || !ValidText(text)) {
            return Error(400, "profileData: a value is at most 4096 bytes of valid UTF-8 without NUL");
        }
        // Entries land in `out` as they pass, so after a later failure it is partly filled. Both
        // callers hand in a local and drop it on error.
        out[key] = std::move(text);
    }
    return std::nullopt;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex also writes a terminating NUL and needs room for it, hence the extra byte
    // that is popped afterwards: 32 bytes need 65 and leave 64 digits.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// Bytes from the system's cryptographic random source (a token's 256 bits
// cannot be guessed), in lowercase hex.
std::string RandomHex(std::size_t bytes) {
    // The argument counts raw bytes and the text is twice as long: the 32 bytes of a token become
    // the 64 digits LooksLikeToken asks for.
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// Only the hash of a token is stored, so a copy of the database lets no one
// act as a player.
std::string TokenHash(const std::string& token) {
    // The hash is taken over the token's hex text, not the bytes behind it. Saving a session and
    // Authenticate both go through here, so a change to the input or the size would leave stored
    // sessions unmatched.
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                       0);
    return Hex(hash, sizeof hash);
}

// A cheap test of form that spares malformed tokens the hash and the storage call. Uppercase
// digits are refused too: RandomHex writes lowercase, and the hash depends on the exact text.
bool LooksLikeToken(const std::string& token) {
    return token.size() == kTokenBytes * 2 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Zero in the settings stands for libsodium's interactive cost; MemLimit treats its setting the
// same way.
unsigned long long OpsLimit(const ApiSettings& settings) {
    return settings.argonOpsLimit ? settings.argonOpsLimit : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

std::size_t MemLimit(const ApiSettings& settings) {
    return settings.argonMemLimitBytes ? settings.argonMemLimitBytes : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

// Passwords are kept only as Argon2id hashes (salted, memory-hard), in
// libsodium's string form with the algorithm, cost and salt inside, so a
// hash made at an older cost still verifies; the verify compares in
// constant time.
std::string HashPassword(const std::string& password, const ApiSettings& settings) {
    char hash[crypto_pwhash_STRBYTES];
    // Writes a NUL-terminated string into `hash`, which is why the array can be returned as a
    // std::string.
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), OpsLimit(settings), MemLimit(settings),
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return hash;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    // The cost and salt are read from the hash itself, so no settings are passed, and a change of
    // settings does not lock out existing accounts.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string DecodeAliasKey(const std::string& hex) {
    std::string raw(kAliasKeyBytes, '\0');
    std::size_t length = 0;
    // The text must be exactly 64 digits: with no characters to ignore and no end pointer,
    // sodium_hex2bin fails on anything it cannot parse. A bad key stops the start rather than
    // yielding different aliases.
    if (hex.size() != kAliasKeyBytes * 2 ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), hex.data(), hex.size(), nullptr,
                       &length, nullptr) != 0 ||
        length != kAliasKeyBytes) {
        throw StorageError("the stored alias key is malformed (meta \"alias_key\" must be 64 hex digits)");
    }
    return raw;
}

// Reads every stored score into the index and checks each board's size
// against the database's count. Upserts are idempotent, so a second pass
// only adds what another process stored meanwhile; a board still off after
// the passes means the index cannot be trusted.
void RebuildIndex(Storage& storage, LeaderboardIndex& index) {
    constexpr int kPasses = 3;
    std::string mismatch;
    for (int pass = 0; pass < kPasses; ++pass) {
        storage.ForEachScore([&](const ScoreRow& row) { index.Upsert(row.board, row.accountId, row.points, row.seq); });
        // Cleared on each pass, so success depends on the latest comparison alone and the final
        // error describes the last pass.
        mismatch.clear();
        for (const std::string& board : index.Boards()) {
            const std::int64_t stored = storage.CountScores(board);
            const std::int64_t held = index.Size(board);
            if (stored != held) {
                mismatch = "leaderboard \"" + board + "\": the index holds " + std::to_string(held) +
                           " scores, the database " + std::to_string(stored);
                // One board that is off is enough to call for another full scan. If a score is
                // stored between scan and count, the database may say 101 and the index 100; the
                // next pass picks the row up.
                break;
            }
        }
        if (mismatch.empty()) return;
    }
    throw StorageError("the leaderboard index does not match the database: " + mismatch);
}

}  // namespace

std::shared_ptr<ApiShared> MakeShared(Database& database, ApiSettings settings, std::function<std::int64_t()> nowSec) {
    // Must run before the random key and the hashing below. It returns 1 when the library is
    // already initialised, so only a negative value is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    auto shared = std::make_shared<ApiShared>();
    // Copied in first, because the ad service and the password hash below are built from the
    // shared copy.
    shared->settings = settings;
    shared->nowSec = std::move(nowSec);
    shared->index = std::make_shared<LeaderboardIndex>();
    shared->limits = std::make_shared<RateLimiter>();
    shared->ads = std::make_shared<AdService>(shared->settings.ads);

    auto storage = database.Connect();
    // The first process to start on a database makes the key; every later
    // one reads the same, so an alias is the same on every process.
    shared->aliasKey = DecodeAliasKey(storage->GetOrCreateMeta(kAliasKeyMeta, RandomHex(kAliasKeyBytes)));

    // Listening starts before the scan, so a change another process makes
    // during the scan is heard rather than missed.
    std::weak_ptr<LeaderboardIndex> index = shared->index;
    // The callback holds only a weak pointer, so it does not keep the index alive after the shared
    // state is gone; a row that arrives then is dropped. Rows may come from here and from the scan
    // in any order.
    database.Listen([index](const ScoreRow& row) {
        if (auto live = index.lock()) live->Upsert(row.board, row.accountId, row.points, row.seq);
    });
    RebuildIndex(*storage, *shared->index);

    // Made at the current cost, so that LogIn's verify for an unknown name does the work of one
    // for an account hashed at the same settings. The password behind it is random and kept
    // nowhere.
    shared->dummyPasswordHash = HashPassword(RandomHex(kTokenBytes), shared->settings);
    return shared;
}

// The parameters have the members' names. Inside the constructor's body those names would mean the
// moved-from parameters, not the members.
BackendApi::BackendApi(std::shared_ptr<ApiShared> shared, std::unique_ptr<Storage> storage)
    : shared(std::move(shared)), storage(std::move(storage)) {}

std::string BackendApi::Alias(std::int64_t accountId) const {
    // A keyed hash: without the database's key no one can tell which id is
    // behind an alias, nor the alias of an id.
    const std::string message = std::to_string(accountId);
    // Sixteen bytes is the smallest output libsodium recommends for this hash; only the first four
    // are used.
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(shared->aliasKey.data()), shared->aliasKey.size());
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string alias = "Pilot-";
    // Each byte picks one of 36 characters: 200 % 36 is 20, which gives 'U'. There are 36^4 =
    // 1679616 aliases, so two accounts can share one; the account id tells them apart.
    for (int i = 0; i < 4; ++i) alias += kAlphabet[hash[i] % 36];
    return alias;
}

namespace {

// An account as a reply shows it: its own name only where `ownName` (its
// own log-in, creation and account fetch), its alias everywhere else.
Json AccountJson(const AccountRow& row, bool ownName, const BackendApi& api) {
    // Starts as an object so that an empty profile is shown as {} and not as null.
    Json profile = Json::object();
    for (const auto& [key, value] : row.profileData) profile[key] = value;
    // The id goes out as text because an int64 can exceed 2^53, beyond which JSON readers that
    // hold numbers as doubles lose digits. AccountIdOf reads the same form back.
    return Json{{"accountId", std::to_string(row.id)},
                {"name", ownName ? row.name : api.Alias(row.id)},
                {"profileData", std::move(profile)}};
}

}  // namespace

std::optional<std::int64_t> BackendApi::Authenticate(const std::string& token, std::string& tokenHash) {
    // Cleared first, so a malformed token leaves it empty. A well-formed token leaves its hash
    // here even when no session is found.
    tokenHash.clear();
    if (!LooksLikeToken(token)) return std::nullopt;
    tokenHash = TokenHash(token);
    return storage->SessionAccount(tokenHash, shared->nowSec());
}

namespace {

// The per-name and per-address limit of log-ins and creations (one budget
// for both: each is a password guess).
std::optional<ApiResult> LimitLogIn(ApiShared& shared, const Caller& caller, const std::string& name) {
    const std::int64_t now = shared.nowSec();
    // The address is asked first: a request refused here never reaches the budget of the name, so
    // one blocked address does not go on using up a player's log-ins.
    if (auto retry = shared.limits->Hit("address:" + caller.address, shared.settings.loginsPerMinutePerAddress, now)) {
        return TooMany(*retry);
    }
    if (auto retry = shared.limits->Hit("name:" + name, shared.settings.loginsPerMinutePerName, now)) {
        return TooMany(*retry);
    }
    return std::nullopt;
}

std::optional<ApiResult> LimitWrite(ApiShared& shared, const Caller& caller) {
    // The budget belongs to the session, or to the account when there is no token hash. The
    // prefixes keep the kinds of key apart in the one limiter all operations share. Callers have
    // already refused a missing account, so the 0 is only a fallback.
    const std::string key = caller.tokenHash.empty() ? "account:" + std::to_string(caller.account.value_or(0))
                                                     : "token:" + caller.tokenHash;
    if (auto retry = shared.limits->Hit(key, shared.settings.writesPerMinutePerToken, shared.nowSec())) {
        return TooMany(*retry);
    }
    return std::nullopt;
}

// The name and password of a creation or a log-in, each checked.
std::optional<ApiResult> ReadCredentials(const Json& body, std::string& name, std::string& password) {
    // The checks run in a fixed order and the first failure decides the reply; an empty result
    // from the last one means both values are good.
    if (!body.is_object()) return Error(400, "body: expected a JSON object");
    if (auto bad = StringField(body, "name", name)) return bad;
    if (auto bad = CheckName(name)) return bad;
    if (auto bad = StringField(body, "password", password)) return bad;
    return CheckPassword(password);
}

}  // namespace

ApiResult BackendApi::CreateAccount(const Caller& caller, const Json& body) {
    std::string name;
    std::string password;
    if (auto bad = ReadCredentials(body, name, password)) return *bad;
    ProfileData profile;
    // A missing and a null profile both mean an empty one; any other value must pass ReadProfile.
    if (auto found = body.find("profileData"); found != body.end() && !found->is_null()) {
        if (auto bad = ReadProfile(*found, profile)) return *bad;
    }
    // Placed after the checks of form, so a malformed request uses up no budget, and before the
    // lookup and the hashing, so those are limited.
    if (auto limited = LimitLogIn(*shared, caller, name)) return *limited;

    // A taken name is answered before any hashing: the answer says the name
    // exists anyway, and the Argon2 work is spent only on new accounts.
    if (storage->AccountByName(name)) return Error(409, kTakenName);
    const std::string hash = HashPassword(password, shared->settings);
    // The lookup above cannot rule out a second creation running at the same time; the empty id
    // returned here settles that race.
    auto id = storage->CreateAccount(name, hash, profile);
    if (!id) return Error(409, kTakenName);  // made by another request meanwhile

    const std::string token = RandomHex(kTokenBytes);
    const std::int64_t lifetime = shared->settings.sessionLifetimeSec;
    // Storage gets the token's hash and an absolute expiry time, while the reply carries the token
    // itself and the lifetime in seconds.
    storage->SaveSession(TokenHash(token), *id, shared->nowSec() + lifetime);
    // The reply is built from the values just stored, without another read. The profile can be
    // moved because storage has already been given it.
    AccountRow row{*id, name, hash, std::move(profile)};
    ApiResult result;
    result.status = 201;
    result.body = Json{{"account", AccountJson(row, true, *this)}, {"token", token}, {"expiresInSec", lifetime}};
    return result;
}

ApiResult BackendApi::LogIn(const Caller& caller, const Json& body) {
    std::string name;
    std::string password;
    if (auto bad = ReadCredentials(body, name, password)) return *bad;
    if (auto limited = LimitLogIn(*shared, caller, name)) return *limited;

    auto account = storage->AccountByName(name);
    if (!account) {
        // An unknown name costs the same Argon2 verify as a known one, so
        // the time of the answer does not tell which names exist.
        VerifyPassword(shared->dummyPasswordHash, password);
        return Error(401, kWrongLogIn);
    }
    if (!VerifyPassword(account->passwordHash, password)) return Error(401, kWrongLogIn);

    // Read after the slow verify and used for both calls below, so the purge and the new session's
    // expiry share one clock value.
    const std::int64_t now = shared->nowSec();
    storage->DeleteExpiredSessions(now);
    const std::string token = RandomHex(kTokenBytes);
    const std::int64_t lifetime = shared->settings.sessionLifetimeSec;
    storage->SaveSession(TokenHash(token), account->id, now + lifetime);
    ApiResult result;
    result.body = Json{{"account", AccountJson(*account, true, *this)}, {"token", token}, {"expiresInSec", lifetime}};
    return result;
}

ApiResult BackendApi::SaveProfile(const Caller& caller, const Json& body) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    if (!body.is_object()) return Error(400, "body: expected a JSON object");
    auto found = body.find("profileData");
    if (found == body.end()) return Error(400, "profileData: missing");
    ProfileData profile;
    if (auto bad = ReadProfile(*found, profile)) return *bad;
    if (auto limited = LimitWrite(*shared, caller)) return *limited;
    // An account that storage cannot update gets the same 401 as a missing session.
    if (!storage->SaveProfile(*caller.account, profile)) return Error(401, kNotLoggedIn);
    // The name and hash stay empty, which works only because AccountJson is told not to show the
    // own name and derives the alias from the id.
    AccountRow row{*caller.account, {}, {}, std::move(profile)};
    ApiResult result;
    result.body = Json{{"account", AccountJson(row, false, *this)}};
    return result;
}

ApiResult BackendApi::SubmitScore(const Caller& caller, const std::string& board, const Json& body) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    if (auto bad = CheckBoard(board)) return *bad;
    if (!body.is_object()) return Error(400, "body: expected a JSON object");
    std::string text;
    // The score must be sent as text; a JSON number is refused with 400.
    if (auto bad = StringField(body, "score", text)) return *bad;
    auto points = Decimal(text, kScoreMax);
    if (!points) return Error(400, "score: decimal text of a whole number from 0 to 1000000000");
    if (auto limited = LimitWrite(*shared, caller)) return *limited;

    std::optional<ScoreRow> best = storage->SubmitBest(board, *caller.account, *points);
    // With no row from SubmitBest, the stored score is read instead, so `best` in the reply is the
    // score that stands and may differ from the one sent.
    if (!best) best = storage->ScoreOf(board, *caller.account);
    if (!best) throw StorageError("a submitted score is missing from the database");
    // Done even when the row was only read back, so this process's index holds it before PlaceOf
    // is asked for the place.
    shared->index->Upsert(board, best->accountId, best->points, best->seq);
    ApiResult result;
    result.body = Json{{"best", best->points}, {"place", shared->index->PlaceOf(board, best->points, best->seq)}};
    return result;
}

ApiResult BackendApi::TopScores(const Caller& caller, const std::string& board, const std::string& page,
                                const std::string& perPage) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    if (auto bad = CheckBoard(board)) return *bad;
    // An empty parameter means the default, page 1 or 10 entries a page. Zero passes Decimal and
    // is refused by the test that follows.
    auto pageNumber = page.empty() ? std::optional<std::int64_t>(1) : Decimal(page, kPageMax);
    if (!pageNumber || *pageNumber < 1) return Error(400, "page: a whole number from 1");
    auto pageSize = perPage.empty() ? std::optional<std::int64_t>(10) : Decimal(perPage, kPerPageMax);
    if (!pageSize || *pageSize < 1) return Error(400, "perPage: a whole number from 1 to 100");

    // Places count from 1: page 3 with 10 entries starts at (3 - 1) * 10 + 1 = 21.
    const auto entries = shared->index->Page(board, (*pageNumber - 1) * *pageSize + 1, *pageSize);
    std::vector<std::int64_t> ids;
    ids.reserve(entries.size());
    for (const IndexEntry& entry : entries) ids.push_back(entry.accountId);
    // All rows come from one storage call and are looked up by id, so the order in which storage
    // returns them does not matter; the list follows the index.
    std::unordered_map<std::int64_t, AccountRow> accounts;
    for (AccountRow& row : storage->AccountsByIds(ids)) accounts.emplace(row.id, std::move(row));

    Json list = Json::array();
    for (const IndexEntry& entry : entries) {
        auto account = accounts.find(entry.accountId);
        // An entry without an account row is left out and the others keep their places, so a page
        // can be shorter than asked and skip a place.
        if (account == accounts.end()) continue;
        list.push_back(Json{{"place", entry.place},
                            {"accountId", std::to_string(entry.accountId)},
                            {"points", entry.points},
                            {"account", AccountJson(account->second, false, *this)}});
    }
    ApiResult result;
    result.body = Json{{"entries", std::move(list)}};
    return result;
}

ApiResult BackendApi::AccountScore(const Caller& caller, const std::string& board) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    if (auto bad = CheckBoard(board)) return *bad;
    ApiResult result;
    auto entry = shared->index->EntryOf(board, *caller.account);
    // Without an entry the storage call is spared. Having no score is a normal answer, a null
    // entry, not an error.
    auto account = entry ? storage->AccountById(*caller.account) : std::nullopt;
    if (!entry || !account) {
        result.body = Json{{"entry", nullptr}};
        return result;
    }
    result.body = Json{{"entry",
                        {{"place", entry->place},
                         {"accountId", std::to_string(entry->accountId)},
                         {"points", entry->points},
                         {"account", AccountJson(*account, false, *this)}}}};
    return result;
}

ApiResult BackendApi::FetchAccount(const Caller& caller, const std::string& accountId) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    auto id = AccountIdOf(accountId);
    if (!id) return Error(400, "accountId: decimal int64 above 0");
    auto account = storage->AccountById(*id);
    if (!account) return Error(404, "No such account");
    ApiResult result;
    // The own name is shown only when the id asked for is the caller's; any other account appears
    // under its alias.
    result.body = Json{{"account", AccountJson(*account, *id == *caller.account, *this)}};
    return result;
}

namespace {

// A group with its members in join order, every member by alias.
Json GroupJson(const GroupRow& group, const std::unordered_map<std::int64_t, AccountRow>& accounts,
               const BackendApi& api) {
    Json members = Json::array();
    for (std::int64_t id : group.memberIds) {
        auto account = accounts.find(id);
        if (account != accounts.end()) members.push_back(AccountJson(account->second, false, api));
    }
    return Json{{"groupName", group.name}, {"members", std::move(members)}};
}

// Gathers each id once over all the groups and fetches the rows in a single call: groups of 1, 2
// and 2, 3 ask for 1, 2 and 3.
std::unordered_map<std::int64_t, AccountRow> AccountsOf(Storage& storage, const std::vector<GroupRow>& groups) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> seen;
    for (const GroupRow& group : groups) {
        for (std::int64_t id : group.memberIds) {
            if (seen.insert(id).second) ids.push_back(id);
        }
    }
    std::unordered_map<std::int64_t, AccountRow> accounts;
    for (AccountRow& row : storage.AccountsByIds(ids)) accounts.emplace(row.id, std::move(row));
    return accounts;
}

}  // namespace

ApiResult BackendApi::SaveGroup(const Caller& caller, const Json& body) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    if (!body.is_object()) return Error(400, "body: expected a JSON object");
    std::string name;
    if (auto bad = StringField(body, "groupName", name)) return *bad;
    if (auto bad = CheckGroupName(name)) return *bad;
    // The caller first, then the others in the order given, each once.
    std::vector<std::int64_t> members{*caller.account};
    if (auto found = body.find("memberIds"); found != body.end() && !found->is_null()) {
        if (!found->is_array()) return Error(400, "memberIds: expected an array of account ids");
        // Counts the list as sent, repeats included. The caller is added on top, so a group can
        // start with 257 members.
        if (found->size() > kGroupMaxMembers) return Error(400, "memberIds: at most 256");
        for (const Json& item : *found) {
            auto id = item.is_string() ? AccountIdOf(item.get<std::string>()) : std::nullopt;
            if (!id) return Error(400, "memberIds: each a decimal account id above 0");
            // Drops repeats and the caller's own id: caller 7 with "9", "7", "9" gives 7, 9. The
            // size comparison below depends on this. The linear search stays short because of the
            // limit above.
            if (std::find(members.begin(), members.end(), *id) == members.end()) members.push_back(*id);
        }
    }
    if (auto limited = LimitWrite(*shared, caller)) return *limited;

    GroupRow group{name, members};
    auto accounts = AccountsOf(*storage, {group});
    // Both sides hold distinct ids, so equal sizes mean that every account exists. With three
    // members and two rows found, the group is not made.
    if (accounts.size() != members.size()) return Error(404, "memberIds: no such account");
    if (!storage->CreateGroup(name, members)) return Error(409, "A group of that name exists");
    ApiResult result;
    result.status = 201;
    result.body = Json{{"group", GroupJson(group, accounts, *this)}};
    return result;
}

ApiResult BackendApi::JoinGroup(const Caller& caller, const std::string& groupName) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    if (auto bad = CheckGroupName(groupName)) return *bad;
    if (auto limited = LimitWrite(*shared, caller)) return *limited;
    // Only a missing group is an error. Any other result goes on to the same reply, which shows
    // the group as it now stands.
    if (storage->JoinGroup(groupName, *caller.account) == JoinResult::NoSuchGroup) {
        return Error(404, "No such group");
    }
    // Read back after the join, so the member list includes the caller and whoever else has
    // joined.
    auto groups = storage->GroupsOf(*caller.account);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupRow& g) { return g.name == groupName; });
    if (group == groups.end()) throw StorageError("a joined group is missing from the database");
    auto accounts = AccountsOf(*storage, {*group});
    ApiResult result;
    result.body = Json{{"group", GroupJson(*group, accounts, *this)}};
    return result;
}

ApiResult BackendApi::FetchMemberships(const Caller& caller, const std::string& accountId) {
    if (!caller.account) return Error(401, kNotLoggedIn);
    auto id = AccountIdOf(accountId);
    if (!id) return Error(400, "accountId: decimal int64 above 0");
    // Tells an unknown account, answered with 404, from one that is in no group, answered with an
    // empty list.
    if (!storage->AccountById(*id)) return Error(404, "No such account");
    auto groups = storage->GroupsOf(*id);
    // One fetch serves all the groups, so the loop below makes no storage calls.
    auto accounts = AccountsOf(*storage, groups);
    Json list = Json::array();
    for (const GroupRow& group : groups) list.push_back(GroupJson(group, accounts, *this));
    ApiResult result;
    result.body = Json{{"groups", std::move(list)}};
    return result;
}

}  // namespace sky::server
