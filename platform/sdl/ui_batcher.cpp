/*
 * Collects interface quads on the CPU and draws them in as few calls as texture and clip changes
 * allow. InitBatcher builds the program and the vertex layout. Each pass then starts with
 * BeginPass, which empties the shared lists and sets the base clip, gathers rectangles through
 * helpers such as LocalRect and MaskClip, and ends with Flush, which uploads all vertices at once
 * and draws the batches in order. Nothing reaches the screen before Flush, and the order of
 * collecting decides what lies on top.
 */
#include "platform/sdl/ui_renderer_impl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sky {

using namespace ui_detail;

namespace {

const char* const kVertexSource = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProjection * vec4(aPosition, 1.0);
}
)";

// Text and plain rectangles share this one shader: a plain rectangle samples an opaque white spot,
// so the product is just its colour.
const char* const kFragmentSource = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

// Laid-out text of a label that was not drawn for this many draws is let go.
constexpr long long kLayoutKeepDraws = 600;
// Draws are counted per pass, not per frame. A label last drawn at 100 becomes stale at 701 and
// goes at the next multiple of 256, which is 768.
constexpr long long kLayoutSweepEvery = 256;

}  // namespace

bool UiRenderer::Impl::InitBatcher(std::string& error) {
    if (!program.Build(kVertexSource, kFragmentSource, error)) {
        error = "interface shader: " + error;
        return false;
    }
    // Guarded so that a repeated call rebuilds the program but keeps the existing buffers.
    if (!vao) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        // Must be bound before the attribute pointers below, because each pointer records the
        // buffer bound at that moment.
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // A vertex is position (3 floats), texture coordinates (2) and colour (4), nine in all,
        // which kFloatsPerVertex has to match. The offsets 3 and 5 below follow from that order,
        // and the code filling vertices must keep it.
        const GLsizei stride = kFloatsPerVertex * static_cast<GLsizei>(sizeof(float));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
        glBindVertexArray(0);
    }
    return true;
}

GLuint UiRenderer::Impl::AtlasTexture(int page) {
    const GLuint id = owner.fontLibrary.atlas().PageTexture(page);
    // A page's id is listed only once, however often the page is asked for.
    if (std::find(atlasTextures.begin(), atlasTextures.end(), id) == atlasTextures.end()) atlasTextures.push_back(id);
    return id;
}

// A texture with an opaque block for plain rectangles: the atlas page
// already bound when there is one, so no draw call is split for them.
GLuint UiRenderer::Impl::PlainTexture() {
    if (!batches.empty() && IsAtlas(batches.back().texture)) return batches.back().texture;
    return AtlasTexture(0);
}

// An axis-aligned rectangle of the node's space [a, b] with texture
// coordinates uvA at a and uvB at b (a plain rectangle when `plain`).
void UiRenderer::Impl::LocalRect(const glm::mat4& m, GLuint texture, bool plain, glm::vec2 a, glm::vec2 b,
                                 glm::vec2 uvA, glm::vec2 uvB, const glm::vec4& color) {
    // Empty and inverted rectangles add no vertices.
    if (b.x <= a.x || b.y <= a.y) return;
    // Corners run around the rectangle from a through (a.x, b.y) to b and (b.x, a.y). Both uv
    // arrays below follow the same order, or the image would be twisted.
    const glm::vec3 p[4] = {
        glm::vec3(m * glm::vec4(a.x, a.y, 0.0f, 1.0f)), glm::vec3(m * glm::vec4(a.x, b.y, 0.0f, 1.0f)),
        glm::vec3(m * glm::vec4(b.x, b.y, 0.0f, 1.0f)), glm::vec3(m * glm::vec4(b.x, a.y, 0.0f, 1.0f))};
    if (plain) {
        // All four corners share one point, so the whole rectangle samples the same spot. WhiteUv
        // takes no page, so that spot has to be opaque on whichever page PlainTexture chose.
        const glm::vec2 w = owner.fontLibrary.atlas().WhiteUv();
        const glm::vec2 uv[4] = {w, w, w, w};
        Quad(texture, p, uv, color);
    } else {
        const glm::vec2 uv[4] = {MapUv(uvA), MapUv({uvA.x, uvB.y}), MapUv(uvB), MapUv({uvB.x, uvA.y})};
        Quad(texture, p, uv, color);
    }
}

// The pixel position of a point of the node's space.
bool UiRenderer::Impl::ToPixels(const glm::mat4& m, glm::vec2 local, glm::vec2& out) const {
    const glm::vec4 world = m * glm::vec4(local, 0.0f, 1.0f);
    // Outside the world pass the node matrices already yield pixels, so no projection is applied.
    if (!worldPass) {
        out = glm::vec2(world);
        return true;
    }
    const glm::vec4 clip = viewProjection * world;
    // At or behind the eye the divide by w would blow up or mirror the point, so there is no
    // usable pixel position.
    if (clip.w <= 1e-5f) return false;
    // Maps -1 to 1 onto the target: x = 0.5 on 800 pixels gives 0.75 * 800 = 600.
    out = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(sizePx);
    return true;
}

