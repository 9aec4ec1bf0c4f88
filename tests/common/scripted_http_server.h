// A small HTTP server inside a test: it listens on 127.0.0.1 on a port the
// system picks, reads each request whole (headers and a Content-Length
// body) and answers what the test's handler returns for it, on a thread of
// its own. Every connection is closed after its reply.
//
// It keeps every request it read, so a test checks what the client sent
// (method, target, headers, body), and waits for the events themselves:
// a number of requests read, a number of replies written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sky::test {

struct ScriptedRequest {
    std::string method;
    std::string target;                          // path and query, as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // The header's value, or empty when it was not sent.
    std::string Header(const std::string& lowerName) const;
};

struct ScriptedReply {
    enum class Kind {
        Whole,      // the status line, headers and body
        Truncated,  // a Content-Length longer than the body, then the connection closes
        Close,      // the connection closes with no reply
        Silent,     // no reply, the connection stays open until the server stops
    };
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    Kind kind = Kind::Whole;
};

class ScriptedHttpServer {
public:
    // Runs on the server's thread, once per request.
    using Handler = std::function<ScriptedReply(const ScriptedRequest&)>;

    explicit ScriptedHttpServer(Handler handler);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    bool Listening() const { return listenFd >= 0; }
    int Port() const { return port; }
    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const;

    std::vector<ScriptedRequest> Requests() const;
    // Waits until at least `count` requests have been read / replies written
    // (false when `boundSec` of real time passed first: a safety net only).
    bool WaitForRequests(std::size_t count, double boundSec = 10.0);
    bool WaitForReplies(std::size_t count, double boundSec = 10.0);

    // Closes the connections of Silent replies (their requests then fail
    // with no reply); returns at once, the server's thread closes them.
    void CloseHeldConnections();

    // A port on 127.0.0.1 that nothing listens on (connections are refused).
    static int UnusedPort();

private:
    struct Connection;
    void Run();
    bool Serve(Connection& connection);

    Handler handler;
    int listenFd = -1;
    int wakeFds[2] = {-1, -1};
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<ScriptedRequest> requests;
    std::size_t repliesWritten = 0;
    std::thread thread;
};

}  // namespace sky::test
