// What the screens' layout files add to the start: the six shipped layouts
// (main menu, battle HUD, results, windows, loading, save notice) read from
// their files against the game's content, each time into a fresh canvas, and
// the whole scene built from them. The goal is under 2 ms for all of them.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/game_session.h"
#include "bench/quiet_main.h"
#include "platform/resources.h"
#include "platform/world.h"
#include "scene/content.h"
#include "scene/scene_builder.h"
#include "scene/screen_layout.h"

namespace {

const sky::GameContent& Content() {
    static const std::unique_ptr<sky::GameContent> content = [] {
        sky::Resources::SetRoot(sky::DefaultContentDirectory());
        auto loaded = std::make_unique<sky::GameContent>();
        std::string error;
        if (!sky::LoadGameContent(*loaded, error)) loaded.reset();
        return loaded;
    }();
    return *content;
}

void BM_ShippedScreenLayouts(benchmark::State& state) {
    const sky::GameContent& content = Content();
    const char* files[] = {"main_menu.json", "battle_hud.json",  "results.json",      "daily.json",
                           "loading.json",   "save_notice.json", "layout_notice.json"};
    for (auto _ : state) {
        sky::Node canvas("Canvas");
        canvas.AddComponent<sky::RectTransform>();
        for (const char* file : files) {
            sky::LoadedLayout layout;
            std::string error;
            if (!sky::LoadScreenLayout(file, canvas, content, layout, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        benchmark::DoNotOptimize(canvas.children().size());
    }
}
BENCHMARK(BM_ShippedScreenLayouts)->Unit(benchmark::kMicrosecond);

void BM_BuildScene(benchmark::State& state) {
    const sky::GameContent& content = Content();
    for (auto _ : state) {
        sky::World world;
        std::string error;
        if (!sky::BuildScene(world, content, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
