// The 3D view's cost: one frame of a full battle drawn offscreen at
// 1280 x 720 per quality level, at that level's resolution scale and
// multisampling, as the frame renderer sets them up. The game runs a frame
// between draws (untimed), so shells, trails and effects move as in play.
//
// Full load: every spawn point holds an enemy, every enemy on station fires
// and trails engine smoke, the player fires without pause. The second
// argument 1 also lines every enemy up ahead of the camera before each draw
// (the worst case: nothing is left out of view); 0 leaves them where the
// battle puts them, mostly around and behind the gunner.
//
// Counters: draw calls, triangles, particle and cloud billboards of the
// last frame, and heap allocations per drawn frame, whoever makes them: the
// renderer's scratch lists are reused, so without multisampling this stays
// at zero; with it, Mesa's software renderer allocates a few dozen times a
// frame of its own.
//
// Mesa's software renderer spreads over LP_NUM_THREADS threads; set it to
// compare figures between machines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_game.h"
#include "bench/quiet_main.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/scene_renderer.h"
#include "tests/common/allocation_counter.h"

namespace {

constexpr glm::ivec2 kWindowPx{1280, 720};

// Every enemy in rows ahead of the camera.
void LineUpInView(sky::GameSession& session) {
    sky::Camera* camera = sky::SceneRenderer::MainCamera(session.world());
    if (!camera) return;
    const sky::Node& eye = camera->node();
    static std::vector<sky::Enemy*> enemies;
    enemies.clear();
    session.world().Root().GetComponentsInChildren<sky::Enemy>(enemies, false);
    for (size_t i = 0; i < enemies.size(); ++i) {
        const float column = static_cast<float>(i % 3) - 1.0f, row = static_cast<float>(i / 3);
        enemies[i]->node().SetPosition(eye.Position() + eye.Forward() * (45.0f + 15.0f * row) +
                                       eye.Right() * (16.0f * column) + eye.Up() * (3.0f + 6.0f * row));
    }
}

// The full load, and smoke from every engine (the heaviest effect).
void KeepFullLoad(sky::GameSession& session) {
    sky::bench::KeepFullLoad(session);
    static std::vector<sky::Enemy*> enemies;
    enemies.clear();
    session.world().Root().GetComponentsInChildren<sky::Enemy>(enemies, false);
    for (sky::Enemy* enemy : enemies)
        for (sky::Node* smoke : enemy->engineSmokes) smoke->SetActive(true);
}

void BM_FullBattleFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const bool allInView = state.range(1) != 0;
    std::string error;
    auto context = sky::gl::OffscreenContext::Create(error);
    if (!context) {
        state.SkipWithError(("no offscreen OpenGL context: " + error).c_str());
        return;
    }
    auto data = sky::bench::FreshDirectory("render");
    auto session = sky::bench::StartGame(data, 5);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    {
        sky::gl::TextureCache textures;
        sky::SceneRenderer renderer(textures);
        if (!renderer.Init(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        sky::bench::EnterFullBattle(*session);
        KeepFullLoad(*session);
        if (allInView) LineUpInView(*session);

        const glm::ivec2 sizePx =
            glm::max(glm::ivec2(glm::round(glm::vec2(kWindowPx) * sky::ResolutionScale(level))), glm::ivec2(1));
        sky::gl::Framebuffer target;
        target.Ensure(sizePx, sky::Samples(level));
        sky::gl::RenderStats stats;
        for (int i = 0; i < 3; ++i) {  // the scratch lists grow to the battle's size
            target.Bind();
            renderer.Render(session->world(), sizePx, level, stats);
        }
        long long frames = 0;
        long allocations = 0;
        for (auto _ : state) {
            state.PauseTiming();
            KeepFullLoad(*session);
            session->Frame();
            if (allInView) LineUpInView(*session);
            stats.Reset();
            state.ResumeTiming();

            sky::test::AllocationCounter counter;
            target.Bind();
            renderer.Render(session->world(), sizePx, level, stats);
            target.Resolve();
            allocations += counter.Stop();
            glFinish();  // the software renderer works until here
            ++frames;
        }
        state.counters["draw_calls"] = stats.drawCalls;
        state.counters["triangles"] = static_cast<double>(stats.triangles);
        state.counters["particles"] = stats.particles;
        state.counters["clouds"] = stats.clouds;
        state.counters["allocations_per_frame"] =
            frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    }
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_FullBattleFrame)
    ->ArgNames({"quality", "all_in_view"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
