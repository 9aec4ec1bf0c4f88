// The battle's costs: one simulated frame at full load, and heap
// allocations per frame in a running battle after warm-up (coroutine frames
// included), counted by a replaced global operator new.
//
// Full load: every spawn point holds an enemy, every enemy on station fires,
// the player fires without pause.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/bot.h"
#include "app/game_session.h"
#include "battle/fly_game_controller.h"
#include "battle/player_fly_controller.h"
#include "bench/bench_game.h"
#include "bench/quiet_main.h"
#include "platform/log.h"
#include "shell/fly_gui.h"
#include "tests/common/allocation_counter.h"

namespace {

constexpr double kFrameBudgetSec = 1.0 / 60.0;

using sky::bench::FreshDirectory;
using sky::bench::KeepFullLoad;
using sky::bench::StartGame;

void BM_FullLoadFrame(benchmark::State& state) {
    auto data = FreshDirectory("fullload");
    auto session = StartGame(data, 5);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    sky::bench::EnterFullBattle(*session);
    for (auto _ : state) {
        session->Frame();
        state.PauseTiming();
        KeepFullLoad(*session);
        state.ResumeTiming();
    }
    // Seconds per frame over the budget, as a percentage.
    state.counters["budget_pct"] = benchmark::Counter(
        kFrameBudgetSec / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_FullLoadFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A bot battle; after warm-up, the allocations of each frame are counted.
void BM_AllocationsPerBattleFrame(benchmark::State& state) {
    auto data = FreshDirectory("allocs");
    auto session = StartGame(data, 9);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    sky::BotGunner bot(*session);
    sky::PlayerFly_Controller::init->hp = 1e9f;
    // Warm up: pools, containers and coroutine frames reach their sizes.
    for (int i = 0; i < 60 * 120; ++i) {
        bot.Think();
        session->Frame();
        sky::PlayerFly_Controller::init->hp = sky::PlayerFly_Controller::init->maxHP;
    }
    long long frames = 0;
    long allocations = 0;
    for (auto _ : state) {
        bot.Think();
        sky::test::AllocationCounter counter;
        session->Frame();
        allocations += counter.Stop();
        sky::PlayerFly_Controller::init->hp = sky::PlayerFly_Controller::init->maxHP;
        ++frames;
    }
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["allocations"] = static_cast<double>(allocations);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_AllocationsPerBattleFrame)->Unit(benchmark::kMicrosecond)->Iterations(60 * 120);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
