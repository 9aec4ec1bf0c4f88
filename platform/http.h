// HTTP: one plain GET with a callback (the server clock), and the checks of
// the addresses the game is given.
//
// Provides: HttpClient, the GET the game uses, with its installed instance;
// HttpGet, which goes through that instance; MakeHttpClient, the libcurl
// form; CheckServerUrl for a base address given from outside; PercentEncode
// for a path segment.
//
// A GET's callback receives ok = true and the body for a 2xx reply whose
// body is within the size bound; ok = false and an empty body for anything
// else (no server, a timeout, another status, a body too large, an address
// that is not http or https). The callback runs on the main loop, posted
// through the world's main-thread queue, never inside Get itself.
//
// One client serves the running game: the program installs it with
// SetInstance when it plays online; without one HttpGet fails (on the next
// drain of the current world's queue). Tests install a double.
//
// Threading: every member function is main loop only; the client's worker
// thread never touches the game. CheckServerUrl and PercentEncode: any
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sky {

class MainThreadQueue;

class HttpClient {
public:
    using GetCallback = std::function<void(bool ok, const std::string& body)>;

    virtual ~HttpClient() = default;
    virtual void Get(const std::string& url, GetCallback done) = 0;
    // GETs sent whose callback has not run yet.
    virtual int RequestsInFlight() const = 0;

    static HttpClient* Instance();
    static void SetInstance(HttpClient* client);
};

// A GET through the installed client.
void HttpGet(const std::string& url, HttpClient::GetCallback done);

struct HttpGetSettings {
    double connectTimeoutSec = 3.0;
    double requestTimeoutSec = 10.0;
    std::size_t maxBodyBytes = 64 * 1024;  // a longer body fails the GET
};

// The GET over libcurl: one worker thread drives curl's multi interface and
// posts results to `queue`. Destroying it cancels what is in flight; no
// callback runs after, not even one already posted but not yet drained.
std::unique_ptr<HttpClient> MakeHttpClient(HttpGetSettings settings, MainThreadQueue& queue);

// True when requests can be sent: libcurl, opened on the first call, is
// loaded and set up. False is logged once as an error; the game then plays
// offline.
bool HttpAvailable();

// Empty when `url` can be the game server's base address: http:// or
// https://, a host, an optional port and path, and nothing else (no user or
// password, no query, no fragment, no white space or control characters);
// else what is wrong with it.
std::string CheckServerUrl(std::string_view url);

// `text` as one path segment: every byte but letters, digits and "-._~" as
// %XX, so a name with "/", "?", "%" or any UTF-8 stays one segment.
std::string PercentEncode(std::string_view text);

}  // namespace sky
