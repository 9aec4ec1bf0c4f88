// The request path: what happens to a request once its bytes have arrived,
// as stages in a fixed order (read in RequestPath::Serve):
//
//   parse, limits     the HTTP session (http_server.cpp): Beast's parser with
//                     the header and body limits, the header timeout; a
//                     request refused there is answered through Refuse
//   authentication    a Bearer token to its account
//   route             one table of method and path pattern (404, 405; 401
//                     for a route that needs an account and has none); with
//                     a web folder, a path no route knows is its file
//                     (GET, HEAD; 405 otherwise), logged as "(web)"
//   handler           the body as a bounded JSON object (400), then one
//                     BackendApi call
//   error mapping     StorageError to 503, any other exception to 500: a
//                     reply is whole or an error, never partial data
//   access log        one line: time, address, method, route pattern,
//                     status, duration; never a token, a body or a name
//
// Threading: a RequestPath is one server thread's, like its BackendApi.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/routes.h"
#include "server/web_folder.h"

namespace sky::server {

// A request as the stages see it, independent of the HTTP library.
struct RequestView {
    std::string_view method;  // "GET", "POST", ...
    std::string_view target;  // "/path?query"
    std::string_view authorization;
    std::string_view body;
    std::string_view address;  // the TCP peer's address
    // For the web folder's files.
    std::string_view acceptEncoding = {};
    std::string_view ifNoneMatch = {};
};

// Receives each access log line (no newline); empty: no access log.
using AccessLog = std::function<void(const std::string& line)>;

// JSON bodies: nesting beyond this is refused before parsing (no request of
// ours nests deeper than 3).
constexpr int kMaxJsonDepth = 16;

class RequestPath {
public:
    // `web`: the files served on the paths no route claims; null: none.
    RequestPath(BackendApi& api, std::function<std::int64_t()> nowSec, AccessLog log,
                std::shared_ptr<WebFolder> web = nullptr);

    // Runs a whole request through the stages; never throws.
    Reply Serve(const RequestView& request);
    // The reply to a request the session refused before it reached the
    // stages (413, 431, a malformed request), logged like any other.
    Reply Refuse(std::string_view address, std::string_view method, int status, const std::string& message);

private:
    Caller Authenticate(const RequestView& request);
    static std::optional<Reply> RouteRefusal(const RouteMatch& match, const Caller& caller);
    // The body of a route that takes one as a JSON object, bounded in depth.
    static std::optional<Reply> ParseBody(const Route& route, std::string_view text, Json& body);
    template <typename Stages>
    Reply MapErrors(Stages&& stages) const;
    void Log(std::string_view address, std::string_view method, std::string_view pattern, int status,
             std::int64_t startedNs) const;

    BackendApi& api;
    std::function<std::int64_t()> nowSec;
    AccessLog log;
    std::shared_ptr<WebFolder> web;
};

// The token of an "Authorization: Bearer TOKEN" header; empty for another
// scheme or none.
std::string_view BearerToken(std::string_view authorization);
// Whether a JSON text nests arrays and objects no deeper than `maxDepth`
// (counted outside strings; the text need not be valid JSON).
bool JsonDepthWithin(std::string_view text, int maxDepth);

}  // namespace sky::server
