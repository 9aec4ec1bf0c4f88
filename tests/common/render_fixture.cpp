/*
 * Turns a World, or a caller's own GL drawing, into RGBA bytes that tests can sample, average,
 * compare and save. Start must succeed before Draw or Render, which use the objects it creates.
 * Render is Draw with the scene renderer as its drawing; Draw reuses one framebuffer and copies
 * the pixels out, so an earlier image survives later draws.
 */
#include "tests/common/render_fixture.h"

#include <algorithm>
#include <cmath>

namespace sky::test {

// In an image 100 wide, x 5 in row 2 starts at byte (2 * 100 + 5) * 4 = 820. An empty image has no
// pixel to clamp to and must not be sampled.
glm::vec4 RenderedImage::Pixel(int x, int yFromTop) const {
    x = std::clamp(x, 0, sizePx.x - 1);
    yFromTop = std::clamp(yFromTop, 0, sizePx.y - 1);
    const std::uint8_t* p =
        &rgba[(static_cast<size_t>(yFromTop) * static_cast<size_t>(sizePx.x) + static_cast<size_t>(x)) * 4];
    return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

// Flips y: in an image 1080 high, a y of 0.5 floors to 0 and reads row 1079.
glm::vec4 RenderedImage::AtScreenPoint(const glm::vec3& screenPoint) const {
    return Pixel(static_cast<int>(std::floor(screenPoint.x)),
                 sizePx.y - 1 - static_cast<int>(std::floor(screenPoint.y)));
}

glm::vec3 RenderedImage::Mean(int x, int yFromTop, int radiusPx) const {
    glm::vec3 sum(0.0f);
    int n = 0;
    for (int dy = -radiusPx; dy <= radiusPx; ++dy)
        for (int dx = -radiusPx; dx <= radiusPx; ++dx) {
            // Samples past the border repeat edge pixels and still count in n.
            sum += glm::vec3(Pixel(x + dx, yFromTop + dy));
            ++n;
        }
    return sum / static_cast<float>(n);
}

int RenderedImage::CountDifferent(const RenderedImage& other, float tolerance, int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, sizePx.y); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, sizePx.x); ++x) {
            // Alpha is left out of the comparison.
            const glm::vec4 d = glm::abs(Pixel(x, y) - other.Pixel(x, y));
            if (std::max({d.r, d.g, d.b}) > tolerance) ++count;
        }
    return count;
}

bool RenderedImage::WritePng(const std::string& path) const { return gl::WritePng(path, rgba, sizePx.x, sizePx.y); }

OffscreenScene::OffscreenScene() = default;

OffscreenScene::~OffscreenScene() {
    // GL deletes act on the current context, which may by now be another scene's.
    if (context) context->MakeCurrent();
    target.reset();
    sceneRenderer.reset();
    textureCache.reset();
    context.reset();
}

bool OffscreenScene::Start(std::string& error) {
    context = gl::OffscreenContext::Create(error);
    if (!context) return false;
    textureCache = std::make_unique<gl::TextureCache>();
    sceneRenderer = std::make_unique<SceneRenderer>(*textureCache);
    target = std::make_unique<gl::Framebuffer>();
    return sceneRenderer->Init(error);
}

RenderedImage OffscreenScene::Draw(glm::ivec2 sizePx, const std::function<void(gl::RenderStats&)>& draw) {
    context->MakeCurrent();
    target->Ensure(sizePx);
    target->Bind();
    RenderedImage image;
    image.sizePx = target->Size();
    draw(image.stats);
    image.rgba = target->ReadPixels();
    return image;
}

RenderedImage OffscreenScene::Render(World& world, int qualityLevel) {
    const glm::ivec2 size(world.screen().widthPx, world.screen().heightPx);
    return Draw(size, [&](gl::RenderStats& stats) { sceneRenderer->Render(world, size, qualityLevel, stats); });
}

int DominantChannel(const glm::vec3& colour) {
    if (colour.r >= colour.g && colour.r >= colour.b) return 0;
    return colour.g >= colour.b ? 1 : 2;
}

}  // namespace sky::test
