// The benchmarks' main: the game's log lines are switched off so that the
// report is only the benchmarks' own.
#pragma once

#include <benchmark/benchmark.h>

#include <string_view>

#include "platform/log.h"

namespace sky::bench {

inline int RunQuietly(int argc, char** argv) {
    Debug::SetSink([](LogLevel, std::string_view) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace sky::bench
