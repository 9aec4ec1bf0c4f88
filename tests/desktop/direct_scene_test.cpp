// A 3D view at the frame's own resolution without multisampling is drawn
// straight into the frame's framebuffer: the frame looks exactly as through
// the view's own target and its copy, one draw call fewer; a framebuffer
// without a depth buffer still gets the view through its own target, so
// nearer aircraft still hide what is behind them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/desktop/offscreen_fixture.h"

namespace sky::test {
namespace {

constexpr glm::ivec2 kFrameSize{320, 180};

class DirectScene : public OffscreenBattleFixture {
protected:
    void SetUp() override {
        options.seed = 3;
        StartOffscreen(kFrameSize);
        if (IsSkipped()) return;
        StartBattle();
        Advance(4.0);
        context->MakeCurrent();
        renderer = std::make_unique<Renderer>();
        std::string error;
        ASSERT_TRUE(renderer->Init(error)) << error;
        renderer->SetLanguage("en");
        // Pictures and glyphs reach their textures in the first frame.
        renderer->RenderToPixels(world(), kFrameSize);
    }

    struct Drawn {
        std::vector<std::uint8_t> pixels;
        int drawCalls = 0;
    };
    Drawn Draw(bool direct) {
        renderer->OverrideScene(1.0f, 0, direct);
        Drawn drawn;
        drawn.pixels = renderer->RenderToPixels(world(), kFrameSize);
        drawn.drawCalls = renderer->Stats().drawCalls;
        return drawn;
    }
};

TEST_F(DirectScene, TheViewDrawnStraightIntoTheFrameLooksAsThroughItsOwnTarget) {
    const Drawn throughTarget = Draw(false);
    const Drawn straight = Draw(true);
    ASSERT_EQ(straight.pixels.size(), std::size_t(kFrameSize.x) * kFrameSize.y * 4);
    EXPECT_TRUE(straight.pixels == throughTarget.pixels);
    EXPECT_EQ(straight.drawCalls, throughTarget.drawCalls - 1) << "no copy of the view onto the frame";
}

TEST_F(DirectScene, AFramebufferWithoutDepthGetsTheViewThroughItsOwnTarget) {
    const Drawn throughTarget = Draw(false);

    // A colour-only framebuffer, as a window given no depth buffer has.
    GLuint fbo = 0;
    GLuint color = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameSize.x, kFrameSize.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    renderer->OverrideScene(1.0f, 0, true);
    renderer->Render(world(), kFrameSize);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    const std::vector<std::uint8_t> pixels = gl::ReadBoundPixels(kFrameSize);
    const int drawCalls = renderer->Stats().drawCalls;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);

    EXPECT_TRUE(pixels == throughTarget.pixels);
    EXPECT_EQ(drawCalls, throughTarget.drawCalls);
}

}  // namespace
}  // namespace sky::test
