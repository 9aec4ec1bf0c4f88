/*
 * Maps a method and a request target to a row of one constant table and decodes what the row's
 * handler needs. MatchRoute splits the path at its slashes, compares the raw segments with each
 * pattern in table order, and decodes parameters and query only after a row has matched. The
 * handlers pass the decoded pieces on and turn the result into a Reply. PatternSegments is indexed
 * in parallel with kRoutes, so its entries must keep the table's order.
 */
#include "server/routes.h"

#include <array>

namespace sky::server {

// Writes compact JSON on one line. A byte that breaks UTF-8 comes out as U+FFFD, where dump's
// default error handler would throw.
std::string DumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Reply JsonReply(int status, const Json& body) { return Reply{status, "application/json", DumpJson(body), 0, ""}; }

Reply ErrorReply(int status, const std::string& message) { return JsonReply(status, Json{{"error", message}}); }

// Searches from the back, so "page=1&page=2" gives "2". A key sent without a value, as in "?page",
// gives an empty string and not the fallback.
std::string Query::Get(std::string_view key, std::string_view fallback) const {
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->first == key) return it->second;
    return std::string(fallback);
}

namespace {

Reply FromApi(const ApiResult& result) {
    Reply reply = JsonReply(result.status, result.body);
    reply.retryAfterSec = result.retryAfterSec;
    return reply;
}

// The handlers: each one call of BackendApi with what the route gives it.
constexpr std::array<Route, 17> kRoutes{{
    {"POST", "/api/v1/accounts", Needs::Nothing, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.CreateAccount(c.caller, c.body)); }},
    {"POST", "/api/v1/login", Needs::Nothing, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.LogIn(c.caller, c.body)); }},
    {"PUT", "/api/v1/me/profile", Needs::Account, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.SaveProfile(c.caller, c.body)); }},
    {"POST", "/api/v1/leaderboards/{board}/scores", Needs::Account, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.SubmitScore(c.caller, c.params[0], c.body)); }},
    {"GET", "/api/v1/leaderboards/{board}/top", Needs::Account, BodyKind::None,
     [](const HandlerContext& c) {
         return FromApi(c.api.TopScores(c.caller, c.params[0], c.query.Get("page", "1"), c.query.Get("perPage", "10")));
     }},
    {"GET", "/api/v1/leaderboards/{board}/me", Needs::Account, BodyKind::None,
     [](const HandlerContext& c) { return FromApi(c.api.AccountScore(c.caller, c.params[0])); }},
    {"GET", "/api/v1/accounts/{id}", Needs::Account, BodyKind::None,
     [](const HandlerContext& c) { return FromApi(c.api.FetchAccount(c.caller, c.params[0])); }},
    {"POST", "/api/v1/groups", Needs::Account, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.SaveGroup(c.caller, c.body)); }},
    {"POST", "/api/v1/groups/{name}/members", Needs::Account, BodyKind::OptionalObject,
     [](const HandlerContext& c) { return FromApi(c.api.JoinGroup(c.caller, c.params[0])); }},
    {"GET", "/api/v1/accounts/{id}/groups", Needs::Account, BodyKind::None,
     [](const HandlerContext& c) { return FromApi(c.api.FetchMemberships(c.caller, c.params[0])); }},
    {"GET", "/VarnokServer/Time.php", Needs::Nothing, BodyKind::None,
     [](const HandlerContext& c) {
         // This handler makes no BackendApi call: it answers from the request's own clock reading,
         // as plain text instead of JSON, so it does not go through FromApi.
         return Reply{200, "text/plain; charset=utf-8", ClockReply(c.nowSec), 0, ""};
     }},
    {"GET", "/api/v1/ads/{unitId}", Needs::Nothing, BodyKind::None,
     [](const HandlerContext& c) { return FromApi(c.api.AdForUnit(c.caller, c.params[0], c.query.Get("kind", ""))); }},
    {"POST", "/api/v1/analytics/starts", Needs::Nothing, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.RecordStart(c.caller, c.body)); }},
    {"POST", "/api/v1/ads/{unitId}/impressions", Needs::Nothing, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.RecordAdImpression(c.caller, c.params[0], c.body)); }},
    {"GET", "/api/v1/store/products", Needs::Nothing, BodyKind::None,
     [](const HandlerContext& c) { return FromApi(c.api.ListProducts()); }},
    {"GET", "/api/v1/store/public-key", Needs::Nothing, BodyKind::None,
     [](const HandlerContext& c) { return FromApi(c.api.StorePublicKey()); }},
    {"POST", "/api/v1/store/purchases", Needs::Account, BodyKind::Object,
     [](const HandlerContext& c) { return FromApi(c.api.Purchase(c.caller, c.body)); }},
}};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path must start with "/", as MatchRoute checks and the table's patterns do. "/a/b" gives two
// segments and "/a/b/" three, the last one empty, so a trailing slash stops a path from fitting
// the same pattern. The segments are views into `path`.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 1;  // past the leading "/"
    for (;;) {
        const std::size_t end = path.find('/', start);
        segments.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return segments;
        start = end + 1;
    }
}

