// The desktop frame's costs: one whole frame (the game's step, the 3D view,
// the world-space markers and the interface) rendered offscreen at
// 1280x720, in a full battle at each quality level and in the main menu,
// with the frame's draw calls and triangles as counters, and the memory the
// running game holds; and the same battle with the window's adaptive
// resolution, which reports the 3D view's scale it settles at. The battle at
// full resolution without multisampling compares the 3D view drawn through
// its own target and stretched (direct 0) with the view drawn straight into
// the frame's framebuffer (direct 1, what the window does at that scale);
// both draw into an offscreen framebuffer with a depth buffer, which stands
// in for the window's.
//
// Run on the CPU renderer as a player's weakest machine would:
//   LP_NUM_THREADS=2 build/bench/frame_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench/bench_game.h"
#include "bench/quiet_main.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"

namespace {

const glm::ivec2 kFrameSize{1280, 720};

// The process's resident memory, from the kernel's account of it.
double ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0.0;
}

// The game booted to its menu at the frame size, with an offscreen context
// and the desktop renderer; the data folder goes when it does.
struct DesktopGame {
    std::unique_ptr<sky::gl::OffscreenContext> context;
    sky::Renderer renderer;
    sky::gl::Framebuffer frame;
    std::filesystem::path data;
    std::unique_ptr<sky::GameSession> session;

    // False, with the benchmark skipped and why, when it cannot start. The
    // renderer starts after the game, whose content folder it reads, as in
    // the window.
    bool Open(benchmark::State& state, const char* name) {
        std::string error;
        context = sky::gl::OffscreenContext::Create(error);
        if (!context) {
            state.SkipWithError(error.c_str());
            return false;
        }
        data = sky::bench::FreshDirectory(name);
        session = sky::bench::StartGame(data, 5);
        if (!session) {
            state.SkipWithError("the game did not start");
            return false;
        }
        if (!renderer.Init(error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        frame.Ensure(kFrameSize, 0);
        session->SetScreenSize(kFrameSize.x, kFrameSize.y);
        return true;
    }
    ~DesktopGame() {
        session.reset();
        if (!data.empty()) std::filesystem::remove_all(data);
    }
    void Draw() {
        frame.Bind();
        renderer.Render(session->world(), kFrameSize);
        glFinish();  // the frame is done when the CPU renderer has drawn it
    }
    // A full battle at the benchmark's quality level.
    void EnterFullBattle(benchmark::State& state) {
        session->world().settings().qualityLevel = static_cast<int>(state.range(0));
        sky::bench::EnterFullBattle(*session);
    }
};

void Report(benchmark::State& state, const sky::gl::RenderStats& stats) {
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = static_cast<double>(stats.triangles);
    // Frames per second of wall time: the CPU renderer draws on threads of its own.
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["resident_KiB"] = ResidentKiB();
}

// Full-load battle frames: a warm-up in which textures, glyphs and buffers
// reach their sizes, then timed frames with the load topped up untimed.
void TimeFullLoadFrames(DesktopGame& game, benchmark::State& state) {
    for (int i = 0; i < 600; ++i) {
        game.session->Frame();
        game.Draw();
        sky::bench::KeepFullLoad(*game.session);
    }
    for (auto _ : state) {
        game.session->Frame();
        game.Draw();
        state.PauseTiming();
        sky::bench::KeepFullLoad(*game.session);
        state.ResumeTiming();
    }
    Report(state, game.renderer.Stats());
}

void BM_BattleFrame(benchmark::State& state) {
    DesktopGame game;
    if (!game.Open(state, "frame")) return;
    game.EnterFullBattle(state);
    TimeFullLoadFrames(game, state);
}
BENCHMARK(BM_BattleFrame)
    ->ArgName("quality")
    ->DenseRange(0, sky::QualitySettings::kLevelCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// The default level's battle with the 3D view at the frame's full
// resolution and no multisampling.
void BM_BattleFrameFullResolution(benchmark::State& state) {
    DesktopGame game;
    if (!game.Open(state, "full")) return;
    game.renderer.OverrideScene(1.0f, 0, state.range(0) != 0);
    game.session->world().settings().qualityLevel = 1;
    sky::bench::EnterFullBattle(*game.session);
    TimeFullLoadFrames(game, state);
}
BENCHMARK(BM_BattleFrameFullResolution)
    ->ArgName("direct")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// Each level as the window runs it: the 3D view's resolution adapts to hold
// 60 frames a second (fed each frame's measured time); the scale it settles
// at is reported.
void BM_BattleFrameAdaptive(benchmark::State& state) {
    DesktopGame game;
    if (!game.Open(state, "adaptive")) return;
    game.EnterFullBattle(state);
    game.renderer.SetFrameBudget(1.0 / 60.0);
    auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        game.session->Frame();
        game.Draw();
        game.renderer.ReportFrameTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    for (int i = 0; i < 600; ++i) {  // settles
        frame();
        sky::bench::KeepFullLoad(*game.session);
    }
    for (auto _ : state) {
        frame();
        state.PauseTiming();
        sky::bench::KeepFullLoad(*game.session);
        state.ResumeTiming();
    }
    Report(state, game.renderer.Stats());
    state.counters["scene_scale"] = game.renderer.SceneScale();
    state.counters["shed_effects"] = game.renderer.ShedsEffects() ? 1.0 : 0.0;
}
BENCHMARK(BM_BattleFrameAdaptive)
    ->ArgName("quality")
    ->DenseRange(0, sky::QualitySettings::kLevelCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

void BM_MenuFrame(benchmark::State& state) {
    DesktopGame game;
    if (!game.Open(state, "menu")) return;
    for (int i = 0; i < 30; ++i) game.Draw();
    for (auto _ : state) {
        game.session->Frame();
        game.Draw();
    }
    Report(state, game.renderer.Stats());
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
