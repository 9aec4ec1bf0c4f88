// The server's routes: one table of method and path pattern to a thin
// handler over BackendApi. A pattern's "{name}" segment matches one
// non-empty path segment, percent-decoded; the pattern itself, never the
// raw path, is what the access log shows (a board or a group name may
// carry private text).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/backend_api.h"

namespace sky::server {

// What a request is answered with.
struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    int retryAfterSec = 0;  // with 429: the Retry-After header
    std::string allow;      // with 405: the Allow header
    // A served file's reply: its bytes shared with the web folder's cache
    // (body stays empty), and its headers; Cache-Control among them
    // replaces the API's "no-store".
    std::shared_ptr<const std::string> file = {};
    bool headOnly = false;  // HEAD: the length of the file's bytes, none of them
    std::vector<std::pair<std::string, std::string>> headers = {};
};

// The JSON of a reply, with any byte that is not valid UTF-8 replaced, so
// that dumping never throws halfway through a reply.
std::string DumpJson(const Json& value);
Reply JsonReply(int status, const Json& body);
Reply ErrorReply(int status, const std::string& message);

// Percent-decodes `text` (and "+" as a space in a query); false on a bad
// escape. What the bytes decode to (NUL, invalid UTF-8) is the caller's to
// check.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string& out);

// The decoded query of a request target: the last value of each key.
struct Query {
    std::vector<std::pair<std::string, std::string>> pairs;
    // `fallback` when the key is absent.
    std::string Get(std::string_view key, std::string_view fallback) const;
};

// What a handler gets: the caller after authentication, the pattern's
// parameters in order, the body (an object, or an empty object for routes
// that take none) and the query.
struct HandlerContext {
    BackendApi& api;
    const Caller& caller;
    const std::vector<std::string>& params;
    const Json& body;
    const Query& query;
    std::int64_t nowSec;
};

enum class Needs { Nothing, Account };
enum class BodyKind { None, Object, OptionalObject };

struct Route {
    std::string_view method;
    std::string_view pattern;
    Needs needs;
    BodyKind body;
    Reply (*handle)(const HandlerContext& context);
};

std::span<const Route> Routes();

struct RouteMatch {
    const Route* route = nullptr;  // nothing: see pathKnown
    bool pathKnown = false;        // some route has this path with another method (405)
    bool malformed = false;        // a bad percent escape in the path or query (400)
    std::string allow;             // the methods of a known path, for 405
    std::vector<std::string> params;
    Query query;
};

// The route of a method and a request target ("/path?query").
RouteMatch MatchRoute(std::string_view method, std::string_view target);

}  // namespace sky::server
