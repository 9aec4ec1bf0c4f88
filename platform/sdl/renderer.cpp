#include "platform/sdl/renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine_settings.h"

namespace sky {
namespace {

float ResolutionScaleOf(int level) {
    static constexpr float kScale[] = {0.6f, 0.85f, 1.0f};
    return kScale[std::clamp(level, 0, QualitySettings::kLevelCount - 1)];
}

int SamplesOf(int level) {
    static constexpr int kSamples[] = {0, 2, 4};
    return kSamples[std::clamp(level, 0, QualitySettings::kLevelCount - 1)];
}

const char* kBlitVertex = R"(
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() {
    vUv = aPosition * 0.5 + 0.5;
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

const char* kBlitFragment = R"(
in vec2 vUv;
uniform sampler2D uImage;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uImage, vUv).rgb, 1.0); }
)";

}  // namespace

// The 3D and interface renderers join here.
struct Renderer::Parts {};

Renderer::Renderer() : textureCache(std::make_unique<gl::TextureCache>()), parts(std::make_unique<Parts>()) {}

Renderer::~Renderer() = default;

bool Renderer::Init(std::string& error) {
    if (!blit.Build(kBlitVertex, kBlitFragment, error)) {
        error = "the frame's blit program: " + error;
        return false;
    }
    blitQuad.Init({2});
    ready = true;
    return true;
}

void Renderer::DrawScene(World& world, glm::ivec2 sizePx, GLuint frameFramebuffer) {
    const int level = world.settings().qualityLevel;
    const float scale = ResolutionScaleOf(level);
    const glm::ivec2 sceneSize = glm::max(glm::ivec2(glm::round(glm::vec2(sizePx) * scale)), glm::ivec2(1));
    sceneTarget.Ensure(sceneSize, SamplesOf(level));
    sceneTarget.Bind();
    glViewport(0, 0, sceneSize.x, sceneSize.y);
    glClearColor(0.45f, 0.62f, 0.85f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sceneTarget.Resolve();

    // The 3D view, scaled up onto the frame.
    glBindFramebuffer(GL_FRAMEBUFFER, frameFramebuffer);
    glViewport(0, 0, sizePx.x, sizePx.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    blit.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneTarget.ColorTexture());
    blit.Set("uImage", 0);
    static constexpr float kQuad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    blitQuad.Draw(kQuad, 6);
    stats.Count(2);
}

void Renderer::Render(World& world, glm::ivec2 sizePx) {
    stats.Reset();
    if (!ready || sizePx.x <= 0 || sizePx.y <= 0) return;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    DrawScene(world, sizePx, static_cast<GLuint>(bound));
}

std::vector<std::uint8_t> Renderer::RenderToPixels(World& world, glm::ivec2 sizePx) {
    if (!ready || sizePx.x <= 0 || sizePx.y <= 0) return {};
    offscreenTarget.Ensure(sizePx, 0);
    offscreenTarget.Bind();
    Render(world, sizePx);
    return offscreenTarget.ReadPixels();
}

}  // namespace sky
