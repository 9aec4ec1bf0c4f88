// The worker under the HTTP clients (platform/http.h, the backend client):
// one thread that drives libcurl's multi interface, so any number of
// requests run at once without blocking the main loop.
//
// Submit queues a request under a mutex and wakes the worker
// (curl_multi_wakeup); the worker starts it, waits in curl_multi_poll, and
// when it ends calls its `done` on the worker thread. `done` must not touch
// the game: the clients parse the reply there and post the result to the
// main-thread queue. Destroying the worker wakes it, stops it, drops what is
// queued or in flight without calling their `done`, and joins it.
//
// Every request is limited to http and https (no other protocol, no
// redirect followed), has a connect timeout and a whole-request timeout,
// and its reply body a size bound: a longer body ends the transfer.
// Nothing thrown inside leaves the worker.
//
// In a browser the same class sends through the page's fetch
// (platform/web/http_worker.cpp): there is no thread, and `done` runs on the
// main loop when the page's event loop delivers the reply; the bounds and
// the drop-on-destroy promise are the same (a redirect is followed, as the
// browser does, within the page's origin rules).
//
// Threading: Submit and Running from any thread; the destructor from the
// thread that made it, never from a `done`.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sky {

struct HttpRequest {
    std::string method = "GET";  // GET, POST or PUT; POST and PUT send `body`
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    std::size_t maxReplyBytes = 64 * 1024;
    double connectTimeoutSec = 3.0;
    double requestTimeoutSec = 10.0;
};

struct HttpReply {
    bool completed = false;  // a whole HTTP reply arrived, whatever its status
    long status = 0;
    std::string body;
    std::string error;  // when not completed: why (never holds a header of the request)
};

class HttpWorker {
public:
    using Done = std::function<void(HttpReply& reply)>;

    // Starts the thread and waits until it runs (or could not set curl up).
    HttpWorker();
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // True while the worker takes requests.
    bool Running() const;
    // Queues `request`; false (and `done` dropped) when the worker does not run.
    bool Submit(HttpRequest request, Done done);

    struct Job {
        HttpRequest request;
        Done done;
    };

private:
    void Run();

    mutable std::mutex mutex;
    std::condition_variable startedSignal;
    bool started = false;
    bool running = false;
    bool stopping = false;
    // The CURLM of the worker, while it runs; guarded by `mutex`. In a
    // browser: the worker's table of fetches in flight.
    void* multi = nullptr;
    std::vector<Job> queued;
    std::thread thread;
};

// True when requests can be sent. On the desktop: libcurl loaded and set up
// once for the process (curl_global_init is not safe to race with itself),
// false when it cannot be (logged once). In a browser: always.
bool HttpTransportReady();

// What is wrong with `url` as an address the game may send a request to
// (empty when nothing): http or https, a host, no user or password, no
// fragment; a base address (`base`) also has no query. Parsed by the
// transport's own URL parser (libcurl's, the browser's), so the address
// checked is the address sent.
std::string UrlProblem(std::string_view url, bool base);

}  // namespace sky
