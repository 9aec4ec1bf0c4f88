// The interface renderer's own state, shared by its units: the draw list
// (ui_batcher.cpp), images (ui_images.cpp), text (ui_text.cpp) and the walk
// of the widget trees (ui_renderer.cpp). Only those include this.
#pragma once

#include <algorithm>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sdl/ui_renderer.h"
#include "platform/ui.h"

namespace sky::ui_detail {

// Position (3), texture coordinate (2), colour (4).
constexpr int kFloatsPerVertex = 9;

struct ClipRect {
    bool on = false;
    glm::ivec4 rect{0};  // x, y, width, height in pixels
    bool operator==(const ClipRect& other) const { return on == other.on && (!on || rect == other.rect); }
    bool operator!=(const ClipRect& other) const { return !(*this == other); }
};

struct Batch {
    GLuint texture = 0;
    ClipRect clip;
    int firstVertex = 0;
    int vertexCount = 0;
};

}  // namespace sky::ui_detail

namespace sky {

struct UiRenderer::Impl {
    struct CachedText {
        std::string text;
        float fontSize = 0.0f;
        float fittedSize = 0.0f;  // what best fit made of fontSize
        bool bestFit = false;
        glm::vec2 box{0.0f};
        TextAlign align = TextAlign::Center;
        int bucketPx = 0;
        std::uint64_t generation = 0;
        long long lastUsedDraw = 0;
        TextLayout layout;
    };
    struct PendingTint {
        const Graphic* graphic;
        glm::vec4 tint;
    };
    struct WorldTree {
        Node* node;
        float depth;  // clip-space w: distance along the view
    };
    struct OrderedCanvas {
        Canvas* canvas;
        int treeIndex;
    };
    // A picture as the interface samples it: a region of an atlas page, or
    // its own texture (uvMin 0, uvMax 1). Texture coordinates: v = 0 on the
    // picture's top row.
    struct PictureEntry {
        std::vector<std::uint8_t> rgba;  // kept to place it again after the atlas is cleared
        glm::ivec2 sizePx{0};
        std::uint64_t atlasGeneration = 0;  // when it was placed; 0: never
        int page = -1;                      // -1: its own texture
        glm::vec2 uvMin{0.0f};
        glm::vec2 uvMax{1.0f};
    };
    struct PictureUv {
        GLuint texture = 0;
        glm::vec2 uvMin{0.0f};
        glm::vec2 uvMax{1.0f};
    };

    UiRenderer& owner;
    gl::Program program;
    GLuint vao = 0;
    GLuint vbo = 0;
    std::size_t capacityBytes = 0;

    std::vector<float> vertices;
    std::vector<ui_detail::Batch> batches;
    std::vector<ui_detail::ClipRect> clips;  // back() is the clip in force
    std::vector<PendingTint> tints;
    std::vector<OrderedCanvas> canvases;
    std::vector<WorldTree> worldTrees;
    std::vector<GLuint> atlasTextures;
    std::unordered_map<const Label*, CachedText> texts;
    std::unordered_map<std::string, PictureEntry> pictures;  // by content path
    // Picture texture coordinates (0..1, v = 0 at the top) map to these
    // while an image's quads are collected.
    glm::vec2 uvBase{0.0f};
    glm::vec2 uvSpan{1.0f};
    std::vector<std::string> inlineSprites;
    long long draws = 0;

    // The pass being drawn.
    bool worldPass = false;
    glm::mat4 viewProjection{1.0f};
    glm::ivec2 sizePx{1};
    double nowSec = 0.0;
    const TextInput* focusedInput = nullptr;  // the focused field whose subtree is being drawn

    explicit Impl(UiRenderer& renderer) : owner(renderer) {}
    ~Impl() {
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }

    // ------------------------------------------------------------ the draw list (ui_batcher.cpp)
    // Vertices in drawing order; a new draw call only where the texture or
    // the clip changes.

    // The shader and the vertex buffer; needs the GL context.
    bool InitBatcher(std::string& error);

    glm::vec2 MapUv(glm::vec2 uv) const { return uvBase + uv * uvSpan; }

    GLuint AtlasTexture(int page);

    bool IsAtlas(GLuint id) const {
        return std::find(atlasTextures.begin(), atlasTextures.end(), id) != atlasTextures.end();
    }

