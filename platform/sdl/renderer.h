// The renderer: draws whatever the scene holds, the 3D world through its
// rendering camera and then the interface, into a window or an offscreen
// target. The game logic never sees it: it only reads the scene, so a game
// runs the same with or without one.
//
// Provides:
//   Renderer: Init once a GL context is current; Render(world, size) draws a
//     frame into the framebuffer bound at the call (the window's, or an
//     offscreen one); RenderToPixels draws into an offscreen target of its
//     own and reads it back (screenshots, render tests). Stats() counts the
//     last frame's draw calls and triangles.
//
// A frame: the 3D view at the quality level's resolution scale and
// multisampling into an offscreen target, scaled up onto the frame; then
// the world-space widgets (markers over enemies) and the screen canvases at
// the frame's full resolution. A 3D view at the frame's own resolution
// without multisampling needs no target of its own: it is drawn straight
// into the frame's framebuffer when that has a depth buffer, which saves a
// full-screen copy (the pixels are the same either way).
//
// Quality levels (QualitySettings): 0 renders the 3D view at 60 % of the
// frame's resolution without multisampling and with half the particles and
// clouds; 1 at 75 % without multisampling; 2 at full resolution with 4x.
//
// Threading: the thread of the current GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/resolution_governor.h"
#include "platform/world.h"

namespace sky {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current GL context. False with a message (shaders, fonts,
    // render content).
    bool Init(std::string& error);

    // Draws a frame of `world` into the framebuffer bound now, of `sizePx`.
    void Render(World& world, glm::ivec2 sizePx);
    // Draws a frame offscreen and returns it as RGBA rows, top row first;
    // the framebuffer bound before is bound again.
    std::vector<std::uint8_t> RenderToPixels(World& world, glm::ivec2 sizePx);

    // Adaptive resolution (see ResolutionGovernor): with a budget, the 3D
    // view's scale (and at the lowest rungs its particles and clouds) follow
    // the frame times reported; 0 (the default) keeps each quality level's
    // own scale and effects, as screenshots and tests want.
    void SetFrameBudget(double frameSec) { governor.SetBudget(frameSec); }
    // The 3D view at `scale` of the frame with `samples` (0: none), whatever
    // the quality level; a scale of 0 (the default) keeps the level's own.
    // The adaptive resolution still scales it down when frames run over.
    // `direct` false keeps the offscreen target even where the view could
    // be drawn straight into the frame (benchmarks compare the two).
    void OverrideScene(float scale, int samples, bool direct = true);
    // The measured time of the last whole frame (render, swap, game step).
    void ReportFrameTime(double frameSec);
    // The 3D view's scale in the last frame.
    float SceneScale() const { return sceneScale; }
    // Whether the governor has shed the particles and clouds to the lowest level's.
    bool ShedsEffects() const { return governor.ShedsEffects(); }

    // The interface language's code ("en", "ja", ...): text is drawn in its
    // script's forms.
    void SetLanguage(std::string_view code);

    const gl::RenderStats& Stats() const { return stats; }
    gl::TextureCache& textures() { return *textureCache; }

private:
    struct Parts;
    void DrawScene(World& world, glm::ivec2 sizePx, GLuint frameFramebuffer);
    std::unique_ptr<gl::TextureCache> textureCache;
    std::unique_ptr<Parts> parts;
    gl::RenderStats stats;
    ResolutionGovernor governor;
    float levelScale = 1.0f;
    float sceneScale = 1.0f;
    float overrideScale = 0.0f;  // 0: the quality level's
    int overrideSamples = 0;
    bool directAllowed = true;
    gl::Framebuffer sceneTarget;
    gl::Framebuffer offscreenTarget;
    bool ready = false;
};

}  // namespace sky
