// The heap allocations of each steady frame, counted by the replaced global
// operator new: a frame with a window open and settled must allocate nothing.
#pragma once

#include <benchmark/benchmark.h>

#include "app/game_session.h"
#include "tests/common/allocation_counter.h"

namespace sky::bench {

// Runs one frame per iteration and reports "allocations" in all and
// "allocations_per_frame".
inline void CountFrameAllocations(benchmark::State& state, GameSession& session) {
    long long frames = 0;
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter counter;
        session.Frame();
        allocations += counter.Stop();
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    state.counters["allocations"] = static_cast<double>(allocations);
}

}  // namespace sky::bench
