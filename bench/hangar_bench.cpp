// The hangar with every one of the 25 items owned: opening it (clearing the
// old widgets, making one widget per item, putting the equipped ones in
// their slots, and the frame that lays them out) against the 16.7 ms frame
// budget, and the heap allocations of a steady frame with it open, which
// must be none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench/bench_game.h"
#include "bench/frame_allocations.h"
#include "bench/quiet_main.h"
#include "progression/aerocraft_window_controller.h"

namespace {

using namespace sky::bench;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// Every item owned; one of each slot type on (weapon, armor, hit points, skin).
void OwnEverything() {
    auto& items = sky::FlyGUI::init->myData->myItems;
    for (auto& state : items) state = sky::kItemOwned;
    for (int id : {4, 9, 14, 24}) items[static_cast<size_t>(id)] = sky::kItemEquipped;
}

void BM_OpenHangarWithEveryItem(benchmark::State& state) {
    auto data = FreshDirectory("hangar-open");
    auto session = StartGame(data, 5);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    OwnEverything();
    auto* hangar = sky::Aerocraft_WindowController::init;
    std::chrono::steady_clock::duration opening{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        hangar->Activate(true);
        session->Frame();
        opening += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        if (hangar->myActiveItems.size() != 25) state.SkipWithError("not every item has its widget");
        hangar->Activate(false);  // saves: not part of opening
        session->Frame();
        state.ResumeTiming();
    }
    const double openingMs =
        std::chrono::duration<double, std::milli>(opening).count() / static_cast<double>(state.iterations());
    state.counters["share_of_frame_budget"] = openingMs / kFrameBudgetMs;
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_OpenHangarWithEveryItem)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AllocationsPerHangarFrame(benchmark::State& state) {
    auto data = FreshDirectory("hangar-allocs");
    auto session = StartGame(data, 5);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    OwnEverything();
    sky::Aerocraft_WindowController::init->Activate(true);
    for (int i = 0; i < 120; ++i) session->Frame();  // the old widgets go, the list settles
    sky::bench::CountFrameAllocations(state, *session);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_AllocationsPerHangarFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
