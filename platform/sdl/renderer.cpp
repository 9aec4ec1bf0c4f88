#include "platform/sdl/renderer.h"

#include <algorithm>

#include "platform/engine_settings.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/ui_renderer.h"

namespace sky {

// The 3D and interface renderers, sharing the texture cache.
struct Renderer::Parts {
    explicit Parts(gl::TextureCache& textures) : scene(textures), ui(textures) {}
    SceneRenderer scene;
    UiRenderer ui;
    gl::TextureCopy copy;
};

Renderer::Renderer()
    : textureCache(std::make_unique<gl::TextureCache>()), parts(std::make_unique<Parts>(*textureCache)) {}

Renderer::~Renderer() = default;

bool Renderer::Init(std::string& error) {
    if (!parts->scene.Init(error) || !parts->ui.Init(error) || !parts->copy.Init(error)) return false;
    parts->ui.SetInlineSprites(parts->scene.Content().inlineSprites);
    ready = true;
    return true;
}

namespace {

// The 3D view tests depth, so it can only be drawn straight into a
// framebuffer that has a depth buffer (a window may have been given none).
bool HasDepth(GLuint framebuffer) {
    // A context without a surface has no default framebuffer to ask.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, framebuffer == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return false;
    GLint bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, framebuffer == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    return bits > 0;
}

}  // namespace

void Renderer::OverrideScene(float scale, int samples, bool direct) {
    overrideScale = scale > 0.0f ? std::min(scale, 1.0f) : 0.0f;
    overrideSamples = std::clamp(samples, 0, 4);
    directAllowed = direct;
}

void Renderer::DrawScene(World& world, glm::ivec2 sizePx, GLuint frameFramebuffer) {
    const int level = world.settings().qualityLevel;
    levelScale = overrideScale > 0.0f ? overrideScale : ResolutionScale(level);
    const int samples = overrideScale > 0.0f ? overrideSamples : Samples(level);
    const float scale = sceneScale = governor.Scale(levelScale);
    const glm::ivec2 sceneSize = glm::max(glm::ivec2(glm::round(glm::vec2(sizePx) * scale)), glm::ivec2(1));
    glBindFramebuffer(GL_FRAMEBUFFER, frameFramebuffer);
    // At its lowest rungs the governor sheds particles and clouds as the
    // lowest level draws them (the level is all the scene renderer thins
    // its effects by).
    const int sceneLevel = governor.ShedsEffects() ? 0 : level;
    if (directAllowed && sceneSize == sizePx && samples == 0 && HasDepth(frameFramebuffer)) {
        glViewport(0, 0, sizePx.x, sizePx.y);
        parts->scene.Render(world, sizePx, sceneLevel, stats);
    } else {
        sceneTarget.Ensure(sceneSize, samples);
        sceneTarget.Bind();
        glViewport(0, 0, sceneSize.x, sceneSize.y);
        parts->scene.Render(world, sceneSize, sceneLevel, stats);
        // The 3D view, scaled up onto the frame.
        sceneTarget.StretchTo(parts->copy, frameFramebuffer, sizePx);
        stats.Count(1);
    }

    // The markers over enemies and the interface, at the frame's full
    // resolution: text stays sharp whatever the 3D view's scale.
    parts->ui.RenderWorldSpace(world, parts->scene.ViewProjection(), sizePx, stats);
    parts->ui.RenderScreen(world, sizePx, stats);
}

void Renderer::ReportFrameTime(double frameSec) { governor.ReportFrame(frameSec, levelScale); }

void Renderer::SetLanguage(std::string_view code) {
    // The Han characters Chinese and Japanese share are drawn in the forms
    // of the language being read.
    parts->ui.fonts().SetHanPreference(code == "ja" ? HanPreference::Japanese : HanPreference::Chinese);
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
    // The caller's framebuffer (the window's) is bound again afterwards, so a
    // screenshot between frames does not turn the window's drawing aside.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    offscreenTarget.Ensure(sizePx, 0);
    offscreenTarget.Bind();
    Render(world, sizePx);
    std::vector<std::uint8_t> pixels = offscreenTarget.ReadPixels();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return pixels;
}

}  // namespace sky
