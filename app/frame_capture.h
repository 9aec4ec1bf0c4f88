// Frames of the running game as PNG files: the script driver's
// `screenshot`, the timed capture series and the screenshot key.
//
// FrameCapture renders through the renderer it is given (the window's), or,
// when it has none (the headless game), through an offscreen context and
// renderer of its own made on first use (EGL without a display). Headless
// frames are as large as the game's screen (--width/--height of the
// session's options).
//
// Threading: the main loop (the thread whose GL context is current).
#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace sky {

class GameSession;
class Renderer;

namespace gl {
class OffscreenContext;
}

class FrameCapture {
public:
    explicit FrameCapture(GameSession& session, Renderer* windowRenderer = nullptr);
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Renders the current frame and writes it to `path`; false with `error`.
    bool Save(const std::string& path, std::string& error);
    glm::ivec2 FrameSize() const;
    // Whether an offscreen context of its own was made (the headless game
    // after its first picture).
    bool HasOffscreenContext() const { return offscreen != nullptr; }

private:
    bool EnsureRenderer(std::string& error);
    GameSession& session;
    Renderer* renderer = nullptr;
    std::unique_ptr<gl::OffscreenContext> offscreen;
    std::unique_ptr<Renderer> ownRenderer;
    std::string failure;  // why offscreen rendering is unavailable, once known
};

}  // namespace sky
