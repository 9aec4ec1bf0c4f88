// The desktop window: an SDL2 window with an OpenGL context.
//
// Provides: Window, a resizable, high-DPI aware window titled as asked, with
// an OpenGL 3.3 core context (or, where the driver has no core profile, an
// OpenGL ES 3.0 one, with the shader dialect switched to match), vertical
// sync on at the start and switched by SetVsync (adaptive where the driver
// has it) and a small drawn icon. GL entry
// points are resolved by epoxy, so nothing needs loading after Create.
//
// Units: the window's size is in points (what the system's window manager
// and SDL's mouse events use); the drawable size is in pixels (what the GL
// framebuffer has, and what the interface lays out in). On a high-DPI screen
// one point is several pixels.
//
// Threading: main thread only (SDL's video rules); the context is current
// on the creating thread from Create to destruction.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace sky {

struct WindowOptions {
    std::string title = "Skyturret";
    glm::ivec2 sizePt{1280, 720};
};

class Window {
public:
    enum class Failure { None, NoDisplay, Other };

    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window with its context current. Null with `failure`
    // NoDisplay (no DISPLAY or WAYLAND_DISPLAY, or SDL's video cannot start)
    // or Other (no usable GL context), and `error` saying which.
    static std::unique_ptr<Window> Create(const WindowOptions& options, Failure& failure, std::string& error);

    glm::ivec2 SizePt() const;
    glm::ivec2 DrawablePx() const;
    void Swap();
    // Fullscreen at the desktop's resolution, or back to the window.
    void ToggleFullscreen();
    bool IsFullscreen() const;
    // Vertical sync on (swap interval -1, adaptive: a late frame tears
    // instead of waiting a whole refresh; where the driver lacks it, 1) or
    // off (0). False when the driver refuses, which leaves the interval as
    // it was.
    bool SetVsync(bool on);
    // What SetVsync was last asked, whether or not the driver took it.
    bool VsyncAsked() const { return vsyncAsked; }
    // The swap interval in effect, as the driver reports it: -1, 0 or 1.
    int SwapInterval() const;
    // The swap intervals for vsync on or off tried in their order through
    // `trySet` (true when the driver takes one) until one is taken: the one
    // taken, or nullopt when none is.
    static std::optional<int> ChooseSwapInterval(bool vsync, const std::function<bool(int)>& trySet);
    // The context's version line, renderer and whether it is the ES one.
    std::string Description() const;
    bool IsEs() const { return es; }
    // Whether the game refuses to run in a window taller than wide: a
    // browser's page (a phone's screen, which the game lays out only in
    // landscape) does, a desktop window does not.
    bool RefusesPortrait() const { return inPage; }
    SDL_Window* Handle() const { return window; }

private:
    Window() = default;
    SDL_Window* window = nullptr;
    void* context = nullptr;
    bool es = false;
    bool inPage = false;
    bool videoStarted = false;
    bool vsyncAsked = true;
};

}  // namespace sky
