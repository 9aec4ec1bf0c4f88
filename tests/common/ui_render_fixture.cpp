/*
 * Draws a world's UI into an offscreen framebuffer and lets a test look at the resulting pixels.
 * Create builds the context and renderer, Render draws and reads back a frame, and ScreenBox turns
 * a node's corners into a box to sample.
 */
#include "tests/common/ui_render_fixture.h"

#include <algorithm>
#include <cmath>

#include "platform/ui.h"

namespace sky::test {

FramePixels::FramePixels(std::vector<std::uint8_t> rgbaTopFirst, glm::ivec2 sizePx)
    : rgba(std::move(rgbaTopFirst)), size(sizePx) {}

glm::u8vec4 FramePixels::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= size.x || y >= size.y) return glm::u8vec4(0);
    // Rows are stored top first while y counts up from the bottom: in a 4 by 3 image, (1, 0) is
    // pixel 2 * 4 + 1 = 9, at byte 36.
    const std::size_t at = (static_cast<std::size_t>(size.y - 1 - y) * static_cast<std::size_t>(size.x) + x) * 4;
    return glm::u8vec4(rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]);
}

glm::vec4 FramePixels::Mean(const PixelBox& box) const {
    glm::dvec4 sum(0.0);
    int n = 0;
    Count(box, [&](glm::u8vec4 p) {
        sum += glm::dvec4(p);
        ++n;
        return true;
    });
    // A box that yields no pixels gives zero instead of a division by zero.
    return n ? glm::vec4(sum / static_cast<double>(n)) : glm::vec4(0.0f);
}

UiRenderTarget::~UiRenderTarget() {
    // The GL objects must go while their context is current, and the renderer before the texture
    // cache it was built on.
    if (context) context->MakeCurrent();
    frame.reset();
    ui.reset();
    textures.reset();
    context.reset();
}

std::unique_ptr<UiRenderTarget> UiRenderTarget::Create(std::string& error) {
    std::unique_ptr<UiRenderTarget> target(new UiRenderTarget());
    target->context = gl::OffscreenContext::Create(error);
    if (!target->context) return nullptr;
    target->textures = std::make_unique<gl::TextureCache>();
    target->ui = std::make_unique<UiRenderer>(*target->textures);
    if (!target->ui->Init(error)) return nullptr;
    target->frame = std::make_unique<gl::Framebuffer>();
    return target;
}

void UiRenderTarget::Draw(World& world, glm::ivec2 sizePx, glm::vec4 background) {
    context->MakeCurrent();
    frame->Ensure(sizePx);
    frame->Bind();
    glViewport(0, 0, sizePx.x, sizePx.y);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frameStats.Reset();
    ui->RenderScreen(world, sizePx, frameStats);
}

void UiRenderTarget::Finish() { glFinish(); }

FramePixels UiRenderTarget::Render(World& world, glm::ivec2 sizePx, glm::vec4 background) {
    Draw(world, sizePx, background);
    return FramePixels(frame->ReadPixels(), sizePx);
}

PixelBox ScreenBox(const Node& node) {
    const auto* rect = node.GetComponent<RectTransform>();
    if (!rect) return {};
    // The bounds start inside out, so the first corner replaces both.
    glm::vec2 lo(1e9f);
    glm::vec2 hi(-1e9f);
    for (const glm::vec3& corner : rect->WorldCorners()) {
        lo = glm::min(lo, glm::vec2(corner));
        hi = glm::max(hi, glm::vec2(corner));
    }
    return PixelBox{glm::ivec2(glm::round(lo)), glm::ivec2(glm::round(hi))};
}

// Insetting (0, 0)-(10, 10) by 2 gives (2, 2)-(8, 8); a negative `px` grows the box.
PixelBox Inset(const PixelBox& box, int px) { return PixelBox{box.min + glm::ivec2(px), box.max - glm::ivec2(px)}; }

}  // namespace sky::test
