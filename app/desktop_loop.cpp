#include "app/desktop_loop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/bot.h"
#include "app/command_line.h"
#include "app/desktop_controls.h"
#include "app/frame_capture.h"
#include "app/frame_recorder.h"
#include "app/game_session.h"
#include "app/page_driver.h"
#include "app/script_driver.h"
#include "app/script_source.h"
#include "meta/localization.h"
#include "platform/device.h"
#include "platform/engine_settings.h"
#include "platform/frame_pacer.h"
#include "platform/log.h"
#include "platform/main_loop.h"
#include "platform/operations.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/input.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sound.h"
#include "platform/sdl/window.h"
#include "scene/layout_reload.h"

namespace sky {
namespace {

bool Suspends(const SDL_WindowEvent& event) {
    return event.event == SDL_WINDOWEVENT_FOCUS_LOST || event.event == SDL_WINDOWEVENT_MINIMIZED ||
           event.event == SDL_WINDOWEVENT_HIDDEN;
}

bool Resumes(const SDL_WindowEvent& event) {
    return event.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.event == SDL_WINDOWEVENT_RESTORED ||
           event.event == SDL_WINDOWEVENT_SHOWN;
}

// The window's drawing as the last system of the world's render step: the
// frame at the drawable size into the window's own framebuffer, whatever
// drew last, in the interface language's forms.
class WindowDrawing : public FrameSystem {
public:
    explicit WindowDrawing(Renderer& r) : renderer(r) {}
    void SetSize(glm::ivec2 drawablePx) { sizePx = drawablePx; }
    void RunFrameStep(World& world) override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.SetLanguage(Localization::langCode());
        renderer.Render(world, sizePx);
    }

private:
    Renderer& renderer;
    glm::ivec2 sizePx{0};
};

// The 3D view's resolution adapts to hold the frame cap (60 frames a second
// without one); the interface stays sharp at full resolution. A budget
// shorter than the cap's period would have the view give up resolution for
// time the frame then sleeps through.
double FrameBudgetSec(int capFps) { return 1.0 / static_cast<double>(capFps > 0 ? capFps : 60); }

// On a renderer that draws on the CPU a first launch starts at the lowest
// level: there a full battle at 1280x720 on two threads runs well over 1/60 s
// at the default level (the frame benchmark's figures), and from the lowest
// level's frame the adaptive resolution has only its last rungs to go. With
// a graphics card the engine's default stands. A level the player saved wins
// either way.
constexpr int kCpuRendererQuality = 0;

// The windowed game in three parts: SetUp (the window, the game, the
// renderer, input, sound and the recorders, attached to the world's frame),
// the window's events (Handle), and the loop that paces frames (Run). The
// game's frame itself, input to drawing, is the world's RunFrame.
class WindowGame {
public:
    WindowGame(const CommandLine& commandLine, std::ostream& out, std::ostream& err)
        : commandLine(commandLine), out(out), err(err) {}
    ~WindowGame();
    WindowGame(const WindowGame&) = delete;
    WindowGame& operator=(const WindowGame&) = delete;

    // 0 when everything has started, else the process exit code (after the
    // message saying why).
    int SetUp();
    // Frames until the window closes, --frames have run or the script ends.
    int Run();

private:
    void AttachSystems();
    void PumpEvents();
    void Handle(const SDL_Event& event);
    void HandleWindowEvent(const SDL_WindowEvent& event);
    // A page's window events as the page sends them, not at the next
    // frame: a hidden page gets no frames, and its sound must stop now.
    static int WatchPage(void* game, SDL_Event* event);
    void Resized();
    // Suspended while the window is away (hidden, minimised, without focus)
    // or refuses its shape (a page taller than wide): no game time, input
    // let go, sound muted; back with a fresh frame clock.
    void FollowSuspension();
    void RegisterWindowOperations();
    float MeasureFrame();
    void Frame(float deltaSec, float workSec);
    void FollowDisplay();
    // False when the frame is not due yet and the loop cannot wait for it.
    bool PaceFrame();
    bool FreeFrame();
    // One whole window frame of one fixed step, as a script's or a page's
    // command runs it; false once the game is to end.
    bool CommandFrame();
    void Redraw();
    void RunScript();
    void RunFree();
    // F5, or a layout file saved (looked at once a second), shows the
    // screens' new look at once; a layout that fails is logged and shown in
    // a banner, and the screens stay as they were.
    void ReloadLayouts();
    void WatchLayouts();
    Json Extra();