    // A texture with an opaque block for plain rectangles: the atlas page
    // already bound when there is one, so no draw call is split for them.
    GLuint PlainTexture();

    void Reserve(GLuint texture, int vertexCount) {
        if (batches.empty() || batches.back().texture != texture || batches.back().clip != clips.back()) {
            ui_detail::Batch batch;
            batch.texture = texture;
            batch.clip = clips.back();
            batch.firstVertex = static_cast<int>(vertices.size() / ui_detail::kFloatsPerVertex);
            batches.push_back(batch);
        }
        batches.back().vertexCount += vertexCount;
    }

    void Vertex(const glm::vec3& p, glm::vec2 uv, const glm::vec4& c) {
        const float v[ui_detail::kFloatsPerVertex] = {p.x, p.y, p.z, uv.x, uv.y, c.r, c.g, c.b, c.a};
        vertices.insert(vertices.end(), v, v + ui_detail::kFloatsPerVertex);
    }

    void Triangle(GLuint texture, const glm::vec3 (&p)[3], const glm::vec2 (&uv)[3], const glm::vec4& color) {
        Reserve(texture, 3);
        for (int i = 0; i < 3; ++i) Vertex(p[i], uv[i], color);
    }

    // Corners bottom left, top left, top right, bottom right.
    void Quad(GLuint texture, const glm::vec3 (&p)[4], const glm::vec2 (&uv)[4], const glm::vec4& color) {
        Reserve(texture, 6);
        static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int i : kOrder) Vertex(p[i], uv[i], color);
    }

    // An axis-aligned rectangle of the node's space [a, b] with texture
    // coordinates uvA at a and uvB at b (a plain rectangle when `plain`).
    void LocalRect(const glm::mat4& m, GLuint texture, bool plain, glm::vec2 a, glm::vec2 b, glm::vec2 uvA,
                   glm::vec2 uvB, const glm::vec4& color);

    // The pixel position of a point of the node's space.
    bool ToPixels(const glm::mat4& m, glm::vec2 local, glm::vec2& out) const;

    // The clip of a mask: its rectangle's pixel bounding box within the clip
    // in force. False when nothing of it is left (nothing under it shows).
    bool MaskClip(const glm::mat4& m, glm::vec2 min, glm::vec2 size, ui_detail::ClipRect& out) const;

    void BeginPass(bool world, glm::ivec2 size, const glm::mat4& vp, double now);

    void Flush(const glm::mat4& projection, gl::RenderStats& stats);

    // ------------------------------------------------------------ images (ui_images.cpp)

    PictureUv PictureFor(const std::string& path);

    void DrawImage(const Image& image, const glm::mat4& m, glm::vec2 min, glm::vec2 size, const glm::vec4& color);

    void DrawImageQuads(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min,
                        glm::vec2 size, const glm::vec4& color);

    void DrawSliced(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min, glm::vec2 size,
                    glm::vec2 pictureSize, const glm::vec4& color);

    void DrawFilled(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min, glm::vec2 size,
                    const glm::vec4& color);

    // ------------------------------------------------------------ text (ui_text.cpp)

    float PixelsPerUnit(const glm::mat4& m, glm::vec2 at) const;

    const TextLayout& LayoutFor(const Label& label, glm::vec2 box, float ppu);

    void DrawLabel(const Label& label, const glm::mat4& m, glm::vec2 min, glm::vec2 size, const glm::vec4& tint,
                   float alpha);

    void DrawCaret(const Label& label, const TextLayout& layout, const glm::mat4& m, glm::vec2 min, float ppu,
                   const glm::vec4& color, glm::vec2 white);

    // ------------------------------------------------------------ trees (ui_renderer.cpp)

    glm::vec4 TintOf(const Graphic* graphic) const {
        for (auto it = tints.rbegin(); it != tints.rend(); ++it)
            if (it->graphic == graphic) return it->tint;
        return glm::vec4(1.0f);
    }

    void Walk(const Node& node, const glm::mat4& parentMatrix, glm::vec2 parentSize, float alpha);

    void WalkTree(const Node& top);

    void FindCanvases(const Node& node);

    void FindWorldTrees(Node& node);
};

}  // namespace sky
