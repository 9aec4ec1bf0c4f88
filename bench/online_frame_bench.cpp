// The main menu's frame while the network works: with a request in flight
// to a server that holds it (the network must not block the main loop, so
// the frame costs what it costs with nothing in flight), and with a reply of
// a full top-ten page arriving every frame (what a drained reply adds); the
// offline frame beside them. The frame is the headless game's step, without
// drawing. Counters: the mean and the longest frame in microseconds, and the
// ratios of the means against the frame with nothing in flight.
//
//   build/bench/online_frame_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/bench_game.h"
#include "bench/quiet_main.h"
#include "platform/backend_client.h"
#include "platform/json.h"
#include "tests/common/scripted_http_server.h"

namespace {

using sky::test::ScriptedHttpServer;
using sky::test::ScriptedReply;
using sky::test::ScriptedRequest;

const std::string kSession =
    R"({"account": {"accountId": "42", "name": "BENCHMARK0001", "profileData": {}}, "token": ")" +
    std::string(64, 'a') + R"(", "expiresInSec": 2592000})";

// Ten entries, each with a profile record as players store it.
std::string TopTenPage() {
    sky::Json entries = sky::Json::array();
    for (int i = 1; i <= 10; ++i) {
        const std::string id = std::to_string(100 + i);
        sky::Json profile = {{"fly_player", R"({"id":0,"playerLvl":0,"plID":"","plNick":"Ace )" + id +
                                                R"(","avatarID":3,"rank":0,"kill":0})"}};
        entries.push_back({{"place", i},
                           {"accountId", id},
                           {"points", 1000 - i},
                           {"account", {{"accountId", id}, {"name", "Pilot-" + id}, {"profileData", profile}}}});
    }
    return sky::Json{{"entries", entries}}.dump();
}

// The game at its menu, online against `server` (or offline without one).
std::unique_ptr<sky::GameSession> StartAtMenu(const std::filesystem::path& data, const ScriptedHttpServer* server) {
    sky::GameOptions options;
    options.dataDir = data;
    options.language = sky::SystemLanguage::English;
    options.deviceId = "benchmark0001";
    options.seed = 5;
    if (server) options.serverUrl = server->BaseUrl();
    auto session = std::make_unique<sky::GameSession>(options);
    std::string error;
    if (!session->Start(error) || !session->RunUntilMenu()) return nullptr;
    return session;
}

// CPU time of every thread but this one (the client's worker and the
// server's thread), in microseconds.
double OtherThreadsCpuUs() {
    auto us = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    };
    rusage process{};
    rusage self{};
    getrusage(RUSAGE_SELF, &process);
    getrusage(RUSAGE_THREAD, &self);
    return us(process) - us(self);
}