    // A copy: in a browser the loop outlives the caller's frame (RunMainLoop).
    const CommandLine commandLine;
    std::ostream& out;
    std::ostream& err;
    ScriptSource source;
    std::unique_ptr<Window> window;
    std::unique_ptr<GameSession> session;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<DesktopControls> controls;
    std::unique_ptr<DesktopInput> input;
    std::unique_ptr<SoundPlayer> sound;
    std::unique_ptr<WindowDrawing> drawing;
    std::unique_ptr<FrameCapture> capture;
    std::unique_ptr<FrameRecorder> recorder;
    bool attached = false;
    glm::ivec2 drawablePx{0};
    glm::ivec2 windowPt{0};
    bool screenshotAsked = false;
    bool away = false;  // hidden, minimised or without focus
    bool suspended = false;
    bool watchingPage = false;
    bool quit = false;
    std::optional<bool> followedFullscreen;  // the setting the window last followed
    std::optional<bool> followedVsync;
    std::optional<int> followedFrameCap;  // frames per second, 0 for none
    FramePacer pacer;
    long long framesRun = 0;
    Uint64 ticksPerSec = 1;
    Uint64 lastTicks = 0;
    std::optional<LayoutFileWatch> layoutFiles;  // from the end of the set-up, when the content folder is known
    Uint64 layoutsLookedAtMs = 0;
};

WindowGame::~WindowGame() {
    if (attached) {
        World& world = session->world();
        world.RemoveSystem(FramePhase::Input, input.get());
        world.RemoveSystem(FramePhase::Render, sound.get());
        world.RemoveSystem(FramePhase::Render, drawing.get());
    }
    if (watchingPage) SDL_DelEventWatch(WatchPage, this);
    if (session) session->SetAfterFrame({});
    Device::SetUrlOpener({});
}

int WindowGame::SetUp() {
    Window::Failure failure = Window::Failure::None;
    std::string error;
    if (!commandLine.script.empty() && !source.Open(commandLine.script, error)) {
        err << "skyturret: " << error << "\n";
        return 2;
    }
    window = Window::Create(WindowOptions{}, failure, error);
    if (!window) {
        if (failure == Window::Failure::NoDisplay) {
            err << "skyturret: cannot open a window: " << error << "; run with --headless to play without one\n";
            return kExitNoDisplay;
        }
        err << "skyturret: cannot open a window: " << error << "\n";
        return 1;
    }
    Device::SetUrlOpener([](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) == 0) return true;
        Debug::Diagnostic(LogLevel::Warning, std::string("cannot open the address: ") + SDL_GetError());
        return false;
    });

    GameOptions gameOptions = commandLine.game;
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)); name && IsCpuRenderer(name))
        gameOptions.firstLaunchQuality = kCpuRendererQuality;
    session = std::make_unique<GameSession>(gameOptions);
    if (!session->Start(error)) {
        err << "skyturret: cannot start: " << error << "\n";
        if (session->Failure() != StartFailure::DataFolderInUse) return 1;
        // A game started from a desktop menu has no terminal to say it in;
        // without a message system (an X server with no fonts) standard
        // error is all there is.
        const std::string message = "This game cannot start: " + error + ".";
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Skyturret cannot start", message.c_str(), window->Handle());
        return kExitDataFolderInUse;
    }
    // After the start: the renderer reads its content from the game's content folder.
    renderer = std::make_unique<Renderer>();
    if (!renderer->Init(error)) {
        err << "skyturret: the renderer did not start: " << error << "\n";
        return 1;
    }
    drawing = std::make_unique<WindowDrawing>(*renderer);
    drawablePx = window->DrawablePx();
    windowPt = window->SizePt();
    session->SetScreenSize(drawablePx.x, drawablePx.y);
    drawing->SetSize(drawablePx);

    controls = std::make_unique<DesktopControls>(*session);
    input = std::make_unique<DesktopInput>(session->world(), *controls);
    input->OpenDevices();
    input->SetViewport(windowPt, drawablePx);
    sound = std::make_unique<SoundPlayer>();
    sound->Open();

    renderer->SetFrameBudget(FrameBudgetSec(DisplaySettings::FrameCap()));
    followedFrameCap = DisplaySettings::FrameCap();
    capture = std::make_unique<FrameCapture>(*session, renderer.get());
    recorder = std::make_unique<FrameRecorder>(CaptureSeries(commandLine.captureEverySec, commandLine.captureCount),
                                               commandLine.stateFile, PicturesDirectory(session->options().dataDir));
    controls->onScreenshot = [this] { screenshotAsked = true; };
    // The key changes the saved setting, as the settings window's toggle
    // does, and the window follows it (FollowDisplay); without the settings
    // window only the display setting changes.
    controls->onFullscreen = [this] {
        const bool wanted = !DisplaySettings::Fullscreen();
        Json result;
        std::string error;
        if (!session->world().operations().Call("Settings_WindowController.SetFullscreen", {wanted ? "true" : "false"},
                                                result, error))
            DisplaySettings::SetFullscreen(wanted);
    };
    if (commandLine.bot) KeepBotPlaying(*session);
    if (!commandLine.stateFile.empty() || recorder->NeedsCapture())
        session->SetAfterFrame([this] { recorder->AfterFrame(*session, capture.get(), out, Extra()); });
    AttachSystems();
    RegisterWindowOperations();
    if (!MainLoopCanWait()) {
        SDL_AddEventWatch(WatchPage, this);
        watchingPage = true;
    }
    FollowSuspension();
    InstallPageDriver(*session, capture.get(), [this] { return CommandFrame(); });
    layoutFiles.emplace();
    ticksPerSec = SDL_GetPerformanceFrequency();
    lastTicks = SDL_GetPerformanceCounter();
    return 0;
}

