#include "platform/sdl/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/resident_libraries.h"

namespace sky {
namespace {

bool HasDisplayVariable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// A browser's page: its canvas is the display, and its only context is
// WebGL 2, which is OpenGL ES 3.0.
bool InPage() {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (const char* name = SDL_GetVideoDriver(i); name && std::strcmp(name, "emscripten") == 0) return true;
    return false;
}

// A 32 x 32 icon drawn here, so the window has one without an art file: a
// gun sight (a ring and a cross) on a sky-blue disc.
void SetIcon(SDL_Window* window) {
    constexpr int kSize = 32;
    std::vector<std::uint8_t> rgba(kSize * kSize * 4, 0);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - kSize / 2.0f;
            const float dy = static_cast<float>(y) + 0.5f - kSize / 2.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            std::array<std::uint8_t, 4> colour{0, 0, 0, 0};
            if (r < 15.5f) colour = {70, 130, 200, 255};
            const bool ring = std::fabs(r - 9.5f) < 1.2f;
            const bool cross = (std::fabs(dx) < 1.0f || std::fabs(dy) < 1.0f) && r < 14.0f && r > 3.0f;
            if (ring || cross) colour = {250, 250, 245, 255};
            std::copy(colour.begin(), colour.end(), rgba.begin() + (y * kSize + x) * 4);
        }
    }
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);  // SDL copies the pixels
    SDL_FreeSurface(icon);
}

void RequestContext(bool es) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The 3D view has targets of its own; the window's depth and stencil
    // serve the interface drawn straight onto it.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options, Failure& failure, std::string& error) {
    failure = Failure::None;
    const bool inPage = InPage();
    if (!inPage && !HasDisplayVariable()) {
        failure = Failure::NoDisplay;
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    // A click that brings the window to the front also acts in the game, as
    // a player expects of a game window.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A fullscreen window stays up when focus goes elsewhere: the game
    // pauses itself on focus loss, and a player on two screens keeps it in
    // view.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failure = Failure::NoDisplay;
        error = std::string("the display cannot be used: ") + SDL_GetError();
        return nullptr;
    }
    auto made = std::unique_ptr<Window>(new Window());
    made->videoStarted = true;
    made->inPage = inPage;

    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    std::string coreError;
    for (bool es : {inPage, !inPage}) {
        RequestContext(es);
        made->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.sizePt.x, options.sizePt.y, flags);
        if (made->window) made->context = SDL_GL_CreateContext(made->window);
        if (made->context) {
            made->es = es;
            break;
        }
        if (!es) coreError = SDL_GetError();
        if (inPage) break;
        if (made->window) SDL_DestroyWindow(made->window);
        made->window = nullptr;
        // The ES context may need another GL library (EGL instead of GLX);
        // SDL picks it when the next window is made.
        SDL_GL_UnloadLibrary();
    }
    if (!made->context) {
        failure = Failure::Other;
        error = "no OpenGL 3.3 core context (" + coreError + ") and no OpenGL ES 3.0 context (" + SDL_GetError() + ")";
        return nullptr;
    }
    gl::SetShaderDialect(made->es ? gl::ShaderDialect::Es300 : gl::ShaderDialect::Desktop330);
    SDL_GL_MakeCurrent(made->window, made->context);
    gl::KeepLoadedLibrariesResident();
    made->SetVsync(true);
    SetIcon(made->window);
    return made;
}

Window::~Window() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 Window::SizePt() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {w, h};
}

glm::ivec2 Window::DrawablePx() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return {w, h};
}

void Window::Swap() { SDL_GL_SwapWindow(window); }

bool Window::IsFullscreen() const { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void Window::ToggleFullscreen() { SDL_SetWindowFullscreen(window, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP); }

std::optional<int> Window::ChooseSwapInterval(bool vsync, const std::function<bool(int)>& trySet) {
    if (!vsync) return trySet(0) ? std::optional<int>(0) : std::nullopt;
    // Adaptive sync tears a late frame instead of halving the rate; where
    // the driver lacks it, plain vertical sync.
    for (int interval : {-1, 1})
        if (trySet(interval)) return interval;
    return std::nullopt;
}

bool Window::SetVsync(bool on) {
    vsyncAsked = on;
    return ChooseSwapInterval(on, [](int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }).has_value();
}

int Window::SwapInterval() const { return SDL_GL_GetSwapInterval(); }

std::string Window::Description() const {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?") + (es ? " (ES)" : "");
}

}  // namespace sky
