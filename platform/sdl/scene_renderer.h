// The 3D part of a frame: whatever the scene holds, seen through the
// world's rendering camera, drawn into the framebuffer bound at the call.
//
// Provides:
//   SceneRenderer: Init once a GL context is current (shaders, the primitive
//     meshes, the generated textures, render.json); Render(world, size,
//     quality, stats) clears the bound target of `sizePx` and draws, in order:
//       1. opaque MeshRenderers (visible, on active nodes, colour alpha 1):
//          lit by the sky's sun and RenderSettings' ambient light, colour x
//          main texture at its offset, fogged towards the sky's fog colour
//          with distance; batched by mesh and texture into instanced draws;
//       2. the sky of RenderSettings' sky material (render.json's default
//          when empty or unknown), a gradient with a sun disc and high
//          streaks, turned by RenderSettings' sky rotation about the vertical
//          axis (the sun and its light turn with it); it fills only what the
//          meshes left empty;
//       3. clouds: MeshRenderers whose material name starts with "clouds/",
//          as camera-facing puffs of the node's scale (x wide, y high) with
//          that cloud material's texture and colour, back to front;
//       4. transparent MeshRenderers (colour alpha below 1), back to front;
//       5. particles of every playing ParticleEffect (smoke blended, then
//          flashes, sparks and fire added);
//       6. trails of every TrailEffect with two points or more, as tapered,
//          fading ribbons facing the camera, all in one draw.
//     Every draw adds one draw call and its triangles to `stats` (an instanced
//     draw counts once, with its triangles times its instances), and the
//     particle and cloud billboards drawn; the caller resets `stats` per frame.
//   MainCamera(world): the first Camera in scene order that is enabled on an
//     active node (the scene's "MainCamera"); without one Render draws only
//     the clear colour.
//   ResolutionScale(level), Samples(level): what each quality level asks of
//     the caller, who owns the target: 0 renders at 60 % of the window's
//     resolution without multisampling, 1 at 75 % without, 2 at full
//     resolution with 4 samples. Level 0 also draws every second cloud and
//     half the particles here. (Multisampling is cheap on a graphics card
//     but costs a CPU renderer several times the frame, so only the top
//     level asks for it.)
//
// The renderer only reads the scene: it draws from the nodes' poses and the
// effects' play times and keeps nothing of the game's, so a game runs the
// same with or without it (particles come from a seed of their own, never
// from the world's random numbers). Frames allocate nothing once the scratch
// lists have grown to the scene's size.
//
// Leaves depth testing, blending and face culling off and no program bound.
//
// Threading: the thread of the current GL context (the main loop). Units:
// pixels for sizes, world units in the scene.
#pragma once

#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/render_content.h"
#include "platform/world.h"

namespace sky {

class Camera;

// The share of the window's resolution the 3D view is rendered at (0.6,
// 0.85, 1.0 for levels 0, 1, 2; a level outside is brought to the nearest).
float ResolutionScale(int qualityLevel);
// Multisampling of the 3D view's target (0, 2, 4).
int Samples(int qualityLevel);

class SceneRenderer {
public:
    // `textures` is shared with the rest of the frame and outlives this.
    explicit SceneRenderer(gl::TextureCache& textures);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current GL context. False with a message (a shader that does
    // not build, render.json missing or malformed: "render.json: <field>: ...").
    bool Init(std::string& error);

    void Render(World& world, glm::ivec2 sizePx, int qualityLevel, gl::RenderStats& stats);

    // The view-projection of the last frame (world-space widgets line up with it).
    const glm::mat4& ViewProjection() const { return viewProjection; }
    static Camera* MainCamera(World& world);
    const RenderContent& Content() const { return content; }

private:
    struct Impl;
    RenderContent content;  // before impl, which refers to it
    std::unique_ptr<Impl> impl;
    glm::mat4 viewProjection{1.0f};
};

}  // namespace sky
