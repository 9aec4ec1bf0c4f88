#include "platform/http.h"

#include <cstdint>
#include <unordered_map>

#include "platform/http_worker.h"
#include "platform/main_thread_queue.h"
#include "platform/world.h"

namespace sky {

namespace {

HttpClient* installedClient = nullptr;

// The GET over the shared kind of worker. The callbacks of the GETs in
// flight stay here on the main loop, by request number; the worker only
// ever holds the number, so it never touches (nor destroys) a game callback.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient(HttpGetSettings s, MainThreadQueue& q) : settings(s), queue(q) {}

    ~CurlHttpClient() override {
        // Results already posted but not drained find the flag down; the
        // worker's thread is joined before the callbacks go.
        *alive = false;
        worker.reset();
        pending.clear();
    }

    void Get(const std::string& url, GetCallback done) override {
        const std::uint64_t id = nextId++;
        try {
            pending.emplace(id, std::move(done));
            if (!UrlProblem(url, /*base=*/false).empty()) return FailLater(id);
            HttpRequest request;
            request.url = url;
            request.maxReplyBytes = settings.maxBodyBytes;
            request.connectTimeoutSec = settings.connectTimeoutSec;
            request.requestTimeoutSec = settings.requestTimeoutSec;
            auto flag = alive;
            MainThreadQueue* target = &queue;
            const bool sent = worker && worker->Submit(std::move(request), [flag, target, this, id](HttpReply& reply) {
                const bool ok = reply.completed && reply.status >= 200 && reply.status <= 299;
                std::string body = ok ? std::move(reply.body) : std::string();
                target->Post([flag, this, id, ok, body = std::move(body)] {
                    if (*flag) Finish(id, ok, body);
                });
            });
            if (!sent) FailLater(id);
        } catch (...) {
            // No memory even to fail: the GET is dropped, and nothing throws to the caller.
            pending.erase(id);
        }
    }

    int RequestsInFlight() const override { return static_cast<int>(pending.size()); }

private:
    void FailLater(std::uint64_t id) {
        auto flag = alive;
        queue.Post([flag, this, id] {
            if (*flag) Finish(id, false, std::string());
        });
    }

    void Finish(std::uint64_t id, bool ok, const std::string& body) {
        auto found = pending.find(id);
        if (found == pending.end()) return;
        GetCallback done = std::move(found->second);
        pending.erase(found);
        if (done) done(ok, body);
    }

    HttpGetSettings settings;
    MainThreadQueue& queue;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unordered_map<std::uint64_t, GetCallback> pending;
    std::uint64_t nextId = 1;
    std::unique_ptr<HttpWorker> worker = std::make_unique<HttpWorker>();
};

}  // namespace

HttpClient* HttpClient::Instance() { return installedClient; }

void HttpClient::SetInstance(HttpClient* client) { installedClient = client; }

void HttpGet(const std::string& url, HttpClient::GetCallback done) {
    if (HttpClient* client = HttpClient::Instance()) return client->Get(url, std::move(done));
    // Offline: the failure still arrives as a callback on the main loop.
    try {
        if (World* world = World::Current()) {
            world->mainThread().Post([done = std::move(done)] {
                if (done) done(false, std::string());
            });
        } else if (done) {
            done(false, std::string());
        }
    } catch (...) {}
}

std::unique_ptr<HttpClient> MakeHttpClient(HttpGetSettings settings, MainThreadQueue& queue) {
    return std::make_unique<CurlHttpClient>(settings, queue);
}

bool HttpAvailable() { return HttpTransportReady(); }

std::string CheckServerUrl(std::string_view url) { return UrlProblem(url, /*base=*/true); }

std::string PercentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

}  // namespace sky