// Whether the path's segments fit the pattern; the "{name}" segments'
// raw texts are appended to `raw`.
bool PathFits(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& path,
              std::vector<std::string_view>& raw) {
    if (pattern.size() != path.size()) return false;
    // MatchRoute passes the same vector for each row, and a row that failed partway may have left
    // texts in it.
    raw.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i].starts_with('{')) {
            if (path[i].empty()) return false;
            raw.push_back(path[i]);
        } else if (pattern[i] != path[i]) {
            return false;
        }
    }
    return true;
}

bool ParseQuery(std::string_view text, Query& query) {
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string key;
        std::string value;
        // Only the first "=" splits, so "a=b=c" is the key "a" with the value "b=c". Without a
        // "=", `eq` is npos, the whole pair becomes the key and the value stays empty.
        if (!PercentDecode(pair.substr(0, eq), true, key)) return false;
        if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), true, value)) return false;
        query.pairs.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

// The patterns' segments, split once.
const std::vector<std::vector<std::string_view>>& PatternSegments() {
    // Built on the first call; initialization of a local static is thread-safe, so server threads
    // can share it. The views point at string literals and stay valid for the whole run.
    static const std::vector<std::vector<std::string_view>> segments = [] {
        std::vector<std::vector<std::string_view>> all;
        for (const Route& route : kRoutes) all.push_back(Segments(route.pattern));
        return all;
    }();
    return segments;
}

}  // namespace

// What the bytes decode to is the operations' to check: they know each
// field's rules.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Two digits must follow the percent sign: "%4" has size 2 and fails here, while "%41"
            // has size 3 and decodes to 4 * 16 + 1 = 65, an "A". On failure `out` may hold the
            // part decoded so far.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(plusIsSpace && text[i] == '+' ? ' ' : text[i]);
        }
    }
    return true;
}

std::span<const Route> Routes() { return kRoutes; }

// Segments are compared before decoding, which keeps an escaped slash inside its segment: "a%2Fb"
// is one parameter, "a/b". Literal segments must therefore arrive unescaped to match.
RouteMatch MatchRoute(std::string_view method, std::string_view target) {
    RouteMatch match;
    if (!target.starts_with('/')) return match;  // absolute and authority forms: no route of ours
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::vector<std::string_view> segments = Segments(path);
    std::vector<std::string_view> raw;
    for (std::size_t i = 0; i < kRoutes.size(); ++i) {
        const Route& route = kRoutes[i];
        if (!PathFits(PatternSegments()[i], segments, raw)) continue;
        // The search goes on after a method mismatch, since a later row may have the same path
        // with the wanted method. HEAD has no special case: on a GET row it counts as another
        // method and ends in a 405.
        if (route.method != method) {
            match.pathKnown = true;
            if (!match.allow.empty()) match.allow += ", ";
            match.allow += route.method;
            continue;
        }
        match.route = &route;
        break;
    }
    if (!match.route) return match;
    // The methods gathered from earlier rows no longer apply, but pathKnown can stay true, so a
    // reader has to test `route` first, as RouteRefusal does.
    match.allow.clear();
    for (std::string_view text : raw) {
        std::string decoded;
        // In a path "+" stays a plus sign; only the query reads it as a space.
        if (!PercentDecode(text, false, decoded)) {
            match.malformed = true;
            return match;
        }
        match.params.push_back(std::move(decoded));
    }
    if (question != std::string_view::npos && !ParseQuery(target.substr(question + 1), match.query))
        match.malformed = true;
    return match;
}

}  // namespace sky::server
