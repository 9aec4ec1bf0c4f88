// The server's side of ads and analytics: the cost of one ad request
// through the request path (route, unit id check, the unit's answer, the
// reply's JSON), the unit's decision alone, and start events per second
// through the real HTTP server on loopback against SQLite, from one and
// from four client threads with a keep-alive connection each. The database
// lives in a temporary folder removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/backend_api.h"
#include "server/http_server.h"
#include "server/request_path.h"
#include "server/storage.h"

namespace {

using namespace sky::server;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr int kServerThreads = 4;

std::int64_t Clock() { return 1798000000; }

ApiSettings BenchSettings() {
    ApiSettings settings;
    settings.startsPerMinutePerAddress = 100000000;  // the benchmark is one address
    return settings;
}

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyturret-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// One server process's state: a SQLite database, its shared part, and
// (once asked) the HTTP server on a free loopback port.
struct Bench {
    Folder folder;
    std::unique_ptr<Database> database;
    std::shared_ptr<ApiShared> shared;
    std::unique_ptr<BackendApi> api;
    std::unique_ptr<HttpServer> server;

    Bench() {
        database = OpenSqlite((folder.path / "server.sqlite").string());
        shared = MakeShared(*database, BenchSettings(), Clock);
        api = std::make_unique<BackendApi>(shared, database->Connect());
    }
    ~Bench() {
        if (server) server->Stop();
    }

    std::uint16_t HttpPort() {
        if (!server) {
            std::vector<std::unique_ptr<BackendApi>> apis;
            for (int i = 0; i < kServerThreads; ++i)
                apis.push_back(std::make_unique<BackendApi>(shared, database->Connect()));
            server = std::make_unique<HttpServer>(HttpServerSettings{}, std::move(apis), Clock, AccessLog{});
            server->Start();
        }
        return server->Port();
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

// An ad request as the game sends it, from the route to the reply's bytes,
// without the socket.
void BM_AdRequest(benchmark::State& state) {
    Bench& bench = TheBench();
    RequestPath path(*bench.api, Clock, AccessLog{});
    const RequestView request{"GET", "/api/v1/ads/0123456789abcdef?kind=rewarded", "", "", "127.0.0.1"};
    for (auto _ : state) {
        Reply reply = path.Serve(request);
        if (reply.status != 200) state.SkipWithError("the ad request failed");
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdRequest);

// The unit's decision alone (its counters under the service's lock).
void BM_AdDecision(benchmark::State& state) {
    AdService service({0.5, 0, ""});
    for (auto _ : state) benchmark::DoNotOptimize(service.Request("0123456789abcdef", AdKind::Interstitial));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdDecision);

// Start events through HTTP on loopback, each stored (one SQLite commit,
// synchronous=FULL) before its reply; every client thread keeps one
// connection and sends the next request when the last reply came.
void BM_AnalyticsStartsOverHttp(benchmark::State& state) {
    // Every thread waits here until the first has started the server (a
    // static's initialization runs once, the others blocked meanwhile).
    static const std::uint16_t port = TheBench().HttpPort();
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
    stream.connect(endpoint);
    char installation[65];
    std::snprintf(installation, sizeof installation, "%064x", static_cast<unsigned>(state.thread_index()));
    const std::string body = std::string("{\"appId\":\"3f2b8c1e-7a4d-4e9b-b2c6-0d1e5f6a7b8c\",\"version\":\"1.4.2\",") +
                             "\"installation\":\"" + installation + "\",\"language\":\"en\"}";
    http::request<http::string_body> request{http::verb::post, "/api/v1/analytics/starts", 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.keep_alive(true);
    request.body() = body;
    request.prepare_payload();
    beast::flat_buffer buffer;
    for (auto _ : state) {
        http::write(stream, request);
        http::response<http::string_body> reply;
        http::read(stream, buffer, reply);
        if (reply.result_int() != 201) {
            state.SkipWithError("a start event was refused");
            break;
        }
    }
    beast::error_code ignored;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyticsStartsOverHttp)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