double MicrosecondsOf(sky::GameSession& session) {
    const auto start = std::chrono::steady_clock::now();
    session.Frame();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_MenuFrameOffline(benchmark::State& state) {
    auto data = sky::bench::FreshDirectory("online-offline");
    {
        auto session = StartAtMenu(data, nullptr);
        if (!session) return state.SkipWithError("the game did not start");
        double longestUs = 0.0;
        for (auto _ : state) longestUs = std::max(longestUs, MicrosecondsOf(*session));
        state.counters["longest_us"] = longestUs;
    }
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_MenuFrameOffline)->Iterations(20000);

// One online session, its frames in blocks that take turns, so that the
// machine's load drifts alike over the three:
//   idle     nothing in flight
//   held     a log-in in flight that the server holds (never answers)
//   replies  a top-ten page asked for ahead of every frame and answered at
//            once: most frames drain a reply (read on the worker) and run
//            its callback
// Between blocks, untimed, the held request is let go and its failure
// drained, so an idle block has nothing in flight. The first frames of a
// block are counted apart (block_start): in a held block they run while
// the worker connects and sends.
void BM_MenuFrameWhileTheNetworkWorks(benchmark::State& state) {
    const std::string page = TopTenPage();
    ScriptedReply held;
    held.kind = ScriptedReply::Kind::Silent;
    ScriptedHttpServer server([&](const ScriptedRequest& request) {
        if (request.target != "/api/v1/login") return ScriptedReply{200, page};
        return request.body.find("\"hold\"") != std::string::npos ? held : ScriptedReply{200, kSession};
    });
    auto data = sky::bench::FreshDirectory("online-paired");
    {
        auto session = StartAtMenu(data, &server);
        if (!session) return state.SkipWithError("the game did not start");
        sky::BackendClient* client = sky::BackendClient::Instance();
        bool loggedIn = false;
        client->logIn("BENCHMARK0001", "12345", [&](bool ok, const std::string&) { loggedIn = ok; });
        if (!server.WaitForReplies(1)) return state.SkipWithError("no log-in reply");
        while (client->RequestsInFlight() > 0) session->Frame();
        if (!loggedIn) return state.SkipWithError("the log-in failed");

        constexpr int kBlockFrames = 50;
        constexpr int kBlockStartFrames = 5;
        struct Mode {
            const char* name;
            double totalUs = 0.0;
            double longestUs = 0.0;
            long long frames = 0;
            double startTotalUs = 0.0;  // the first frames of each block (a held request is being sent)
            long long startFrames = 0;
            double otherThreadsCpuUs = 0.0;  // the client's worker and the server's thread
        };
        Mode modes[] = {{"idle"}, {"held"}, {"replies"}};
        long long frame = 0;
        long long delivered = 0;
        std::size_t requestsSent = 1;  // the log-in
        double otherCpuAtBlockStart = OtherThreadsCpuUs();
        for (auto _ : state) {
            const int mode = static_cast<int>((frame / kBlockFrames) % 3);
            const bool blockStarts = frame % kBlockFrames == 0;
            ++frame;
            state.PauseTiming();
            if (blockStarts && frame > 1) {
                const double now = OtherThreadsCpuUs();
                modes[(mode + 2) % 3].otherThreadsCpuUs += now - otherCpuAtBlockStart;
                otherCpuAtBlockStart = now;
            }
            if (mode == 0 && blockStarts) {
                // Every held request has reached the server long before (a
                // block's worth of frames ago), so none is let go too early.
                server.WaitForRequests(requestsSent);
                server.CloseHeldConnections();
                while (client->RequestsInFlight() > 0) session->Frame();
            }
            if (mode == 1 && client->RequestsInFlight() == 0) {
                // Not waited for: the frames run while the worker connects
                // and sends, as the game's frames do.
                client->logIn("hold", "12345", nullptr);
                ++requestsSent;
            }
            if (mode == 2) {
                ++requestsSent;
                client->fetchTopScores("_varnok", sky::ScoreScope::AllTime, 1, 10,
                                       [&](const std::vector<sky::ScoreEntry>& entries) {
                                           if (entries.size() == 10) ++delivered;
                                       });
            }
            state.ResumeTiming();
            const double us = MicrosecondsOf(*session);
            Mode& m = modes[mode];
            m.longestUs = std::max(m.longestUs, us);
            if (frame % kBlockFrames >= 1 && frame % kBlockFrames <= kBlockStartFrames) {
                m.startTotalUs += us;
                ++m.startFrames;
            } else {
                m.totalUs += us;
                ++m.frames;
            }
        }
        for (const Mode& m : modes) {
            const double mean = m.frames ? m.totalUs / static_cast<double>(m.frames) : 0.0;
            state.counters[std::string(m.name) + "_mean_us"] = mean;
            state.counters[std::string(m.name) + "_block_start_mean_us"] =
                m.startFrames ? m.startTotalUs / static_cast<double>(m.startFrames) : 0.0;
            state.counters[std::string(m.name) + "_longest_us"] = m.longestUs;
            state.counters[std::string(m.name) + "_other_threads_cpu_us"] =
                m.frames ? m.otherThreadsCpuUs / static_cast<double>(m.frames) : 0.0;
        }
        const double idleMean = modes[0].frames ? modes[0].totalUs / static_cast<double>(modes[0].frames) : 0.0;
        if (idleMean > 0.0) {
            state.counters["held_vs_idle"] = modes[1].totalUs / static_cast<double>(modes[1].frames) / idleMean;
            state.counters["replies_vs_idle"] = modes[2].totalUs / static_cast<double>(modes[2].frames) / idleMean;
        }
        state.counters["replies_delivered"] = static_cast<double>(delivered);
    }
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_MenuFrameWhileTheNetworkWorks)->Iterations(30000);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
