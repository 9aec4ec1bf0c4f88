// The interface renderer: draws the widget trees of the scene, the screen
// canvases over the frame and the world-space widgets in the 3D view.
//
// Provides: UiRenderer.
//   RenderScreen draws every screen Canvas: top-level canvases by
//     sortingOrder (stable, so equal orders keep tree order), each tree in
//     tree order, later on top - the order hit-testing uses (ui_input.h), so
//     what is drawn in front is what takes the pointer. Inactive nodes and
//     disabled graphics are skipped. It draws over what the bound
//     framebuffer holds, in a pixel-space projection of sizePx.
//   RenderWorldSpace draws the widget trees that have no Canvas above them
//     (the HP lines over enemies): rectangles in world units, placed by the
//     nodes' world transforms, seen through `viewProjection`. They are drawn
//     on top of the 3D view, farthest tree first, without a depth test: a
//     gunner needs the line of a target that is behind a cloud or behind his
//     own aircraft more than he needs it hidden, and the 3D view may be drawn
//     at a lower resolution than the window, whose depth the interface then
//     does not have.
//   What is drawn: Images (a plain rectangle, or the sprite's texture;
//     simple with preserveAspect, nine-slice, filled horizontally,
//     vertically or radially), Labels (rich text with colour, size, bold,
//     italic and inline sprite tags, wrapped and aligned in the rectangle),
//     the caret of a focused TextInput (blinking on unscaled time, so a
//     paused game shows it), all tinted by the Selectable state tint when the
//     graphic is a control's target and faded by the CanvasGroups above.
//     RectMasks clip what lies under them to their rectangle's bounding box
//     (nested masks intersect).
//   Draw calls: quads go into one streamed vertex buffer in drawing order; a
//     new draw call starts only where the texture or the clip changes.
//     Pictures up to 512 px a side are placed in the glyph atlas' pages (read
//     once from their PNG, placed again when the atlas is cleared), and plain
//     rectangles are drawn from the atlas' opaque block, so panels, icons and
//     their text share draw calls: the dressed main menu is one call. Larger
//     pictures, and any the full atlas has no room for, draw from their own
//     texture (the texture cache's). Every draw call is counted in the stats
//     passed in.
//   Inline sprites: "<sprite=N>" draws picture N of SetInlineSprites (a
//     content path or texture name for the texture cache); an index with no
//     picture keeps its room and draws nothing.
//
// The renderer only reads the scene. Laid-out text is kept per label and
// rebuilt only when its text, size, rectangle, alignment or raster size
// change; buffers are reused, so a steady frame allocates nothing.
//
// Units: pixels for sizePx (origin bottom left); canvas units and world
// units as the widgets have them.
// Threading: the thread of the current GL context (the main loop); Init
// needs that context.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/font_library.h"
#include "platform/sdl/gl_base.h"
#include "platform/world.h"

namespace sky {

class Label;

class UiRenderer {
public:
    explicit UiRenderer(gl::TextureCache& textures, FontOptions fontOptions = {});
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Fonts and the shader. False with a message (a missing font names what
    // was looked for).
    bool Init(std::string& error);

    void RenderScreen(World& world, glm::ivec2 sizePx, gl::RenderStats& stats);
    void RenderWorldSpace(World& world, const glm::mat4& viewProjection, glm::ivec2 sizePx, gl::RenderStats& stats);

    void SetInlineSprites(std::vector<std::string> texturePaths);
    FontLibrary& fonts() { return fontLibrary; }

    // The layout `label` was last drawn with; null before it was drawn.
    const TextLayout* LastLayout(const Label& label) const;

private:
    struct Impl;
    gl::TextureCache& textureCache;
    FontLibrary fontLibrary;
    std::unique_ptr<Impl> impl;
};

}  // namespace sky
