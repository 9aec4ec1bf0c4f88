#include "platform/http_worker.h"

#include <curl/curl.h>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace sky {

namespace {

// How long the worker sleeps in curl_multi_poll when nothing wakes it; curl
// shortens it to its own next timeout, and Submit and the destructor wake it
// at once, so this only bounds an idle loop.
constexpr int kIdlePollMs = 1000;

// Timeouts from settings: at least 1 ms (0 would mean none to curl), at most
// a day; a value that is no number takes the fallback.
long TimeoutMs(double seconds, double fallbackSec) {
    if (!std::isfinite(seconds) || seconds <= 0.0) seconds = fallbackSec;
    const double ms = std::ceil(seconds * 1000.0);
    return static_cast<long>(std::fmin(std::fmax(ms, 1.0), 86400.0 * 1000.0));
}

// One request while curl runs it. `errorText` and `headers` must outlive
// the easy handle's use of them, so the handle is cleaned up first.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpRequest request;
    HttpWorker::Done done;
    std::string body;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

// curl's write callback: a C callback, so it never throws; a body past the
// bound (or no memory for it) ends the transfer with a write error.
size_t KeepBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->request.maxReplyBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    try {
        transfer->body.append(data, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

// Sets the easy handle up for the request; false when curl refuses an option.
bool Configure(Transfer& t) {
    CURL* e = t.easy;
    const HttpRequest& r = t.request;
    bool ok = true;
    auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()));
    // Only the web's two protocols, and no redirect: a server (or whatever
    // answers in its place) cannot send the game to file://, to another
    // host, or round in circles.
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
    // No signals from a worker thread (curl's resolver timeouts use them otherwise).
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs(r.connectTimeoutSec, 3.0)));
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, TimeoutMs(r.requestTimeoutSec, 10.0)));
    set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxReplyBytes)));
    // A proxy of the environment is used for a remote server, never for this machine's own.
    set(curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1"));
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, "skyturret"));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, KeepBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
    for (const std::string& header : r.headers) {
        curl_slist* next = curl_slist_append(t.headers, header.c_str());
        if (!next) return false;
        t.headers = next;
    }
    if (r.method == "GET") {
        set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    } else if (r.method == "POST" || r.method == "PUT") {
        // Bodies are small: no "Expect: 100-continue" round trip.
        curl_slist* next = curl_slist_append(t.headers, "Expect:");
        if (!next) return false;
        t.headers = next;
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.c_str()));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
        if (r.method == "PUT") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT"));
    } else {
        return false;
    }
    if (t.headers) set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
    return ok;
}

HttpReply ReplyOf(Transfer& t, CURLcode result) {
    HttpReply reply;
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        reply.completed = true;
        reply.status = status;
        reply.body = std::move(t.body);
        return reply;
    }
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        reply.error = "the reply is larger than " + std::to_string(t.request.maxReplyBytes) + " bytes";
    } else {
        // curl's own words ("Failed to connect to 127.0.0.1 port 8 ...",
        // "Operation timed out after 200 milliseconds ..."): the address and
        // what happened, never a header.
        reply.error = t.errorText[0] ? std::string(t.errorText) : std::string(curl_easy_strerror(result));
    }
    return reply;
}

void CallDone(HttpWorker::Done& done, HttpReply& reply) {
    try {
        if (done) done(reply);
    } catch (...) {
        // A client's `done` only parses and posts; whatever it throws stays here.
    }
}

// Every job gets its `done` called once, a failure included, unless the
// worker stops first: a client counts on it to settle its request.
void Start(CURLM* multi, HttpWorker::Job& job, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active) {
    try {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(job.request);
        transfer->done = std::move(job.done);
        transfer->easy = curl_easy_init();
        if (!transfer->easy || !Configure(*transfer) || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
            HttpReply reply;
            reply.error = "the request could not be set up";
            CallDone(transfer->done, reply);
            return;
        }
        CURL* easy = transfer->easy;
        try {
            active.emplace(easy, std::move(transfer));
        } catch (...) {
            curl_multi_remove_handle(multi, easy);
            HttpReply reply;
            reply.error = "out of memory";  // short: no allocation
            CallDone(transfer->done, reply);
        }
    } catch (...) {
        HttpReply reply;
        reply.error = "out of memory";  // short: no allocation
        CallDone(job.done, reply);
    }
}

void Finish(Transfer& transfer, CURLcode result) {
    HttpReply reply;
    try {
        reply = ReplyOf(transfer, result);
    } catch (...) {
        reply = HttpReply{};
        reply.error = "out of memory";
    }
    CallDone(transfer.done, reply);
}

}  // namespace

bool EnsureCurl() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

HttpWorker::HttpWorker() {
    if (!EnsureCurl()) return;
    try {
        thread = std::thread([this] { Run(); });
    } catch (...) {
        return;  // no thread: never running, every Submit refused
    }
    std::unique_lock<std::mutex> lock(mutex);
    startedSignal.wait(lock, [this] { return started; });
}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        if (multi) curl_multi_wakeup(static_cast<CURLM*>(multi));
    }
    if (thread.joinable()) thread.join();
}

bool HttpWorker::Running() const {
    std::lock_guard<std::mutex> lock(mutex);
    return running && !stopping;
}

bool HttpWorker::Submit(HttpRequest request, Done done) {
    try {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running || stopping || !multi) return false;
        queued.push_back(Job{std::move(request), std::move(done)});
        curl_multi_wakeup(static_cast<CURLM*>(multi));
        return true;
    } catch (...) {
        return false;
    }
}

void HttpWorker::Run() {
    CURLM* handle = curl_multi_init();
    {
        std::lock_guard<std::mutex> lock(mutex);
        started = true;
        running = handle != nullptr;
        multi = handle;
    }
    startedSignal.notify_all();
    if (!handle) return;

    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    std::vector<Job> incoming;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            incoming.swap(queued);
        }
        for (Job& job : incoming) Start(handle, job, active);
        incoming.clear();

        int runningTransfers = 0;
        curl_multi_perform(handle, &runningTransfers);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(handle, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(handle, easy);
            auto found = active.find(easy);
            if (found == active.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            active.erase(found);
            Finish(*transfer, result);
        }
        curl_multi_poll(handle, nullptr, 0, kIdlePollMs, nullptr);
    }

    // Stopped: what is in flight is cancelled, and no `done` runs.
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
        multi = nullptr;
        queued.clear();
    }
    for (auto& [easy, transfer] : active) curl_multi_remove_handle(handle, easy);
    active.clear();
    curl_multi_cleanup(handle);
}

}  // namespace sky
