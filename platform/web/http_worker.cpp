// The HTTP worker in a browser: each request is one fetch of the page
// (emscripten's fetch over XMLHttpRequest), answered on the main loop.
//
// A fetch's callback finds its request by number in one table of the
// process, never by a pointer into a worker: a worker destroyed while its
// fetches are in flight takes its numbers out of the table and aborts them,
// and a callback that still arrives finds nothing and only frees the fetch.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/http_worker.h"

namespace sky {
namespace {

struct WorkerFetches;

struct InFlight {
    HttpWorker::Job job;
    WorkerFetches* owner = nullptr;  // alive while the entry is in the table
    emscripten_fetch_t* fetch = nullptr;
    // The request's headers as the fetch takes them: name, value, ..., null.
    std::vector<std::string> headerText;
    std::vector<const char*> headerPointers;
};

std::unordered_map<std::uint64_t, InFlight>& Table() {
    static std::unordered_map<std::uint64_t, InFlight> table;
    return table;
}

std::uint64_t nextFetchId = 1;

// What a worker owns: the numbers of its fetches in flight.
struct WorkerFetches {
    std::unordered_set<std::uint64_t> ids;
};

// The whole request's time limit, as the fetch counts it (the page's fetch
// has no separate connect time): at least 1 ms, at most a day.
unsigned long TimeoutMs(const HttpRequest& request) {
    double seconds = request.requestTimeoutSec;
    if (!std::isfinite(seconds) || seconds <= 0.0) seconds = 10.0;
    const double ms = std::ceil(seconds * 1000.0);
    return static_cast<unsigned long>(std::fmin(std::fmax(ms, 1.0), 86400.0 * 1000.0));
}

void Answer(emscripten_fetch_t* fetch, bool transferred) {
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fetch->userData));
    auto found = Table().find(id);
    if (found == Table().end()) {
        emscripten_fetch_close(fetch);
        return;
    }
    InFlight entry = std::move(found->second);
    Table().erase(found);
    entry.owner->ids.erase(id);
    HttpReply reply;
    // Status 0 is the browser's word for "no reply" (no server, refused by
    // the page's origin rules, timed out).
    reply.status = fetch->status;
    reply.completed = transferred && fetch->status != 0;
    if (!reply.completed) {
        reply.error = fetch->status == 0 ? "no reply" : "the transfer failed";
    } else if (static_cast<std::uint64_t>(fetch->numBytes) > entry.job.request.maxReplyBytes) {
        reply.completed = false;
        reply.error = "the reply is longer than " + std::to_string(entry.job.request.maxReplyBytes) + " bytes";
    } else {
        try {
            reply.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        } catch (...) {
            reply.completed = false;
            reply.error = "no memory for the reply";
        }
    }
    emscripten_fetch_close(fetch);
    try {
        if (entry.job.done) entry.job.done(reply);
    } catch (...) {}
}

void Succeeded(emscripten_fetch_t* fetch) { Answer(fetch, true); }
void Failed(emscripten_fetch_t* fetch) { Answer(fetch, false); }

WorkerFetches& Fetches(void* multi) { return *static_cast<WorkerFetches*>(multi); }

}  // namespace

std::string UrlProblem(std::string_view url, bool base) {
    if (url.empty()) return "no address";
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return "white space or a control character in the address";
    const std::string text(url);
    // The browser's own URL parser: the address checked is the address fetched.
    const int problem = EM_ASM_INT(
        {
            var address;
            try {
                address = new URL(UTF8ToString($0));
            } catch (e) {
                return 1;
            }
            if (address.protocol != 'http:' && address.protocol != 'https:') return 2;
            if (!address.hostname) return 3;
            if (address.username || address.password) return 4;
            if ($1 && UTF8ToString($0).indexOf('?') >= 0) return 5;
            if (UTF8ToString($0).indexOf('#') >= 0) return 6;
            return 0;
        },
        text.c_str(), base ? 1 : 0);
    switch (problem) {
        case 0: return {};
        case 1: return "not an address of the form http://HOST[:PORT]/";
        case 2: return "only http:// and https:// addresses";
        case 3: return "no host in the address";
        case 4: return "no user name or password in the address";
        case 5: return "no query (\"?...\") in a base address";
        default: return "no fragment (\"#...\") in the address";
    }
}

bool HttpTransportReady() { return true; }

HttpWorker::HttpWorker() {
    try {
        multi = new WorkerFetches();
        running = true;
        started = true;
    } catch (...) {
        multi = nullptr;  // never running: every Submit refused
    }
}

HttpWorker::~HttpWorker() {
    if (!multi) return;
    for (const std::uint64_t id : Fetches(multi).ids) {
        auto found = Table().find(id);
        if (found == Table().end()) continue;
        emscripten_fetch_t* fetch = found->second.fetch;
        Table().erase(found);
        // Aborted and freed; its callback, if the page still sends one,
        // finds no number.
        if (fetch) emscripten_fetch_close(fetch);
    }
    delete &Fetches(multi);
}

bool HttpWorker::Running() const { return running && !stopping && multi; }

bool HttpWorker::Submit(HttpRequest request, Done done) {
    if (!Running()) return false;
    const std::uint64_t id = nextFetchId++;
    try {
        InFlight& entry = Table()[id];
        entry.job = Job{std::move(request), std::move(done)};
        entry.owner = &Fetches(multi);
        const HttpRequest& r = entry.job.request;
        for (const std::string& header : r.headers) {
            const auto colon = header.find(':');
            if (colon == std::string::npos) continue;
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            entry.headerText.push_back(header.substr(0, colon));
            entry.headerText.push_back(std::move(value));
        }
        for (const std::string& text : entry.headerText) entry.headerPointers.push_back(text.c_str());
        entry.headerPointers.push_back(nullptr);

        emscripten_fetch_attr_t attributes;
        emscripten_fetch_attr_init(&attributes);
        std::strncpy(attributes.requestMethod, r.method.c_str(), sizeof(attributes.requestMethod) - 1);
        attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attributes.onsuccess = Succeeded;
        attributes.onerror = Failed;
        attributes.timeoutMSecs = TimeoutMs(r);
        attributes.requestHeaders = entry.headerPointers.data();
        if (r.method == "POST" || r.method == "PUT") {
            attributes.requestData = r.body.data();
            attributes.requestDataSize = r.body.size();
        }
        attributes.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        Fetches(multi).ids.insert(id);
        // The reply arrives through the page's event loop, never inside this call.
        entry.fetch = emscripten_fetch(&attributes, r.url.c_str());
        return true;
    } catch (...) {
        Table().erase(id);
        Fetches(multi).ids.erase(id);
        return false;
    }
}

void HttpWorker::Run() {}

}  // namespace sky