// Input ahead of the interface events it feeds; sound, then drawing, at the
// render step.
void WindowGame::AttachSystems() {
    World& world = session->world();
    world.AddSystem(FramePhase::Input, input.get(), SystemOrder::BeforeOthers);
    world.AddSystem(FramePhase::Render, sound.get());
    world.AddSystem(FramePhase::Render, drawing.get());
    attached = true;
}

// What the window shows of itself to a script or a page's test: its size,
// whether it is suspended, where its main controls are (in window points
// from the top left, where a page's touches land), and the device's
// gyroscope as the game reads it.
void WindowGame::RegisterWindowOperations() {
    OperationRegistry& operations = session->world().operations();
    operations.Register("Window.State", nullptr,
                        [this](const std::vector<std::string>& args, Json& result, std::string& why) {
                            if (!args.empty()) {
                                why = "Window.State takes no arguments";
                                return false;
                            }
                            result = Json{{"sizePt", {windowPt.x, windowPt.y}},
                                          {"drawablePx", {drawablePx.x, drawablePx.y}},
                                          {"suspended", suspended},
                                          {"muted", sound->IsMuted()},
                                          {"controls", ControlRects(session->world(), windowPt, drawablePx)}};
                            return true;
                        });
    operations.Register("Device.Gyroscope", nullptr,
                        [](const std::vector<std::string>& args, Json& result, std::string& why) {
                            if (!args.empty()) {
                                why = "Device.Gyroscope takes no arguments";
                                return false;
                            }
                            const std::optional<glm::vec3> rate = Device::GyroRotationRate();
                            result = Json{{"present", Device::HasGyroscope()},
                                          {"rotationRate", rate ? Json{rate->x, rate->y, rate->z} : Json(nullptr)}};
                            return true;
                        });
}

Json WindowGame::Extra() {
    if (commandLine.stateFile.empty()) return Json::object();
    return Json{{"window", Json{{"sizePt", {windowPt.x, windowPt.y}},
                                {"drawablePx", {drawablePx.x, drawablePx.y}},
                                {"vsync", window->VsyncAsked()},
                                {"swapInterval", window->SwapInterval()},
                                {"frameCap", DisplaySettings::FrameCap()}}},
                {"suspended", suspended},
                {"muted", sound->IsMuted()},
                {"controls", ControlRects(session->world(), windowPt, drawablePx)}};
}

// ---------------------------------------------------------------- events

