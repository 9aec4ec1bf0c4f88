// The benchmarks' main: the game's log lines are switched off so that the
// report is only the benchmarks' own, and the content is the build's content
// folder whatever folder the program is started from.
#pragma once

#include <benchmark/benchmark.h>

#include <string_view>

#include "app/game_session.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace sky::bench {

inline int RunQuietly(int argc, char** argv) {
    Debug::SetSink([](LogLevel, std::string_view) {});
    Resources::SetRoot(DefaultContentDirectory());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace sky::bench
