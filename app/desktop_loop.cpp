#include "app/desktop_loop.h"

#include <SDL.h>

#include <algorithm>
#include <ostream>

#include "app/bot.h"
#include "app/command_line.h"
#include "app/desktop_controls.h"
#include "app/frame_capture.h"
#include "app/frame_recorder.h"
#include "app/game_session.h"
#include "app/script_driver.h"
#include "app/script_source.h"
#include "meta/localization.h"
#include "platform/log.h"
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

int RunWindow(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
    Window::Failure failure = Window::Failure::None;
    std::string error;
    ScriptSource source;
    if (!commandLine.script.empty() && !source.Open(commandLine.script, error)) {
        err << "skyturret: " << error << "\n";
        return 2;
    }
    std::unique_ptr<Window> window = Window::Create(WindowOptions{}, failure, error);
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

    GameSession session(commandLine.game);
    if (!session.Start(error)) {
        err << "skyturret: cannot start: " << error << "\n";
        Device::SetUrlOpener({});
        if (session.Failure() != StartFailure::DataFolderInUse) return 1;
        // A game started from a desktop menu has no terminal to say it in;
        // without a message system (an X server with no fonts) standard
        // error is all there is.
        const std::string message = "This game cannot start: " + error + ".";
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Skyturret cannot start", message.c_str(), window->Handle());
        return kExitDataFolderInUse;
    }
    // After the start: the renderer reads its content from the game's content folder.
    Renderer renderer;
    if (!renderer.Init(error)) {
        err << "skyturret: the renderer did not start: " << error << "\n";
        Device::SetUrlOpener({});
        return 1;
    }
    glm::ivec2 drawablePx = window->DrawablePx();
    glm::ivec2 windowPt = window->SizePt();
    session.SetScreenSize(drawablePx.x, drawablePx.y);

    DesktopControls controls(session);
    DesktopInput input(session.world(), controls);
    input.OpenDevices();
    input.SetViewport(windowPt, drawablePx);
    SoundPlayer sound;
    sound.Open();

    // The 3D view's resolution adapts to hold 60 frames a second; the
    // interface stays sharp at full resolution.
    renderer.SetFrameBudget(1.0 / 60.0);
    FrameCapture capture(session, &renderer);
    FrameRecorder recorder(CaptureSeries(commandLine.captureEverySec, commandLine.captureCount), commandLine.stateFile,
                           PicturesDirectory(session.options().dataDir));
    bool screenshotAsked = false;
    bool suspended = false;
    controls.onScreenshot = [&] { screenshotAsked = true; };
    controls.onFullscreen = [&] { window->ToggleFullscreen(); };
    if (commandLine.bot) KeepBotPlaying(session);
    const bool keepsState = !commandLine.stateFile.empty();
    auto extra = [&] {
        if (!keepsState) return Json::object();
        return Json{{"window", Json{{"sizePt", {windowPt.x, windowPt.y}}, {"drawablePx", {drawablePx.x, drawablePx.y}}}},
                    {"suspended", suspended},
                    {"muted", sound.IsMuted()},
                    {"controls", ControlRects(session.world(), windowPt, drawablePx)}};
    };
    if (keepsState || recorder.NeedsCapture())
        session.SetAfterFrame([&] { recorder.AfterFrame(session, &capture, out, extra()); });

    auto resized = [&] {
        drawablePx = window->DrawablePx();
        windowPt = window->SizePt();
        session.SetScreenSize(drawablePx.x, drawablePx.y);
        input.SetViewport(windowPt, drawablePx);
    };
    // F5, or a layout file saved (looked at once a second), shows the
    // screens' new look at once.
    LayoutFileWatch layoutFiles;
    Uint64 layoutsLookedAt = SDL_GetTicks64();
    auto reloadLayouts = [&] {
        Json result;
        std::string error;
        session.world().operations().Call("Layouts.Reload", {}, result, error);  // a failure is logged
    };
    auto watchLayouts = [&] {
        if (SDL_GetTicks64() - layoutsLookedAt < 1000) return;
        layoutsLookedAt = SDL_GetTicks64();
        if (layoutFiles.Changed()) reloadLayouts();
    };
    bool quit = false;
    auto handle = [&](const SDL_Event& event) {
        if (event.type == SDL_QUIT) {
            quit = true;
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized();
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
            if (Suspends(event.window) && !suspended) {
                suspended = true;
                input.ReleaseAll();
                sound.SetMuted(true);
            } else if (Resumes(event.window) && suspended &&
                       !(SDL_GetWindowFlags(window->Handle()) & SDL_WINDOW_MINIMIZED)) {
                suspended = false;
                sound.SetMuted(false);
            }
        } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F5 && !event.key.repeat) {
            reloadLayouts();
        } else {
            input.Handle(event);
        }
    };

    auto pumpEvents = [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
    };
    auto present = [&] {
        renderer.SetLanguage(Localization::langCode());
        renderer.Render(session.world(), drawablePx);
        window->Swap();
    };
    const Uint64 ticksPerSec = SDL_GetPerformanceFrequency();
    Uint64 lastTicks = SDL_GetPerformanceCounter();
    auto measureFrame = [&] {
        const Uint64 now = SDL_GetPerformanceCounter();
        const float measuredSec = static_cast<float>(static_cast<double>(now - lastTicks) / static_cast<double>(ticksPerSec));
        lastTicks = now;
        return measuredSec;
    };
    long long framesRun = 0;
    // One frame of the window after its events: the game's step, sound, the
    // screenshot key, drawing. --frames closes the window after its count.
    auto runFrame = [&](float deltaSec, float measuredSec) {
        renderer.ReportFrameTime(measuredSec);
        input.Update();
        session.Frame(deltaSec);
        sound.Update(session.world());
        if (screenshotAsked) {
            screenshotAsked = false;
            recorder.Screenshot(capture, out);
            recorder.WriteState(session, extra());
        }
        present();
        ++framesRun;
        if (commandLine.quitAfterFrames > 0 && framesRun >= commandLine.quitAfterFrames) quit = true;
    };

    if (!commandLine.script.empty()) {
        // The script owns game time: every frame is one fixed step run by a
        // command, hidden window or not, and between commands no time passes
        // while the window keeps answering and drawing its frame.
        ScriptDriver driver(session, out, &capture);
        driver.SetFrameHook([&] {
            pumpEvents();
            if (quit) return false;
            runFrame(commandLine.game.stepSec, measureFrame());
            return !quit;
        });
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
                    pumpEvents();
                    if (!quit && !suspended) present();
                    break;
                case ScriptSource::Result::Ended:
                    quit = true;
                    break;
            }
        }
    }
    while (!quit) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        if (quit) break;
        watchLayouts();
        if (suspended) {
            recorder.WriteState(session, extra());
            // Asleep until the window hears something: no frames, no CPU.
            if (SDL_WaitEvent(&event)) handle(event);
            lastTicks = SDL_GetPerformanceCounter();
            continue;
        }
        const float measuredSec = measureFrame();
        const float deltaSec = commandLine.fixedStep ? commandLine.game.stepSec : std::clamp(measuredSec, 0.0f, kMaxFrameSec);
        runFrame(deltaSec, measuredSec);
    }
    recorder.WriteState(session, extra());
    session.SetAfterFrame({});
    Device::SetUrlOpener({});
    return 0;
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