void WindowGame::Resized() {
    drawablePx = window->DrawablePx();
    windowPt = window->SizePt();
    session->SetScreenSize(drawablePx.x, drawablePx.y);
    input->SetViewport(windowPt, drawablePx);
    drawing->SetSize(drawablePx);
    FollowSuspension();
}

void WindowGame::FollowSuspension() {
    const bool wanted = away || (window->RefusesPortrait() && windowPt.y > windowPt.x);
    if (wanted == suspended) return;
    suspended = wanted;
    if (suspended) {
        input->ReleaseAll();
        sound->SetMuted(true);
    } else {
        sound->SetMuted(false);
        // The time away is no frame's time.
        lastTicks = SDL_GetPerformanceCounter();
        pacer.Reset();
    }
}

// Each event may come twice in a page (from the watch, then from the
// queue): what it does depends only on the window's state, not on the count.
void WindowGame::HandleWindowEvent(const SDL_WindowEvent& event) {
    if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) Resized();
    if (event.event == SDL_WINDOWEVENT_CLOSE) quit = true;
    if (Suspends(event)) {
        away = true;
    } else if (Resumes(event) && away && !(SDL_GetWindowFlags(window->Handle()) & SDL_WINDOW_MINIMIZED)) {
        away = false;
    }
    FollowSuspension();
}

int WindowGame::WatchPage(void* game, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT) static_cast<WindowGame*>(game)->HandleWindowEvent(event->window);
    return 0;
}

void WindowGame::Handle(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        quit = true;
    } else if (event.type == SDL_WINDOWEVENT) {
        HandleWindowEvent(event.window);
    } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F5 && !event.key.repeat) {
        ReloadLayouts();
    } else {
        input->Handle(event);
    }
}

void WindowGame::ReloadLayouts() {
    Json result;
    std::string error;
    session->world().operations().Call("Layouts.Reload", {}, result, error);  // a failure is logged and shown
}

void WindowGame::WatchLayouts() {
    const Uint64 nowMs = SDL_GetTicks64();
    if (nowMs - layoutsLookedAtMs < 1000) return;
    layoutsLookedAtMs = nowMs;
    if (layoutFiles && layoutFiles->Changed()) ReloadLayouts();
}

void WindowGame::PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
}

// ---------------------------------------------------------------- the loop

float WindowGame::MeasureFrame() {
    const Uint64 now = SDL_GetPerformanceCounter();
    const float measuredSec =
        static_cast<float>(static_cast<double>(now - lastTicks) / static_cast<double>(ticksPerSec));
    lastTicks = now;
    return measuredSec;
}

// One frame of the window after its events: the world's frame (input, the
// step, sound, drawing), the screenshot key, the swap. --frames closes the
// window after its count. `workSec` is what the last frame took, without the
// wait for its turn under the frame cap.
void WindowGame::Frame(float deltaSec, float workSec) {
    renderer->ReportFrameTime(workSec);
    session->Frame(deltaSec);
    if (screenshotAsked) {
        screenshotAsked = false;
        recorder->Screenshot(*capture, out);
        recorder->WriteState(*session, Extra());
    }
    FollowDisplay();
    window->Swap();
    ++framesRun;
    if (commandLine.quitAfterFrames > 0 && framesRun >= commandLine.quitAfterFrames) quit = true;
}

// The window follows the display settings when a setting changes, not
// every frame: a system that refuses fullscreen or a swap interval must not
// be asked again at every frame, and a new frame budget starts the adaptive
// resolution afresh.
void WindowGame::FollowDisplay() {
    const bool wanted = DisplaySettings::Fullscreen();
    if (followedFullscreen != wanted) {
        followedFullscreen = wanted;
        if (window->IsFullscreen() != wanted) window->ToggleFullscreen();
    }
    const bool vsync = DisplaySettings::Vsync();
    if (followedVsync != vsync) {
        followedVsync = vsync;
        if (!window->SetVsync(vsync))
            Debug::Diagnostic(LogLevel::Warning, std::string("the display refuses to switch vertical sync ") +
                                                     (vsync ? "on" : "off") + ": " + SDL_GetError());
    }
    const int cap = DisplaySettings::FrameCap();
    if (followedFrameCap != cap) {
        followedFrameCap = cap;
        renderer->SetFrameBudget(FrameBudgetSec(cap));
    }
}

