// A screenshot between frames leaves the window's drawing where it was: the
// renderer's offscreen read-back binds the caller's framebuffer again, so
// the next frame is drawn into the window, not into the screenshot's target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/renderer.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

class RendererFramebuffer : public GameFixture {
protected:
    void SetUp() override {
        options.screenWidthPx = 320;
        options.screenHeightPx = 180;
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);  // see the reference pictures' test
        std::string error;
        context = gl::OffscreenContext::Create(error);
        if (!context) GTEST_SKIP() << "no offscreen rendering here: " << error;
    }
    void TearDown() override {
        if (context) context->MakeCurrent();
        window.reset();
        renderer.reset();
        context.reset();
    }

    std::unique_ptr<gl::OffscreenContext> context;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<gl::Framebuffer> window;  // stands for the window's framebuffer
};

TEST_F(RendererFramebuffer, AScreenshotBindsTheFramebufferDrawnIntoBefore) {
    Boot();
    context->MakeCurrent();
    renderer = std::make_unique<Renderer>();
    std::string error;
    ASSERT_TRUE(renderer->Init(error)) << error;
    const glm::ivec2 size(320, 180);
    window = std::make_unique<gl::Framebuffer>();
    window->Ensure(size, 0);
    window->Bind();
    GLint windowFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &windowFbo);

    renderer->Render(world(), size);
    ASSERT_FALSE(renderer->RenderToPixels(world(), size).empty());
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, windowFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, windowFbo);
}

}  // namespace
}  // namespace sky::test
