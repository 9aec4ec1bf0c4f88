// Rendering a world to pixels for tests: an offscreen OpenGL context (EGL
// without a display), the texture cache over the content folder, the scene
// renderer and an offscreen target, read back as an image.
//
// Start() after the content root is set (a booted game fixture has set it):
// the renderer reads render.json and the textures from there. A machine
// without a usable EGL makes Start() false with the reason; tests then skip.
//
// Render(world, quality) draws at the world's screen size, so pixels line up
// with Camera::WorldToScreenPoint; Draw() runs any drawing into the target
// (the interface renderer's tests draw their own layers).
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/world.h"

namespace sky::test {

// RGBA rows, top row first.
struct RenderedImage {
    glm::ivec2 sizePx{0};
    std::vector<std::uint8_t> rgba;
    gl::RenderStats stats;

    // 0 to 1; x from the left, y from the top; clamped to the image.
    glm::vec4 Pixel(int x, int yFromTop) const;
    // At a Camera::WorldToScreenPoint position (origin at the bottom left).
    glm::vec4 AtScreenPoint(const glm::vec3& screenPoint) const;
    // The mean colour of the (2 r + 1) square around a pixel.
    glm::vec3 Mean(int x, int yFromTop, int radiusPx) const;
    // How many pixels differ from `other` by more than `tolerance` (0 to 1)
    // in some channel, within [x0, x1) x [y0, y1) (top-based rows).
    int CountDifferent(const RenderedImage& other, float tolerance, int x0, int y0, int x1, int y1) const;
    bool WritePng(const std::string& path) const;
};

class OffscreenScene {
public:
    OffscreenScene();
    ~OffscreenScene();

    bool Start(std::string& error);
    // False when Start failed for want of an offscreen context (the machine
    // has no usable EGL), not for a fault of the renderer or its content.
    bool HasContext() const { return context != nullptr; }

    RenderedImage Render(World& world, int qualityLevel = 2);
    RenderedImage Draw(glm::ivec2 sizePx, const std::function<void(gl::RenderStats&)>& draw);

    SceneRenderer& scene() { return *sceneRenderer; }
    gl::TextureCache& textures() { return *textureCache; }

private:
    // The context first: everything after it holds GL objects and is
    // destroyed while it is still current.
    std::unique_ptr<gl::OffscreenContext> context;
    std::unique_ptr<gl::TextureCache> textureCache;
    std::unique_ptr<SceneRenderer> sceneRenderer;
    std::unique_ptr<gl::Framebuffer> target;
};

// A dominant-channel reading of a lit colour: 0 red, 1 green, 2 blue.
int DominantChannel(const glm::vec3& colour);

}  // namespace sky::test