// The clip of a mask: its rectangle's pixel bounding box within the clip
// in force. False when nothing of it is left (nothing under it shows).
bool UiRenderer::Impl::MaskClip(const glm::mat4& m, glm::vec2 min, glm::vec2 size, ClipRect& out) const {
    // Starts inverted, so the first corner sets both bounds. All four corners are needed because a
    // rotated or projected rectangle may have its extremes at any of them.
    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    const glm::vec2 corners[4] = {min, {min.x, min.y + size.y}, min + size, {min.x + size.x, min.y}};
    for (const glm::vec2& corner : corners) {
        glm::vec2 px;
        if (!ToPixels(m, corner, px)) {
            // Part of a world-space mask is behind the eye: clip nothing more.
            out = clips.back();
            return true;
        }
        lo = glm::min(lo, px);
        hi = glm::max(hi, px);
    }
    // Rounds outwards so partly covered edge pixels stay visible: 10.4 to 20.2 becomes 10 to 21.
    glm::ivec2 a(static_cast<int>(std::floor(lo.x)), static_cast<int>(std::floor(lo.y)));
    glm::ivec2 b(static_cast<int>(std::ceil(hi.x)), static_cast<int>(std::ceil(hi.y)));
    const ClipRect& current = clips.back();
    glm::ivec2 limitA(0);
    glm::ivec2 limitB = sizePx;
    if (current.on) {
        limitA = glm::ivec2(current.rect.x, current.rect.y);
        limitB = limitA + glm::ivec2(current.rect.z, current.rect.w);
    }
    // Nested masks can only shrink the clip. Within a current clip from 100 to 300, a mask from
    // 250 to 400 leaves 250 to 300, stored as start 250 and size 50.
    a = glm::max(a, limitA);
    b = glm::min(b, limitB);
    if (b.x <= a.x || b.y <= a.y) return false;
    out.on = true;
    out.rect = glm::ivec4(a, b - a);
    return true;
}

void UiRenderer::Impl::BeginPass(bool world, glm::ivec2 size, const glm::mat4& vp, double now) {
    worldPass = world;
    // At least one pixel each way, so a window of size zero still gives a valid viewport.
    sizePx = glm::max(size, glm::ivec2(1));
    viewProjection = vp;
    nowSec = now;
    vertices.clear();
    batches.clear();
    clips.clear();
    // The base clip covers the whole target. MaskClip reads clips.back() unchecked, so this entry
    // has to stay for the whole pass.
    clips.push_back(ClipRect{});
    tints.clear();
    focusedInput = nullptr;
    ++draws;
    if (draws % kLayoutSweepEvery == 0) {
        for (auto it = texts.begin(); it != texts.end();) {
            if (draws - it->second.lastUsedDraw > kLayoutKeepDraws) it = texts.erase(it);
            else ++it;
        }
    }
}

void UiRenderer::Impl::Flush(const glm::mat4& projection, gl::RenderStats& stats) {
    if (batches.empty()) return;
    // Glyphs added while collecting reach their textures now.
    GlyphAtlas& atlas = owner.fontLibrary.atlas();
    for (int page = 0; page < atlas.PageCount(); ++page) atlas.PageTexture(page);

    // These three switches are put back at the end. The viewport, blend function, bound program
    // and textures are not, and depth writes always end up on, so later drawing must set what it
    // needs.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    glViewport(0, 0, sizePx.x, sizePx.y);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage builds up in the target: 0.5 over 0.5 gives 0.5 +
    // 0.5 * 0.5 = 0.75, where the colour factors would give only 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program.Use();
    program.Set("uProjection", projection);
    program.Set("uTexture", 0);
    glActiveTexture(GL_TEXTURE0);

    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t bytes = vertices.size() * sizeof(float);
    if (bytes > capacityBytes) {
        // Growing at least twofold keeps reallocations rare as the interface grows: from 1000
        // bytes, a need of 1200 gives 2000 and a need of 5000 gives 5000.
        capacityBytes = std::max(bytes, capacityBytes * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacityBytes), nullptr, GL_STREAM_DRAW);
    } else {
        // Orphan the old storage so the driver need not wait for last
        // frame's draws to finish reading it.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacityBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());

    // Tracks the scissor state in force. A default ClipRect has to mean no clipping, since it must
    // match the scissor test being switched off here.
    ClipRect applied;
    glDisable(GL_SCISSOR_TEST);
    // Depth testing is off, so later batches cover earlier ones and the list must not be sorted by
    // texture.
    for (const Batch& batch : batches) {
        if (batch.vertexCount <= 0) continue;
        if (batch.clip != applied) {
            if (batch.clip.on) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(batch.clip.rect.x, batch.clip.rect.y, batch.clip.rect.z, batch.clip.rect.w);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            applied = batch.clip;
        }
        glBindTexture(GL_TEXTURE_2D, batch.texture);
        glDrawArrays(GL_TRIANGLES, batch.firstVertex, batch.vertexCount);
        stats.Count(batch.vertexCount / 3);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    // Depth testing and culling were turned off above and blending on, so each is changed back
    // only if it was the other way at the start.
    if (depthTest) glEnable(GL_DEPTH_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    if (!blend) glDisable(GL_BLEND);
}

}  // namespace sky