// Waits until the next frame is due under the frame cap. Only the free
// loop in real time is paced: with a fixed step (--dt) frames are counted
// in game time, as the headless game counts them, and run as fast as the
// window takes them. A loop that cannot wait (a page's) skips the
// animation frames that come before the frame is due.
bool WindowGame::PaceFrame() {
    if (commandLine.fixedStep) return true;
    const double nowSec = static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(ticksPerSec);
    if (!MainLoopCanWait()) return pacer.Due(nowSec, DisplaySettings::FrameCap());
    const double waitSec = pacer.WaitSec(nowSec, DisplaySettings::FrameCap());
    if (waitSec <= 0.0) return true;
    std::this_thread::sleep_for(std::chrono::duration<double>(waitSec));
    return true;
}

// The window's picture again without a game frame (a script waiting for its
// next command).
void WindowGame::Redraw() {
    drawing->RunFrameStep(session->world());
    window->Swap();
}

void WindowGame::RunScript() {
    // The script owns game time: every frame is one fixed step run by a
    // command, hidden window or not, and between commands no time passes
    // while the window keeps answering and drawing its frame.
    ScriptDriver driver(*session, out, capture.get());
    driver.SetFrameHook([this] { return CommandFrame(); });
    constexpr int kIdleWaitMs = 50;  // how often an idle window redraws
    while (!quit) {
        std::string line;
        switch (source.Next(line, kIdleWaitMs)) {
            case ScriptSource::Result::Line:
                if (!driver.RunLine(line)) quit = true;
                break;
            case ScriptSource::Result::TooLong:
                driver.Error("a script line is longer than " + std::to_string(ScriptSource::kMaxLineBytes) +
                             " bytes; skipped");
                break;
            case ScriptSource::Result::Waiting:
                PumpEvents();
                if (!quit && !suspended) Redraw();
                break;
            case ScriptSource::Result::Ended: quit = true; break;
        }
    }
}

bool WindowGame::CommandFrame() {
    PumpEvents();
    if (quit) return false;
    Frame(commandLine.game.stepSec, MeasureFrame());
    return !quit;
}

// One pass of the free loop: false once the game is to end.
bool WindowGame::FreeFrame() {
    if (quit) return false;
    // Paced ahead of the events, so that a frame acts on the input that
    // arrived while it waited.
    const Uint64 paceStart = SDL_GetPerformanceCounter();
    if (!PaceFrame()) return true;
    const float pacedSec = static_cast<float>(static_cast<double>(SDL_GetPerformanceCounter() - paceStart) /
                                              static_cast<double>(ticksPerSec));
    PumpEvents();
    if (quit) return false;
    WatchLayouts();
    if (suspended) {
        recorder->WriteState(*session, Extra());
        // Asleep until the window hears something: no frames, no CPU (a
        // page's loop looks again at its next animation frame, which a
        // hidden page does not get).
        SDL_Event event;
        if (MainLoopCanWait() && SDL_WaitEvent(&event)) Handle(event);
        lastTicks = SDL_GetPerformanceCounter();
        pacer.Reset();
        return !quit;
    }
    const float measuredSec = MeasureFrame();
    const float deltaSec =
        commandLine.fixedStep ? commandLine.game.stepSec : std::clamp(measuredSec, 0.0f, kMaxFrameSec);
    // The adaptive resolution judges the work, not the wait: frames
    // held to the cap show the headroom they leave.
    Frame(deltaSec, std::max(0.0f, measuredSec - pacedSec));
    return !quit;
}

void WindowGame::RunFree() {
    RunMainLoop([this] { return FreeFrame(); });
}

int WindowGame::Run() {
    if (!commandLine.script.empty()) RunScript();
    RunFree();
    recorder->WriteState(*session, Extra());
    return 0;
}

int RunWindow(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
    // On the heap: in a browser the loop runs on after this frame is left.
    auto game = std::make_unique<WindowGame>(commandLine, out, err);
    if (const int failed = game->SetUp(); failed != 0) return failed;
    return game->Run();
}

}  // namespace

int RunDesktop(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
    // SDL_Quit also lets go of what the subsystems leave behind (the
    // session bus connection for the screen saver and input methods).
    const int exitCode = RunWindow(commandLine, out, err);
    SDL_Quit();
    return exitCode;
}

}  // namespace sky
