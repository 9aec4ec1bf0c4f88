/*
 * Takes one request through to a Reply and an access log line. Serve runs its stages inside
 * MapErrors: it matches a route, offers a path the API does not know to the web folder, resolves
 * the bearer token, applies the refusals, parses the body and calls the route's handler. The first
 * stage to produce a reply ends the run, and an exception from a stage becomes an error reply.
 * Refuse skips the stages but logs through the same method.
 */
#include "server/request_path.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <typeinfo>

namespace sky::server {

namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The method as the log shows it: the parser admits only token characters,
// and the log keeps it short whatever arrives.
std::string_view LoggedMethod(std::string_view method) { return method.empty() ? "-" : method.substr(0, 16); }

}  // namespace

// The scheme matches in either letter case and the spaces around the token are dropped, so "bearer
// abc " gives "abc". The result is a view into the header text and lives no longer than that text.
std::string_view BearerToken(std::string_view authorization) {
    constexpr std::string_view kScheme = "Bearer ";
    if (authorization.size() <= kScheme.size()) return {};
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) !=
            std::tolower(static_cast<unsigned char>(kScheme[i])))
            return {};
    std::string_view token = authorization.substr(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    return token;
}

// With maxDepth 2, "[[1]]" passes and "[[[" fails at the third bracket. A closer without an opener
// takes the depth below zero; such text is not valid JSON, so ParseBody's parse still rejects it.
bool JsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string and exposing its brackets to the count.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

RequestPath::RequestPath(BackendApi& api, std::function<std::int64_t()> nowSec, AccessLog log,
                         std::shared_ptr<WebFolder> web)
    : api(api), nowSec(std::move(nowSec)), log(std::move(log)), web(std::move(web)) {}

Reply RequestPath::Serve(const RequestView& request) {
    const std::int64_t startedNs = SteadyNs();
    std::string_view pattern = "-";
    const Reply reply = MapErrors([&] {
        const RouteMatch match = MatchRoute(request.method, request.target);
        // Set before the later stages run, so the log line names the route even when one of them
        // refuses or throws.
        if (match.route) pattern = match.route->pattern;
        // A route's path is the API's whatever the method, so a file never
        // shadows one; the log shows a fixed word, never the file's path.
        if (!match.route && !match.pathKnown && web && WebFolder::Claims(request.target)) {
            pattern = "(web)";
            return web->Serve(WebRequest{request.method, request.target, request.acceptEncoding, request.ifNoneMatch});
        }
        // After the web folder: a file needs no account, and a database
        // that is down does not keep the game's page from loading.
        const Caller caller = Authenticate(request);
        // This has to come before match.route is dereferenced below: it is null for a 404 or 405.
        if (std::optional<Reply> refused = RouteRefusal(match, caller)) return *refused;

        Json body = Json::object();
        if (std::optional<Reply> refused = ParseBody(*match.route, request.body, body)) return *refused;
        return match.route->handle(HandlerContext{api, caller, match.params, body, match.query, nowSec()});
    });
    Log(request.address, request.method, pattern, reply.status, startedNs);
    return reply;
}

template <typename Stages>
Reply RequestPath::MapErrors(Stages&& stages) const {
    try {
        return stages();
    } catch (const StorageError& e) {
        // Caught ahead of the general handlers, which would answer 500; the details go to the log
        // and the client gets a fixed text.
        if (log) log(fmt::format("storage error: {}", e.what()));
        return ErrorReply(503, "The database is unavailable");
    } catch (const std::exception& e) {
        // Only the kind: a library's message may quote the input (a JSON
        // parser's does), and the log never shows a body.
        if (log) log(fmt::format("request failed: {}", typeid(e).name()));
        return ErrorReply(500, "Internal server error");
    } catch (...) {
        return ErrorReply(500, "Internal server error");
    }
}

// A malformed request is refused before the account check and must not get past here: MatchRoute
// may have stopped before filling params, and handlers read params[0] without looking at the size.
std::optional<Reply> RequestPath::RouteRefusal(const RouteMatch& match, const Caller& caller) {
    if (!match.route && match.pathKnown) {
        Reply reply = ErrorReply(405, "Method not allowed");
        reply.allow = match.allow;
        return reply;
    }
    if (!match.route) return ErrorReply(404, "Not found");
    if (match.malformed) return ErrorReply(400, "Malformed percent-encoding in the request target");
    if (match.route->needs == Needs::Account && !caller.account) return ErrorReply(401, "Not logged in");
    return std::nullopt;
}

// An empty text leaves `body` as the caller's empty object where the body is optional; where it is
// required, the empty text goes on to the parser and comes back as a 400.
std::optional<Reply> RequestPath::ParseBody(const Route& route, std::string_view text, Json& body) {
    if (route.body == BodyKind::None) return std::nullopt;
    if (text.empty() && route.body == BodyKind::OptionalObject) return std::nullopt;
    if (!JsonDepthWithin(text, kMaxJsonDepth)) return ErrorReply(400, "The body nests too deeply");
    // With exceptions turned off, a parse failure returns a discarded value, which is told apart
    // from valid JSON of another kind, such as "[1]".
    body = Json::parse(text, nullptr, false);
    if (body.is_discarded()) return ErrorReply(400, "The body is not valid JSON");
    if (!body.is_object()) return ErrorReply(400, "The body must be a JSON object");
    return std::nullopt;
}

Reply RequestPath::Refuse(std::string_view address, std::string_view method, int status, const std::string& message) {
    const std::int64_t startedNs = SteadyNs();
    Reply reply = ErrorReply(status, message);
    Log(address, method, "-", status, startedNs);
    return reply;
}

Caller RequestPath::Authenticate(const RequestView& request) {
    Caller caller;
    caller.address = std::string(request.address);
    const std::string_view token = BearerToken(request.authorization);
    if (!token.empty()) caller.account = api.Authenticate(std::string(token), caller.tokenHash);
    return caller;
}

void RequestPath::Log(std::string_view address, std::string_view method, std::string_view pattern, int status,
                      std::int64_t startedNs) const {
    if (!log) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t nowSecs = std::chrono::system_clock::to_time_t(now);
    // The fraction of the second: 1700000000007 ms since the epoch gives 7, which the format pads
    // to ".007".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&nowSecs, &utc);
    const double durationMs = static_cast<double>(SteadyNs() - startedNs) / 1e6;
    log(fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {} {} {} {} {:.3f}ms", utc.tm_year + 1900,
                    utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis, address,
                    LoggedMethod(method), pattern, status, durationMs));
}

}  // namespace sky::server
