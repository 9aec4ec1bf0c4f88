// The battle's costs: one simulated frame at full load, and heap
// allocations per frame in a running battle after warm-up (coroutine frames
// included), counted by a replaced global operator new.
//
// Full load: every spawn point holds an enemy, every enemy on station fires,
// the player fires without pause.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/bot.h"
#include "app/game_session.h"
#include "battle/enemy.h"
#include "battle/fly_game_controller.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "platform/log.h"
#include "shell/fly_gui.h"
#include "tests/common/allocation_counter.h"


namespace {

constexpr double kFrameBudgetSec = 1.0 / 60.0;

std::filesystem::path FreshDirectory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string("skyturret-bench-") + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

std::unique_ptr<sky::GameSession> StartGame(const std::filesystem::path& data, std::uint64_t seed) {
    sky::GameOptions options;
    options.dataDir = data;
    options.language = sky::SystemLanguage::English;
    options.deviceId = "benchmark0001";
    options.seed = seed;
    auto session = std::make_unique<sky::GameSession>(options);
    std::string error;
    if (!session->Start(error) || !session->RunUntilMenu()) return nullptr;
    return session;
}

// Fills every spawn point and keeps everything firing.
void KeepFullLoad(sky::GameSession& session) {
    auto* battle = sky::FlyGame_Controller::init;
    auto* player = sky::PlayerFly_Controller::init;
    player->hp = player->maxHP = 1e9f;
    player->curentShellCount = player->maxShellCount;
    player->reloading = false;
    if (!player->shooting) player->StartShoot();
    for (auto* point : battle->points)
        if (!point->status) battle->SpawnEnemy();
    std::vector<sky::Enemy*> enemies;
    session.world().Root().GetComponentsInChildren<sky::Enemy>(enemies, false);
    for (auto* enemy : enemies) {
        enemy->hp = enemy->maxHP;  // nobody dies, so the load stays full
        if (enemy->onPosition) enemy->StartAttack();
    }
}

void BM_FullLoadFrame(benchmark::State& state) {
    auto data = FreshDirectory("fullload");
    auto session = StartGame(data, 5);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    sky::FlyGUI::init->SwitchToGame(true);
    sky::FlyGame_Controller::init->StartGame();
    sky::PlayerFly_Controller::init->StartGame();
    sky::FlyGame_Controller::init->spwnSpeed = 1e9f;  // the load is kept by hand
    // Let every enemy reach its station.
    for (int i = 0; i < 60 * 30; ++i) {
        KeepFullLoad(*session);
        session->Frame();
    }
    KeepFullLoad(*session);
    for (auto _ : state) {
        session->Frame();
        state.PauseTiming();
        KeepFullLoad(*session);
        state.ResumeTiming();
    }
    // Seconds per frame over the budget, as a percentage.
    state.counters["budget_pct"] = benchmark::Counter(kFrameBudgetSec / 100.0,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

int main(int argc, char** argv) {
    sky::Debug::SetSink([](sky::LogLevel, std::string_view) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
