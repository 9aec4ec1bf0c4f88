// Draws a world's interface offscreen and reads it back, for render tests and
// benchmarks of the interface renderer.
//
// UiRenderTarget owns an offscreen GL context, a texture cache, a UiRenderer
// and a framebuffer; Render clears the frame to a background colour, draws
// the screen canvases over it and reads the pixels back. FramePixels reads
// them with the screen's own frame: origin at the bottom left, y up, the
// frame widgets' world positions live in.
//
// Threading: the thread that made the target (its context is current).
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/ui_renderer.h"
#include "platform/world.h"

namespace sky::test {

struct PixelBox {
    glm::ivec2 min{0};  // inclusive, bottom-left origin
    glm::ivec2 max{0};  // exclusive
    int Area() const { return std::max(0, max.x - min.x) * std::max(0, max.y - min.y); }
};

class FramePixels {
public:
    FramePixels() = default;
    FramePixels(std::vector<std::uint8_t> rgbaTopFirst, glm::ivec2 sizePx);
    glm::ivec2 Size() const { return size; }
    // The pixel at (x, y) from the bottom left; black outside the frame.
    glm::u8vec4 At(int x, int y) const;
    // How many pixels of `box` pass `test`.
    template <class Test>
    int Count(const PixelBox& box, Test test) const {
        int n = 0;
        for (int y = std::max(box.min.y, 0); y < std::min(box.max.y, size.y); ++y)
            for (int x = std::max(box.min.x, 0); x < std::min(box.max.x, size.x); ++x)
                if (test(At(x, y))) ++n;
        return n;
    }
    // The mean colour of `box`, 0..255 per channel.
    glm::vec4 Mean(const PixelBox& box) const;
    const std::vector<std::uint8_t>& Rgba() const { return rgba; }

private:
    std::vector<std::uint8_t> rgba;
    glm::ivec2 size{0};
};

class UiRenderTarget {
public:
    ~UiRenderTarget();
    // Null with `error` when there is no offscreen GL (tests then skip) or
    // the renderer does not start.
    static std::unique_ptr<UiRenderTarget> Create(std::string& error);

    // Clears to `background`, draws the screen canvases of `world` and reads
    // the frame back; `stats` counts this frame's draw calls.
    FramePixels Render(World& world, glm::ivec2 sizePx, glm::vec4 background = {0.0f, 0.0f, 0.0f, 1.0f});
    // Draws only, without reading back (the benchmark's loop).
    void Draw(World& world, glm::ivec2 sizePx, glm::vec4 background = {0.0f, 0.0f, 0.0f, 1.0f});
    void Finish();

    UiRenderer& renderer() { return *ui; }
    const gl::RenderStats& stats() const { return frameStats; }

private:
    UiRenderTarget() = default;
    std::unique_ptr<gl::OffscreenContext> context;  // first made, last gone
    std::unique_ptr<gl::TextureCache> textures;
    std::unique_ptr<UiRenderer> ui;
    std::unique_ptr<gl::Framebuffer> frame;
    gl::RenderStats frameStats;
};

// The pixel box of a widget's rectangle on the screen.
PixelBox ScreenBox(const Node& node);
// A box shrunk by `px` on every side.
PixelBox Inset(const PixelBox& box, int px);

}  // namespace sky::test
