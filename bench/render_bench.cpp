// The 3D view's cost: one frame of a full battle drawn offscreen at
// 1280 x 720 per quality level, at that level's resolution scale and
// multisampling, as the frame renderer sets them up. The game runs a frame
// between draws (untimed), so shells, trails and effects move as in play.
//
// Full load: every spawn point holds an enemy, every enemy on station fires
// and trails engine smoke, the player fires without pause.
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
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "battle/enemy.h"
#include "battle/fly_game_controller.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "platform/log.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/scene_renderer.h"
#include "shell/fly_gui.h"
#include "tests/common/allocation_counter.h"

namespace {

constexpr glm::ivec2 kWindowPx{1280, 720};

std::filesystem::path FreshDirectory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("skyturret-bench-") + name + "-" + std::to_string(getpid()));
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
        enemy->hp = enemy->maxHP;
        if (enemy->onPosition && !enemy->attack) enemy->StartAttack();
        for (sky::Node* smoke : enemy->engineSmokes) smoke->SetActive(true);
    }
}

void BM_FullBattleFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::string error;
    auto context = sky::gl::OffscreenContext::Create(error);
    if (!context) {
        state.SkipWithError(("no offscreen OpenGL context: " + error).c_str());
        return;
    }
    auto data = FreshDirectory("render");
    auto session = StartGame(data, 5);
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
        sky::FlyGUI::init->SwitchToGame(true);
        sky::FlyGame_Controller::init->StartGame();
        sky::PlayerFly_Controller::init->StartGame();
        sky::FlyGame_Controller::init->spwnSpeed = 1e9f;  // the load is kept by hand
        for (int i = 0; i < 60 * 30; ++i) {  // every enemy reaches its station
            KeepFullLoad(*session);
            session->Frame();
        }

        const glm::ivec2 sizePx = glm::max(
            glm::ivec2(glm::round(glm::vec2(kWindowPx) * sky::ResolutionScale(level))), glm::ivec2(1));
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
        state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    }
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_FullBattleFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    sky::Debug::SetSink([](sky::LogLevel, std::string_view) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
