#include "platform/http_worker.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/curl_library.h"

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
        if (easy) Curl().EasyCleanup(easy);
        if (headers) Curl().SlistFreeAll(headers);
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
    set(Curl().EasySetopt(e, CURLOPT_URL, r.url.c_str()));
    // Only the web's two protocols, and no redirect: a server (or whatever
    // answers in its place) cannot send the game to file://, to another
    // host, or round in circles.
    set(Curl().EasySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(Curl().EasySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(Curl().EasySetopt(e, CURLOPT_FOLLOWLOCATION, 0L));
    // No signals from a worker thread (curl's resolver timeouts use them otherwise).
    set(Curl().EasySetopt(e, CURLOPT_NOSIGNAL, 1L));
    set(Curl().EasySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs(r.connectTimeoutSec, 3.0)));
    set(Curl().EasySetopt(e, CURLOPT_TIMEOUT_MS, TimeoutMs(r.requestTimeoutSec, 10.0)));
    set(Curl().EasySetopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxReplyBytes)));
    // A proxy of the environment is used for a remote server, never for this machine's own.
    set(Curl().EasySetopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1"));
    set(Curl().EasySetopt(e, CURLOPT_USERAGENT, "skyturret"));
    set(Curl().EasySetopt(e, CURLOPT_WRITEFUNCTION, KeepBody));
    set(Curl().EasySetopt(e, CURLOPT_WRITEDATA, &t));
    set(Curl().EasySetopt(e, CURLOPT_ERRORBUFFER, t.errorText));
    set(Curl().EasySetopt(e, CURLOPT_PRIVATE, &t));
    for (const std::string& header : r.headers) {
        curl_slist* next = Curl().SlistAppend(t.headers, header.c_str());
        if (!next) return false;
        t.headers = next;
    }
    if (r.method == "GET") {
        set(Curl().EasySetopt(e, CURLOPT_HTTPGET, 1L));
    } else if (r.method == "POST" || r.method == "PUT") {
        // Bodies are small: no "Expect: 100-continue" round trip.
        curl_slist* next = Curl().SlistAppend(t.headers, "Expect:");
        if (!next) return false;
        t.headers = next;
        set(Curl().EasySetopt(e, CURLOPT_POSTFIELDS, r.body.c_str()));
        set(Curl().EasySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
        if (r.method == "PUT") set(Curl().EasySetopt(e, CURLOPT_CUSTOMREQUEST, "PUT"));
    } else {
        return false;
    }
    if (t.headers) set(Curl().EasySetopt(e, CURLOPT_HTTPHEADER, t.headers));
    return ok;
}

HttpReply ReplyOf(Transfer& t, CURLcode result) {
    HttpReply reply;
    if (result == CURLE_OK) {
        long status = 0;
        Curl().EasyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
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
        reply.error = t.errorText[0] ? std::string(t.errorText) : std::string(Curl().EasyStrerror(result));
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
        transfer->easy = Curl().EasyInit();
        if (!transfer->easy || !Configure(*transfer) || Curl().MultiAddHandle(multi, transfer->easy) != CURLM_OK) {
            HttpReply reply;
            reply.error = "the request could not be set up";
            CallDone(transfer->done, reply);
            return;
        }
        CURL* easy = transfer->easy;
        try {
            active.emplace(easy, std::move(transfer));
        } catch (...) {
            Curl().MultiRemoveHandle(multi, easy);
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

std::string UrlProblem(std::string_view url, bool base) {
    if (url.empty()) return "no address";
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return "white space or a control character in the address";
    std::string why;
    const CurlLibrary* curl = LoadCurl(why);
    if (!curl) return "libcurl cannot be loaded (" + why + ")";
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl->Url(), curl->UrlCleanup);
    if (!parsed) return "out of memory";
    const std::string text(url);
    if (Curl().UrlSet(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return "not an address of the form http://HOST[:PORT]/";
    auto part = [&](CURLUPart which, std::string* out) {
        char* value = nullptr;
        const CURLUcode code = Curl().UrlGet(parsed.get(), which, &value, 0);
        if (code == CURLUE_OK && value && out) *out = value;
        Curl().Free(value);
        return code == CURLUE_OK;
    };
    std::string scheme;
    part(CURLUPART_SCHEME, &scheme);
    if (scheme != "http" && scheme != "https") return "only http:// and https:// addresses";
    std::string host;
    if (!part(CURLUPART_HOST, &host) || host.empty()) return "no host in the address";
    // A name or password in the address would end up wherever the address is shown.
    if (part(CURLUPART_USER, nullptr) || part(CURLUPART_PASSWORD, nullptr))
        return "no user name or password in the address";
    if (base && part(CURLUPART_QUERY, nullptr)) return "no query (\"?...\") in a base address";
    if (part(CURLUPART_FRAGMENT, nullptr)) return "no fragment (\"#...\") in the address";
    return {};
}

bool HttpTransportReady() {
    std::string why;
    return LoadCurl(why) != nullptr;
}

HttpWorker::HttpWorker() {
    if (!HttpTransportReady()) return;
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
        if (multi) Curl().MultiWakeup(static_cast<CURLM*>(multi));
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
        Curl().MultiWakeup(static_cast<CURLM*>(multi));
        return true;
    } catch (...) {
        return false;
    }
}

void HttpWorker::Run() {
    CURLM* handle = Curl().MultiInit();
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
        Curl().MultiPerform(handle, &runningTransfers);
        int left = 0;
        while (CURLMsg* message = Curl().MultiInfoRead(handle, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            Curl().MultiRemoveHandle(handle, easy);
            auto found = active.find(easy);
            if (found == active.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            active.erase(found);
            Finish(*transfer, result);
        }
        Curl().MultiPoll(handle, nullptr, 0, kIdlePollMs, nullptr);
    }

    // Stopped: what is in flight is cancelled, and no `done` runs.
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
        multi = nullptr;
        queued.clear();
    }
    for (auto& [easy, transfer] : active) Curl().MultiRemoveHandle(handle, easy);
    active.clear();
    Curl().MultiCleanup(handle);
}

}  // namespace sky
