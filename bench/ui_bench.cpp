// The interface's drawing cost: the real main menu (the day's reward
// collected, so the calendar is closed) drawn offscreen at
// 1280 x 720, per frame (the GL work finished, so the figure holds what the
// rasteriser did), with its draw calls and triangles as counters. A second
// case draws the menu in Japanese, whose glyphs are larger and many more.
// The battle HUD's case draws what a full-load battle shows over its 3D view
// (the markers over the enemies and the screen canvases, counters changing
// every frame), the game stepping a frame between draws outside the figure.
//
// On Mesa's software rasteriser, run with LP_NUM_THREADS=2 for figures that
// compare from machine to machine.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/game_session.h"
#include "bench/bench_game.h"
#include "platform/camera.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/ui_renderer.h"
#include "platform/ui.h"

namespace {

constexpr glm::ivec2 kFramePx{1280, 720};

// The frame's target bound and cleared as the 3D view would have left it,
// the counters reset: what both cases draw their interface into.
void BeginFrame(sky::gl::Framebuffer& frame, sky::gl::RenderStats& stats) {
    frame.Bind();
    glViewport(0, 0, kFramePx.x, kFramePx.y);
    glClearColor(0.45f, 0.62f, 0.85f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    stats.Reset();
}

// changingBalance: the money label shows a new number every frame, so its
// text is laid out again each time (a battle's counters do that).
void DrawMenu(benchmark::State& state, sky::SystemLanguage language, bool changingBalance = false) {
    const auto data = sky::bench::FreshDirectory("ui");
    std::string error;
    // The context first: it must outlive every GL object below.
    auto context = sky::gl::OffscreenContext::Create(error);
    if (!context) {
        state.SkipWithError(("no offscreen rendering: " + error).c_str());
        return;
    }
    sky::GameOptions options;
    options.dataDir = data;
    options.language = language;
    options.deviceId = "benchmark0001";
    options.seed = 1;
    options.screenWidthPx = kFramePx.x;
    options.screenHeightPx = kFramePx.y;
    {
        sky::GameSession session(options);
        if (!session.Start(error) || !session.RunUntilMenu() || !sky::bench::CollectDailyReward(session)) {
            state.SkipWithError("the game did not reach the menu");
            return;
        }
        sky::gl::TextureCache textures;
        sky::UiRenderer ui(textures);
        if (!ui.Init(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (language == sky::SystemLanguage::Japanese) ui.fonts().SetHanPreference(sky::HanPreference::Japanese);
        sky::gl::Framebuffer frame;
        frame.Ensure(kFramePx);
        sky::gl::RenderStats stats;
        auto draw = [&] {
            BeginFrame(frame, stats);
            ui.RenderScreen(session.world(), kFramePx, stats);
            glFinish();
        };
        sky::Node* moneyNode = session.world().Find("Canvas/mainMenu/moneyPanel/moneyTmp");
        sky::Label* money = moneyNode ? moneyNode->GetComponent<sky::Label>() : nullptr;
        if (changingBalance && !money) {
            state.SkipWithError("the menu has no money label");
            return;
        }
        draw();  // glyphs rasterised and pictures loaded once, outside the figure
        long long balance = 1000;
        for (auto _ : state) {
            if (changingBalance) money->SetText(std::to_string(++balance));
            draw();
        }
        state.counters["drawCalls"] = stats.drawCalls;
        state.counters["triangles"] = static_cast<double>(stats.triangles);
    }
    std::filesystem::remove_all(data);
}

// The battle HUD over a full-load battle: the interface alone, into a target
// cleared as the 3D view would have left it.
void BM_BattleHud(benchmark::State& state) {
    const auto data = sky::bench::FreshDirectory("hud");
    std::string error;
    auto context = sky::gl::OffscreenContext::Create(error);
    if (!context) {
        state.SkipWithError(("no offscreen rendering: " + error).c_str());
        return;
    }
    {
        auto session = sky::bench::StartGame(data, 5);
        if (!session) {
            state.SkipWithError("the game did not reach the menu");
            return;
        }
        session->SetScreenSize(kFramePx.x, kFramePx.y);
        sky::gl::TextureCache textures;
        sky::UiRenderer ui(textures);
        if (!ui.Init(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        sky::bench::EnterFullBattle(*session);
        sky::gl::Framebuffer frame;
        frame.Ensure(kFramePx);
        sky::gl::RenderStats stats;
        auto draw = [&] {
            BeginFrame(frame, stats);
            glm::mat4 viewProjection(1.0f);
            if (sky::Camera* camera = sky::SceneRenderer::MainCamera(session->world()))
                viewProjection = camera->ProjectionMatrix() * camera->ViewMatrix();
            ui.RenderWorldSpace(session->world(), viewProjection, kFramePx, stats);
            ui.RenderScreen(session->world(), kFramePx, stats);
            glFinish();
        };
        auto step = [&] {
            session->Frame();
            sky::bench::KeepFullLoad(*session);
        };
        for (int i = 0; i < 120; ++i) {  // glyphs of the changing counters rasterised outside the figure
            step();
            draw();
        }
        for (auto _ : state) {
            state.PauseTiming();
            step();
            state.ResumeTiming();
            draw();
        }
        state.counters["drawCalls"] = stats.drawCalls;
        state.counters["triangles"] = static_cast<double>(stats.triangles);
    }
    std::filesystem::remove_all(data);
}

void BM_MainMenuEnglish(benchmark::State& state) { DrawMenu(state, sky::SystemLanguage::English); }
void BM_MainMenuJapanese(benchmark::State& state) { DrawMenu(state, sky::SystemLanguage::Japanese); }
void BM_MainMenuChangingBalance(benchmark::State& state) { DrawMenu(state, sky::SystemLanguage::English, true); }

}  // namespace

BENCHMARK(BM_MainMenuEnglish)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainMenuJapanese)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainMenuChangingBalance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleHud)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
