// The battle's frame rate in a real window: a full-load battle (the frame
// benchmark's: every spawn point filled, everyone firing, nobody dying) in
// the desktop window at 1280x720 with vertical sync off, each frame the
// game's step, the drawing into the window's framebuffer and the swap, for
// a number of seconds of wall time after a warm-up. By default the 3D
// view's resolution adapts to the 60 fps budget as the game's window runs
// it; --scale S fixes the view at S of the frame without multisampling (no
// adaptation).
//
// Prints the frames counted in each whole second, their median, lowest and
// mean, the 3D view's scale at the end and whether effects were shed. Needs
// a display: bench/window_fps.sh starts an Xvfb of its own and runs this in
// it.
//
//   window_bench [--seconds N] [--quality L] [--scale S] [--warmup-frames N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_game.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/window.h"

namespace {

struct Options {
    double seconds = 20.0;
    int quality = 1;     // the default level
    float scale = 0.0f;  // 0: adaptive
    int warmupFrames = 300;
};

bool ParseNumber(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= low && value <= high)) return false;
    out = value;
    return true;
}

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* flag = argv[i];
        if (i + 1 >= argc) return false;
        double value = 0.0;
        const char* text = argv[++i];
        if (std::strcmp(flag, "--seconds") == 0 && ParseNumber(text, 1.0, 600.0, value)) {
            options.seconds = value;
        } else if (std::strcmp(flag, "--quality") == 0 &&
                   ParseNumber(text, 0.0, sky::QualitySettings::kLevelCount - 1, value)) {
            options.quality = static_cast<int>(value);
        } else if (std::strcmp(flag, "--scale") == 0 && ParseNumber(text, 0.1, 1.0, value)) {
            options.scale = static_cast<float>(value);
        } else if (std::strcmp(flag, "--warmup-frames") == 0 && ParseNumber(text, 0.0, 100000.0, value)) {
            options.warmupFrames = static_cast<int>(value);
        } else {
            return false;
        }
    }
    return true;
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: window_bench [--seconds 1-600] [--quality 0-%d] [--scale 0.1-1] [--warmup-frames N]\n",
                     sky::QualitySettings::kLevelCount - 1);
        return 2;
    }
    sky::Debug::SetSink([](sky::LogLevel, std::string_view) {});
    sky::Resources::SetRoot(sky::DefaultContentDirectory());

    sky::Window::Failure failure = sky::Window::Failure::None;
    std::string error;
    auto window = sky::Window::Create({}, failure, error);
    if (!window) {
        std::fprintf(stderr, "window_bench: no window: %s\n", error.c_str());
        return failure == sky::Window::Failure::NoDisplay ? 3 : 1;
    }
    window->SetVsync(false);
    const auto data = sky::bench::FreshDirectory("window");
    auto session = sky::bench::StartGame(data, 5);
    if (!session) {
        std::fprintf(stderr, "window_bench: the game did not start\n");
        return 1;
    }
    sky::Renderer renderer;
    if (!renderer.Init(error)) {
        std::fprintf(stderr, "window_bench: the renderer did not start: %s\n", error.c_str());
        return 1;
    }
    const glm::ivec2 size = window->DrawablePx();
    session->SetScreenSize(size.x, size.y);
    if (options.scale > 0.0f) {
        renderer.OverrideScene(options.scale, 0);
    } else {
        renderer.SetFrameBudget(1.0 / 60.0);
    }
    session->world().settings().qualityLevel = options.quality;
    sky::bench::EnterFullBattle(*session);

    // Each frame as the window's: the game's step, the drawing, the swap,
    // with the frame's time reported to the adaptive resolution.
    auto last = std::chrono::steady_clock::now();
    auto frame = [&] {
        session->Frame();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.Render(session->world(), size);
        window->Swap();
        sky::bench::KeepFullLoad(*session);
        const auto now = std::chrono::steady_clock::now();
        renderer.ReportFrameTime(Seconds(last, now));
        last = now;
    };
    for (int i = 0; i < options.warmupFrames; ++i) frame();

    std::vector<int> perSecond;
    const auto start = std::chrono::steady_clock::now();
    auto secondEnds = start + std::chrono::seconds(1);
    int frames = 0;
    long long total = 0;
    while (static_cast<double>(perSecond.size()) < options.seconds) {
        frame();
        ++frames;
        ++total;
        if (last >= secondEnds) {
            perSecond.push_back(frames);
            frames = 0;
            secondEnds += std::chrono::seconds(1);
        }
    }
    const double elapsed = Seconds(start, last);
    std::printf("window %dx%d, %s, level %d, %s\n", size.x, size.y, window->Description().c_str(), options.quality,
                options.scale > 0.0f ? "fixed scale" : "adaptive resolution");
    std::printf("frames per second:");
    for (int count : perSecond) std::printf(" %d", count);
    std::printf("\n");
    std::vector<int> sorted = perSecond;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    std::printf("median %.1f fps, lowest %d, mean %.1f over %.1f s; 3D view at %.2f of the frame%s\n", median,
                sorted.front(), static_cast<double>(total) / elapsed, elapsed, renderer.SceneScale(),
                renderer.ShedsEffects() ? ", effects shed" : "");
    session.reset();
    std::filesystem::remove_all(data);
    return 0;
}
