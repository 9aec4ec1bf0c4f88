// The renderer: draws whatever the scene holds, the 3D world through its
// main camera and then the interface, into a window or an offscreen target.
//
// Provides:
//   Renderer: Init once a GL context is current; Render(world, size) draws
//     a frame into the framebuffer bound at the call (the window's, or an
//     offscreen one); RenderToPixels draws into an offscreen target and reads
//     it back (screenshots, render tests). Stats() counts the last frame's
//     draw calls and triangles.
//   SceneRenderer: the 3D part, used by Renderer. It draws
//     - every visible MeshRenderer on an active node, as seen by the world's
//       rendering camera (the first active Camera, normally "MainCamera"),
//       lit by the sky's sun and RenderSettings' ambient light, with its
//       material's colour, main texture and texture offset; opaque meshes
//       first, batched by mesh and texture; transparent ones (alpha below 1)
//       back to front;
//     - the sky of RenderSettings' sky material, turned by its rotation;
//     - clouds: MeshRenderers whose material name is a cloud material of
//       the render content, as camera-facing sprites with that material;
//     - particle effects (ParticleEffect) as billboards, generated from the
//       effect's definition and its play time, so drawing them changes
//       nothing in the game;
//     - trails (TrailEffect) as ribbons through their points.
//   RenderContent: meshes, sky, cloud and effect definitions the renderer
//     reads from content/render.json (checked like all content).
//
// Primitive meshes by name, unit sized and centred: "box" (1 x 1 x 1),
// "cylinder" (diameter 1 across X and Y, length 1 along Z), "cylinderY"
// (length along Y), "sphere" (diameter 1), "disc" (diameter 1 in the XY
// plane, facing Z), "diamond" (an octahedron of diameter 1), "quad" (1 x 1 in
// the XY plane, two-sided), "plane" (1 x 1 in the XZ plane, facing up),
// "tracer" (a thin streak of length 1 along Z).
//
// Quality levels (QualitySettings): 0 renders the 3D view at 60 % of the
// window's resolution without multisampling and with half the particles and
// clouds; 1 at 85 % with 2x multisampling; 2 at full resolution with 4x. The
// interface is always drawn at the window's resolution.
//
// The renderer only reads the scene: the game logic never sees it, so a
// game runs the same with or without one.
//
// Threading: the thread of the current GL context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/sdl/gl_base.h"
#include "platform/world.h"

namespace sky {

class Camera;
class UiRenderer;

struct SkyDefinition {
    glm::vec3 zenith{0.25f, 0.45f, 0.85f};
    glm::vec3 horizon{0.75f, 0.85f, 0.95f};
    glm::vec3 ground{0.2f, 0.3f, 0.4f};
    glm::vec3 sunDirection{0.3f, 0.8f, 0.5f};  // towards the sun
    glm::vec3 sunColor{1.0f, 0.95f, 0.85f};
    glm::vec3 fog{0.7f, 0.8f, 0.9f};
};

struct CloudDefinition {
    std::string texture;  // a texture name of the cache
    glm::vec4 color{1.0f};
};

struct EffectDefinition {
    enum class Kind { Flash, Sparks, Smoke, Fire };
    Kind kind = Kind::Flash;
    glm::vec4 color{1.0f};
    float sizeUnits = 1.0f;
    int count = 8;
    float speedUnitsPerSec = 4.0f;
    float lifeSec = 0.3f;
};

struct RenderContent {
    std::map<std::string, SkyDefinition> skies;
    std::map<std::string, CloudDefinition> clouds;
    std::map<std::string, EffectDefinition> effects;

    // Reads content/render.json; false with the file and field at fault.
    bool Load(std::string& error);
};

class SceneRenderer;

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current GL context. False with a message (shaders, content).
    bool Init(std::string& error);

    // Draws a frame of `world` into the bound framebuffer of `sizePx`.
    void Render(World& world, glm::ivec2 sizePx);
    // Draws a frame offscreen and returns it as RGBA rows, top row first.
    std::vector<std::uint8_t> RenderToPixels(World& world, glm::ivec2 sizePx);

    const gl::RenderStats& Stats() const { return stats; }
    gl::TextureCache& textures() { return *textureCache; }
    SceneRenderer& scene() { return *sceneRenderer; }
    UiRenderer& ui() { return *uiRenderer; }
    const RenderContent& content() const { return renderContent; }

private:
    std::unique_ptr<gl::TextureCache> textureCache;
    std::unique_ptr<SceneRenderer> sceneRenderer;
    std::unique_ptr<UiRenderer> uiRenderer;
    RenderContent renderContent;
    gl::RenderStats stats;
    gl::Framebuffer sceneTarget;
    gl::Framebuffer offscreenTarget;
    gl::Program blit;
    gl::StreamBuffer blitQuad;
};

class SceneRenderer {
public:
    explicit SceneRenderer(gl::TextureCache& textures, const RenderContent& content);
    ~SceneRenderer();
    bool Init(std::string& error);

    // Draws the 3D view of `world` into the bound target of `sizePx`.
    void Render(World& world, glm::ivec2 sizePx, int qualityLevel, gl::RenderStats& stats);
    // The view-projection used for the last frame (world-space widgets).
    const glm::mat4& ViewProjection() const { return viewProjection; }
    // The world's rendering camera (null when it has none).
    static Camera* MainCamera(World& world);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    glm::mat4 viewProjection{1.0f};
};

}  // namespace sky
