/*
 * Turns the world's current state into a PNG: a renderer is settled on first, the frame is drawn
 * into a pixel buffer at the game's screen size, and the pixels are written to the path. A
 * renderer passed in is used as it is. Otherwise the first save makes an offscreen context and
 * then a renderer on it, and later saves reuse both; if that fails, the reason is kept and
 * repeated without another try.
 */
#include "app/frame_capture.h"

#include "app/game_session.h"
#include "meta/localization.h"
#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"

namespace sky {

FrameCapture::FrameCapture(GameSession& s, Renderer* windowRenderer) : session(s), renderer(windowRenderer) {}

FrameCapture::~FrameCapture() {
    // The renderer's GL objects go while their context is still current.
    if (offscreen) offscreen->MakeCurrent();
    ownRenderer.reset();
    offscreen.reset();
}

glm::ivec2 FrameCapture::FrameSize() const {
    const ScreenSize& screen = session.world().screen();
    return glm::ivec2(screen.widthPx, screen.heightPx);
}

bool FrameCapture::EnsureRenderer(std::string& error) {
    if (renderer) return true;
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    std::string why;
    offscreen = gl::OffscreenContext::Create(why);
    if (!offscreen) {
        failure = "no offscreen rendering: " + why;
        error = failure;
        return false;
    }
    ownRenderer = std::make_unique<Renderer>();
    if (!ownRenderer->Init(why)) {
        failure = "the renderer did not start: " + why;
        error = failure;
        ownRenderer.reset();
        return false;
    }
    renderer = ownRenderer.get();
    return true;
}

bool FrameCapture::Save(const std::string& path, std::string& error) {
    if (!EnsureRenderer(error)) return false;
    // Another context may have become current since the last save. With the window's renderer
    // there is no offscreen context, and the caller's current one is used.
    if (offscreen) offscreen->MakeCurrent();
    const glm::ivec2 size = FrameSize();
    if (size.x <= 0 || size.y <= 0) {
        error = "the screen has no size";
        return false;
    }
    renderer->SetLanguage(Localization::langCode());
    const std::vector<std::uint8_t> pixels = renderer->RenderToPixels(session.world(), size);
    if (pixels.empty()) {
        error = "the frame could not be rendered";
        return false;
    }
    return gl::WritePng(path, pixels, size.x, size.y, error);
}

}  // namespace sky
