// The box store's costs: one whole box opening (the draws, the credit of
// every gift and the one commit of the game record and the pilot, which
// writes the store file to disk and flushes it), and the heap allocations of
// a steady frame with the store open after its reveal (counted by a replaced
// global operator new).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/game_session.h"
#include "bench/bench_game.h"
#include "bench/frame_allocations.h"
#include "bench/quiet_main.h"
#include "progression/my_store_controller.h"
#include "shell/fly_gui.h"

namespace {

constexpr double kFrameBudgetSec = 1.0 / 60.0;

using sky::bench::FreshDirectory;
using sky::bench::StartGame;

// A big box's opening, end to end, as OpenBox runs it.
void BM_OpenBigBox(benchmark::State& state) {
    auto data = FreshDirectory("openbox");
    auto session = StartGame(data, 11);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    sky::FlyGUI& gui = *sky::FlyGUI::init;
    sky::MyStore_Controller& store = *sky::MyStore_Controller::inst;
    store.Activate(true);
    for (auto _ : state) {
        gui.myData->myBoxes[2] = 1;
        store.OpenBox(2);
    }
    state.counters["budget_pct"] = benchmark::Counter(
        kFrameBudgetSec / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_OpenBigBox)->Unit(benchmark::kMicrosecond);

// The store open with a big box revealed and its collect control pulsing:
// after warm-up, the allocations of each frame.
void BM_AllocationsPerStoreFrame(benchmark::State& state) {
    auto data = FreshDirectory("storeallocs");
    auto session = StartGame(data, 13);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    sky::FlyGUI::init->myData->myBoxes[2] = 1;
    sky::MyStore_Controller& store = *sky::MyStore_Controller::inst;
    store.Activate(true);
    session->Advance(2.0);
    store.OpenBox(2);
    session->Advance(12.0);  // the whole reveal, and the counters' tweens
    sky::bench::CountFrameAllocations(state, *session);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_AllocationsPerStoreFrame)->Unit(benchmark::kMicrosecond)->Iterations(60 * 30);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
