// The shell's costs: start to the main menu, a save of all four records, a
// main menu frame, parsing one localization table.
//
// Figures are reported against the frame budget of 16.7 ms (60 frames per
// second) where a frame is concerned.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/game_session.h"
#include "bench/quiet_main.h"
#include "meta/localization.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "shell/fly_gui.h"

namespace {

constexpr double kFrameBudgetSec = 1.0 / 60.0;

std::filesystem::path FreshDirectory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("skyturret-bench-") + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

sky::GameOptions Options(const std::filesystem::path& dataDir) {
    sky::GameOptions options;
    options.dataDir = dataDir;
    options.language = sky::SystemLanguage::English;
    options.deviceId = "benchmark0001";
    return options;
}

// The whole headless program, from exec to the printed state line: its CPU
// time (user + system) as the kernel counts it. The 1.3 s the boot schedules
// are game time: headless frames run back to back, so no waiting is counted.
void BM_HeadlessProcessStartToMenu(benchmark::State& state) {
    auto data = FreshDirectory("process");
    double cpuSec = 0;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(SKYTURRET_GAME_BINARY, SKYTURRET_GAME_BINARY, "--headless", "--server", "none", "--data-dir",
                  data.c_str(), "--lang", "en", "--device-id", "benchmark0001", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the game did not reach the menu");
        double sec =
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        cpuSec += sec;
        state.SetIterationTime(sec);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuSec * 1000.0 / static_cast<double>(state.iterations()));
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_HeadlessProcessStartToMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// In one process: content, store, scene, and the boot's frames to the menu.
void BM_SessionStartToMenu(benchmark::State& state) {
    auto data = FreshDirectory("session");
    for (auto _ : state) {
        sky::GameSession session(Options(data));
        std::string error;
        if (!session.Start(error) || !session.RunUntilMenu()) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_SessionStartToMenu)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One commit of all four records, flushed to disk.
void BM_CommitAllFourRecords(benchmark::State& state) {
    auto data = FreshDirectory("commit");
    sky::GameSession session(Options(data));
    std::string error;
    if (!session.Start(error) || !session.RunUntilMenu()) state.SkipWithError(error.c_str());
    sky::FlyGUI& gui = *sky::FlyGUI::init;
    for (auto _ : state) {
        gui.myData->money += 1;
        sky::PlayerPrefs::SetString("settings", sky::ToJsonText(*gui.mySettings));
        sky::PlayerPrefs::SetString("missions", sky::ToJsonText(*gui.myMissions));
        sky::PlayerPrefs::SetString("player_0", sky::ToJsonText(*gui.myPlayers.front()));
        gui.SaveGameData();  // writes "gameData" and commits all four
    }
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_CommitAllFourRecords)->Unit(benchmark::kMicrosecond);

// A frame of the main menu at rest (clouds and idle come with the battle).
void BM_MainMenuFrame(benchmark::State& state) {
    auto data = FreshDirectory("frame");
    sky::GameSession session(Options(data));
    std::string error;
    if (!session.Start(error) || !session.RunUntilMenu()) state.SkipWithError(error.c_str());
    session.Advance(1.0);
    for (auto _ : state) session.Frame();
    // (seconds per frame) / budget * 100, as a counter of the run.
    state.counters["budget_pct"] = benchmark::Counter(
        kFrameBudgetSec / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

// Parsing one table (comments, lines, entries) into the cache.
void BM_ParseLocalizationTable(benchmark::State& state, const char* code) {
    std::ifstream in(std::string(SKYTURRET_DEFAULT_CONTENT_DIR) + "/Localization/" + code + "/Default.txt",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string table = text.str();
    for (auto _ : state) sky::Localization::setFile("Default", table);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * table.size()));
}
BENCHMARK_CAPTURE(BM_ParseLocalizationTable, en, "en")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParseLocalizationTable, ja, "ja")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
