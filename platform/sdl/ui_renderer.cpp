#include "platform/sdl/ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <unordered_map>

#include "platform/picture.h"
#include "platform/ui.h"

namespace sky {
namespace {

// Position (3), texture coordinate (2), colour (4).
constexpr int kFloatsPerVertex = 9;
// How far italic text leans: x shift per unit of height above the baseline.
constexpr float kItalicShear = 0.2f;
// The caret shows for the first half of each period.
constexpr double kCaretBlinkPeriodSec = 1.0;
constexpr float kCaretWidthEm = 0.06f;
constexpr float kCaretMinWidthPx = 2.0f;
// A glyph whose raster size is this close to the size it is drawn at is
// drawn one texel per pixel, unscaled.
constexpr float kExactRasterTolerance = 0.02f;
// Laid-out text of a label that was not drawn for this many draws is let go.
constexpr long long kLayoutKeepDraws = 600;
constexpr long long kLayoutSweepEvery = 256;
// Pictures up to this size on both sides are drawn from the atlas pages the
// glyphs use; larger ones (map tiles, aircraft views) keep their own texture.
constexpr int kMaxAtlasPicturePx = 512;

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

const char* const kFragmentSource = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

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

// The node's local transform, as Node::LocalToWorldMatrix builds it.
glm::mat4 LocalMatrix(const Node& node) {
    glm::mat4 m = glm::mat4_cast(node.localRotation);
    m[0] *= node.localScale.x;
    m[1] *= node.localScale.y;
    m[2] *= node.localScale.z;
    m[3] = glm::vec4(node.localPosition, 1.0f);
    return m;
}

glm::vec2 ParentSize(const Node& node) {
    const Node* parent = node.parent();
    const RectTransform* rect = parent ? parent->GetComponent<RectTransform>() : nullptr;
    return rect ? rect->Size() : glm::vec2(0.0f);
}

TextAlign AlignOf(Label::Align align) {
    switch (align) {
        case Label::Align::Left: return TextAlign::Left;
        case Label::Align::Right: return TextAlign::Right;
        case Label::Align::Center: break;
    }
    return TextAlign::Center;
}

// The point on the square [-1, 1]^2's edge in the direction `angleRad`.
glm::vec2 SquareEdge(float angleRad) {
    const glm::vec2 d(std::cos(angleRad), std::sin(angleRad));
    return d / std::max(std::fabs(d.x), std::fabs(d.y));
}

}  // namespace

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
        int page = -1;                       // -1: its own texture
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
    std::vector<Batch> batches;
    std::vector<ClipRect> clips;  // back() is the clip in force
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

    // ------------------------------------------------------------ pictures

    PictureUv PictureFor(const std::string& path) {
        GlyphAtlas& atlas = owner.fontLibrary.atlas();
        auto it = pictures.find(path);
        if (it == pictures.end()) {
            PictureEntry entry;
            int w = 0;
            int h = 0;
            if (gl::ReadPng(path, entry.rgba, w, h) && w <= kMaxAtlasPicturePx && h <= kMaxAtlasPicturePx)
                entry.sizePx = glm::ivec2(w, h);
            else
                entry.rgba.clear();  // missing, unreadable or large: the texture cache's own texture
            it = pictures.emplace(path, std::move(entry)).first;
        }
        PictureEntry& entry = it->second;
        if (!entry.rgba.empty() && entry.atlasGeneration != atlas.Generation()) {
            // Placed for the first time, or again after the atlas was cleared.
            // A full atlas is left to the glyphs: the picture then draws from
            // its own texture.
            GlyphAtlas::Region region;
            entry.page = -1;
            if (atlas.AddPicture(entry.rgba.data(), entry.sizePx.x, entry.sizePx.y, region)) {
                const float inv = 1.0f / static_cast<float>(GlyphAtlas::kPageSizePx);
                entry.page = region.page;
                entry.uvMin = glm::vec2(region.originPx) * inv;
                entry.uvMax = glm::vec2(region.originPx + entry.sizePx) * inv;
            }
            entry.atlasGeneration = atlas.Generation();
        }
        if (entry.page >= 0) return PictureUv{AtlasTexture(entry.page), entry.uvMin, entry.uvMax};
        return PictureUv{owner.textureCache.Get(path).id, glm::vec2(0.0f), glm::vec2(1.0f)};
    }
    glm::vec2 MapUv(glm::vec2 uv) const { return uvBase + uv * uvSpan; }

    // ------------------------------------------------------------ vertices

    GLuint AtlasTexture(int page) {
        const GLuint id = owner.fontLibrary.atlas().PageTexture(page);
        if (std::find(atlasTextures.begin(), atlasTextures.end(), id) == atlasTextures.end()) atlasTextures.push_back(id);
        return id;
    }
    bool IsAtlas(GLuint id) const { return std::find(atlasTextures.begin(), atlasTextures.end(), id) != atlasTextures.end(); }
    // A texture with an opaque block for plain rectangles: the atlas page
    // already bound when there is one, so no draw call is split for them.
    GLuint PlainTexture() {
        if (!batches.empty() && IsAtlas(batches.back().texture)) return batches.back().texture;
        return AtlasTexture(0);
    }

    void Reserve(GLuint texture, int vertexCount) {
        if (batches.empty() || batches.back().texture != texture || batches.back().clip != clips.back()) {
            Batch batch;
            batch.texture = texture;
            batch.clip = clips.back();
            batch.firstVertex = static_cast<int>(vertices.size() / kFloatsPerVertex);
            batches.push_back(batch);
        }
        batches.back().vertexCount += vertexCount;
    }
    void Vertex(const glm::vec3& p, glm::vec2 uv, const glm::vec4& c) {
        const float v[kFloatsPerVertex] = {p.x, p.y, p.z, uv.x, uv.y, c.r, c.g, c.b, c.a};
        vertices.insert(vertices.end(), v, v + kFloatsPerVertex);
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
    void LocalRect(const glm::mat4& m, GLuint texture, bool plain, glm::vec2 a, glm::vec2 b, glm::vec2 uvA, glm::vec2 uvB,
                   const glm::vec4& color) {
        if (b.x <= a.x || b.y <= a.y) return;
        const glm::vec3 p[4] = {glm::vec3(m * glm::vec4(a.x, a.y, 0.0f, 1.0f)), glm::vec3(m * glm::vec4(a.x, b.y, 0.0f, 1.0f)),
                                glm::vec3(m * glm::vec4(b.x, b.y, 0.0f, 1.0f)), glm::vec3(m * glm::vec4(b.x, a.y, 0.0f, 1.0f))};
        if (plain) {
            const glm::vec2 w = owner.fontLibrary.atlas().WhiteUv();
            const glm::vec2 uv[4] = {w, w, w, w};
            Quad(texture, p, uv, color);
        } else {
            const glm::vec2 uv[4] = {MapUv(uvA), MapUv({uvA.x, uvB.y}), MapUv(uvB), MapUv({uvB.x, uvA.y})};
            Quad(texture, p, uv, color);
        }
    }

    // ------------------------------------------------------------ clipping

    // The pixel position of a point of the node's space.
    bool ToPixels(const glm::mat4& m, glm::vec2 local, glm::vec2& out) const {
        const glm::vec4 world = m * glm::vec4(local, 0.0f, 1.0f);
        if (!worldPass) {
            out = glm::vec2(world);
            return true;
        }
        const glm::vec4 clip = viewProjection * world;
        if (clip.w <= 1e-5f) return false;
        out = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(sizePx);
        return true;
    }

    // The clip of a mask: its rectangle's pixel bounding box within the clip
    // in force. False when nothing of it is left (nothing under it shows).
    bool MaskClip(const glm::mat4& m, glm::vec2 min, glm::vec2 size, ClipRect& out) const {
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
        glm::ivec2 a(static_cast<int>(std::floor(lo.x)), static_cast<int>(std::floor(lo.y)));
        glm::ivec2 b(static_cast<int>(std::ceil(hi.x)), static_cast<int>(std::ceil(hi.y)));
        const ClipRect& current = clips.back();
        glm::ivec2 limitA(0);
        glm::ivec2 limitB = sizePx;
        if (current.on) {
            limitA = glm::ivec2(current.rect.x, current.rect.y);
            limitB = limitA + glm::ivec2(current.rect.z, current.rect.w);
        }
        a = glm::max(a, limitA);
        b = glm::min(b, limitB);
        if (b.x <= a.x || b.y <= a.y) return false;
        out.on = true;
        out.rect = glm::ivec4(a, b - a);
        return true;
    }

    // ------------------------------------------------------------ images

    void DrawImage(const Image& image, const glm::mat4& m, glm::vec2 min, glm::vec2 size, const glm::vec4& color) {
        if (size.x <= 0.0f || size.y <= 0.0f || color.a <= 0.0f) return;
        const Picture* picture = image.sprite;
        const bool plain = picture == nullptr;
        GLuint texture = 0;
        if (plain) {
            texture = PlainTexture();
        } else {
            const PictureUv found = PictureFor(picture->path);
            texture = found.texture;
            uvBase = found.uvMin;
            uvSpan = found.uvMax - found.uvMin;
        }
        DrawImageQuads(image, m, texture, plain, min, size, color);
        uvBase = glm::vec2(0.0f);
        uvSpan = glm::vec2(1.0f);
    }

    void DrawImageQuads(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min, glm::vec2 size,
                        const glm::vec4& color) {
        const Picture* picture = image.sprite;
        const glm::vec2 pictureSize = plain ? glm::vec2(0.0f) : glm::vec2(static_cast<float>(picture->widthPx),
                                                                          static_cast<float>(picture->heightPx));
        if (image.preserveAspect && image.type != Image::Type::Sliced && pictureSize.x > 0.0f && pictureSize.y > 0.0f) {
            // Fit the picture inside the rectangle, centred.
            const float fit = std::min(size.x / pictureSize.x, size.y / pictureSize.y);
            const glm::vec2 fitted = pictureSize * fit;
            min += (size - fitted) * 0.5f;
            size = fitted;
        }
        const glm::vec2 max = min + size;
        // Texture coordinates: v = 0 is the picture's top row.
        const glm::vec2 uvBottomLeft(0.0f, 1.0f);
        const glm::vec2 uvTopRight(1.0f, 0.0f);
        switch (image.type) {
            case Image::Type::Simple: LocalRect(m, texture, plain, min, max, uvBottomLeft, uvTopRight, color); return;
            case Image::Type::Sliced: DrawSliced(image, m, texture, plain, min, size, pictureSize, color); return;
            case Image::Type::Filled: DrawFilled(image, m, texture, plain, min, size, color); return;
        }
    }

    void DrawSliced(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min, glm::vec2 size,
                    glm::vec2 pictureSize, const glm::vec4& color) {
        const glm::vec4 border = glm::max(image.border, glm::vec4(0.0f));  // left, bottom, right, top
        if (plain || pictureSize.x <= 0.0f || pictureSize.y <= 0.0f || border == glm::vec4(0.0f)) {
            LocalRect(m, texture, plain, min, min + size, {0.0f, 1.0f}, {1.0f, 0.0f}, color);
            return;
        }
        // Borders keep one canvas unit per picture pixel, shrinking together
        // only when the rectangle is smaller than the two borders.
        const float sx = border.x + border.z > size.x ? size.x / (border.x + border.z) : 1.0f;
        const float sy = border.y + border.w > size.y ? size.y / (border.y + border.w) : 1.0f;
        const float xs[4] = {min.x, min.x + border.x * sx, min.x + size.x - border.z * sx, min.x + size.x};
        const float ys[4] = {min.y, min.y + border.y * sy, min.y + size.y - border.w * sy, min.y + size.y};
        const float us[4] = {0.0f, border.x / pictureSize.x, 1.0f - border.z / pictureSize.x, 1.0f};
        const float vs[4] = {1.0f, 1.0f - border.y / pictureSize.y, border.w / pictureSize.y, 0.0f};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                LocalRect(m, texture, false, {xs[col], ys[row]}, {xs[col + 1], ys[row + 1]}, {us[col], vs[row]},
                          {us[col + 1], vs[row + 1]}, color);
    }

    void DrawFilled(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min, glm::vec2 size,
                    const glm::vec4& color) {
        const float amount = std::clamp(image.fillAmount, 0.0f, 1.0f);
        if (amount <= 0.0f) return;
        const glm::vec2 max = min + size;
        auto uvAt = [&](glm::vec2 p) {
            if (plain) return owner.fontLibrary.atlas().WhiteUv();
            return glm::vec2((p.x - min.x) / size.x, 1.0f - (p.y - min.y) / size.y);
        };
        if (image.fillMethod == Image::FillMethod::Horizontal || image.fillMethod == Image::FillMethod::Vertical) {
            glm::vec2 a = min;
            glm::vec2 b = max;
            const int axis = image.fillMethod == Image::FillMethod::Horizontal ? 0 : 1;
            if (image.fillOrigin == 1) a[axis] = max[axis] - amount * size[axis];
            else b[axis] = min[axis] + amount * size[axis];
            LocalRect(m, texture, plain, a, b, uvAt(a), uvAt(b), color);
            return;
        }
        // Radial: a sweep from the centre, measured on the rectangle taken as
        // a square, so a quarter fill is exactly a quarter of the rectangle.
        if (amount >= 1.0f) {
            LocalRect(m, texture, plain, min, max, uvAt(min), uvAt(max), color);
            return;
        }
        constexpr float kQuarter = 1.57079632679f;
        const int origin = std::clamp(image.fillOrigin, 0, 3);
        const float startAngles[4] = {-kQuarter, 0.0f, kQuarter, 2.0f * kQuarter};  // bottom, right, top, left
        const float start = startAngles[origin];
        const float sweep = amount * 4.0f * kQuarter * (image.fillClockwise ? -1.0f : 1.0f);
        const glm::vec2 centre = min + size * 0.5f;
        const glm::vec2 half = size * 0.5f;
        auto local = [&](float angle) { return centre + SquareEdge(angle) * half; };
        // Edge points: the start, every corner passed, the end.
        float angles[8];
        int count = 0;
        angles[count++] = start;
        const float direction = sweep < 0.0f ? -1.0f : 1.0f;
        // Corners sit at odd multiples of 45 degrees; walk them from the start.
        const float eighth = kQuarter * 0.5f;
        float corner = (std::floor((start * direction - eighth) / kQuarter) + 1.0f) * kQuarter + eighth;
        while (corner < start * direction + std::fabs(sweep) && count < 7) {
            angles[count++] = corner * direction;
            corner += kQuarter;
        }
        angles[count++] = start + sweep;
        const glm::vec3 c3(m * glm::vec4(centre, 0.0f, 1.0f));
        const glm::vec2 cUv = MapUv(uvAt(centre));
        for (int i = 0; i + 1 < count; ++i) {
            const glm::vec2 a = local(angles[i]);
            const glm::vec2 b = local(angles[i + 1]);
            const glm::vec3 p[3] = {c3, glm::vec3(m * glm::vec4(a, 0.0f, 1.0f)), glm::vec3(m * glm::vec4(b, 0.0f, 1.0f))};
            const glm::vec2 uv[3] = {cUv, MapUv(uvAt(a)), MapUv(uvAt(b))};
            Triangle(texture, p, uv, color);
        }
    }

    // ------------------------------------------------------------ text

    float PixelsPerUnit(const glm::mat4& m, glm::vec2 at) const {
        if (!worldPass) return glm::length(glm::vec2(m[1]));
        glm::vec2 a;
        glm::vec2 b;
        if (!ToPixels(m, at, a) || !ToPixels(m, at + glm::vec2(0.0f, 1.0f), b)) return 0.0f;
        return glm::distance(a, b);
    }

    const TextLayout& LayoutFor(const Label& label, glm::vec2 box, float ppu) {
        CachedText& cached = texts[&label];
        const TextAlign align = AlignOf(label.alignment);
        const bool same = cached.generation == owner.fontLibrary.Generation() && cached.fontSize == label.fontSize &&
                          cached.bestFit == label.bestFit && cached.box == box && cached.align == align &&
                          cached.text == label.Text();
        if (!same || cached.bucketPx != FontLibrary::BucketPx(cached.fittedSize * ppu)) {
            cached.text = label.Text();
            cached.fontSize = label.fontSize;
            cached.bestFit = label.bestFit;
            cached.box = box;
            cached.align = align;
            cached.fittedSize = label.fontSize;
            if (label.bestFit && box.x > 0.0f) {
                // Widths grow with the size, so one measure finds the size that fits.
                const float width = owner.fontLibrary.Measure(cached.text, label.fontSize).x;
                if (width > box.x)
                    cached.fittedSize = std::max(label.fontSize * box.x / width * 0.98f, std::min(label.minFontSize, label.fontSize));
            }
            cached.bucketPx = FontLibrary::BucketPx(cached.fittedSize * ppu);
            TextLayoutOptions options;
            options.fontSize = cached.fittedSize;
            options.pixelsPerUnit = ppu;
            options.boxSize = box;
            options.align = align;
            owner.fontLibrary.Layout(cached.text, options, cached.layout);
            cached.generation = cached.layout.atlasGeneration;
        }
        cached.lastUsedDraw = draws;
        return cached.layout;
    }

    void DrawLabel(const Label& label, const glm::mat4& m, glm::vec2 min, glm::vec2 size, const glm::vec4& tint, float alpha) {
        const float ppu = PixelsPerUnit(m, min + size * 0.5f);
        if (!(ppu > 0.0f) || label.fontSize <= 0.0f) return;
        const TextLayout& layout = LayoutFor(label, size, ppu);
        glm::vec4 base = label.color * tint;
        base.a *= alpha;
        // Screen text on an unrotated canvas is snapped to whole pixels.
        const bool snap = !worldPass && m[0][0] > 0.0f && m[1][1] > 0.0f && std::fabs(m[0][1]) < 1e-4f * m[0][0] &&
                          std::fabs(m[1][0]) < 1e-4f * m[1][1];
        const glm::vec2 white = owner.fontLibrary.atlas().WhiteUv();
        if (base.a > 0.0f) {
            for (const PlacedGlyph& glyph : layout.glyphs) {
                GLuint texture = 0;
                glm::vec4 color = base;
                glm::vec2 uvMin = glyph.uvMin;
                glm::vec2 uvMax = glyph.uvMax;
                if (glyph.spriteIndex >= 0) {
                    const std::size_t index = static_cast<std::size_t>(glyph.spriteIndex);
                    if (index >= inlineSprites.size() || inlineSprites[index].empty()) continue;
                    const PictureUv found = PictureFor(inlineSprites[index]);
                    texture = found.texture;
                    uvMin = found.uvMin;
                    uvMax = found.uvMax;
                    // Sprites keep their own colours; only fading applies.
                    color = glm::vec4(1.0f, 1.0f, 1.0f, label.color.a) * tint;
                    color.a *= alpha;
                } else {
                    texture = AtlasTexture(glyph.page);
                    const TextRunStyle& run = layout.runs[static_cast<std::size_t>(glyph.run)];
                    if (run.hasColor) {
                        color = glm::vec4(glm::vec3(run.color), run.color.a * label.color.a) * tint;
                        color.a *= alpha;
                    }
                }
                if (color.a <= 0.0f) continue;
                glm::vec3 p[4];
                if (snap) {
                    const glm::vec3 pen(m * glm::vec4(min + glyph.pen, 0.0f, 1.0f));
                    const glm::vec2 at(std::round(pen.x), std::round(pen.y));
                    glm::vec2 a;
                    glm::vec2 b;
                    if (glyph.spriteIndex >= 0) {
                        a = at + (glyph.min - glyph.pen) * m[1][1];
                        b = at + (glyph.max - glyph.pen) * m[1][1];
                    } else {
                        float ratio = glyph.unitsPerPx * m[1][1];
                        if (std::fabs(ratio - 1.0f) < kExactRasterTolerance) ratio = 1.0f;
                        a = at + glyph.offsetPx * ratio;
                        b = a + glyph.sizePx * ratio;
                    }
                    const float shearA = glyph.italic ? (a.y - at.y) * kItalicShear : 0.0f;
                    const float shearB = glyph.italic ? (b.y - at.y) * kItalicShear : 0.0f;
                    p[0] = glm::vec3(a.x + shearA, a.y, pen.z);
                    p[1] = glm::vec3(a.x + shearB, b.y, pen.z);
                    p[2] = glm::vec3(b.x + shearB, b.y, pen.z);
                    p[3] = glm::vec3(b.x + shearA, a.y, pen.z);
                } else {
                    const glm::vec2 a = min + glyph.min;
                    const glm::vec2 b = min + glyph.max;
                    const float shearA = glyph.italic ? (glyph.min.y - glyph.pen.y) * kItalicShear : 0.0f;
                    const float shearB = glyph.italic ? (glyph.max.y - glyph.pen.y) * kItalicShear : 0.0f;
                    p[0] = glm::vec3(m * glm::vec4(a.x + shearA, a.y, 0.0f, 1.0f));
                    p[1] = glm::vec3(m * glm::vec4(a.x + shearB, b.y, 0.0f, 1.0f));
                    p[2] = glm::vec3(m * glm::vec4(b.x + shearB, b.y, 0.0f, 1.0f));
                    p[3] = glm::vec3(m * glm::vec4(b.x + shearA, a.y, 0.0f, 1.0f));
                }
                const glm::vec2 uv[4] = {{uvMin.x, uvMax.y}, uvMin, {uvMax.x, uvMin.y}, uvMax};
                Quad(texture, p, uv, color);
            }
        }
        DrawCaret(label, layout, m, min, ppu, base, white);
    }

    void DrawCaret(const Label& label, const TextLayout& layout, const glm::mat4& m, glm::vec2 min, float ppu,
                   const glm::vec4& color, glm::vec2 white) {
        if (!focusedInput || focusedInput->textComponent != &label || layout.caretStops.empty() || color.a <= 0.0f) return;
        if (std::fmod(nowSec, kCaretBlinkPeriodSec) >= kCaretBlinkPeriodSec * 0.5) return;
        const std::size_t index = std::min(focusedInput->CaretCharacterIndex(), layout.caretStops.size() - 1);
        const CaretStop& stop = layout.caretStops[index];
        const float width = std::max(label.fontSize * kCaretWidthEm, kCaretMinWidthPx / ppu);
        const glm::vec2 a = min + stop.baseline + glm::vec2(-width * 0.5f, -stop.descent);
        const glm::vec2 b = min + stop.baseline + glm::vec2(width * 0.5f, stop.ascent);
        LocalRect(m, PlainTexture(), true, a, b, white, white, color);
    }

    // ------------------------------------------------------------ trees

    glm::vec4 TintOf(const Graphic* graphic) const {
        for (auto it = tints.rbegin(); it != tints.rend(); ++it)
            if (it->graphic == graphic) return it->tint;
        return glm::vec4(1.0f);
    }

    void Walk(const Node& node, const glm::mat4& parentMatrix, glm::vec2 parentSize, float alpha) {
        if (!node.activeSelf()) return;
        const RectTransform* rect = nullptr;
        const RectMask* mask = nullptr;
        const Selectable* selectable = nullptr;
        bool hasGraphic = false;
        for (const auto& component : node.components()) {
            const Component* c = component.get();
            if (dynamic_cast<const Graphic*>(c)) {
                hasGraphic = true;
            } else if (auto* r = dynamic_cast<const RectTransform*>(c)) {
                if (!rect) rect = r;
            } else if (auto* s = dynamic_cast<const Selectable*>(c)) {
                if (!selectable && s->enabled()) selectable = s;
            } else if (auto* k = dynamic_cast<const RectMask*>(c)) {
                if (!mask && k->enabled()) mask = k;
            } else if (auto* g = dynamic_cast<const CanvasGroup*>(c)) {
                if (g->enabled()) alpha *= g->alpha;
            }
        }
        if (alpha <= 0.0f) return;
        const glm::mat4 m = parentMatrix * LocalMatrix(node);
        const glm::vec2 size = rect ? (rect->anchorMax - rect->anchorMin) * parentSize + rect->sizeDelta : glm::vec2(0.0f);
        const glm::vec2 min = rect ? -rect->pivot * size : glm::vec2(0.0f);

        const std::size_t tintsBefore = tints.size();
        const TextInput* inputBefore = focusedInput;
        if (selectable) {
            if (const Graphic* target = selectable->TargetGraphic()) tints.push_back({target, selectable->StateTint()});
            if (auto* input = dynamic_cast<const TextInput*>(selectable); input && input->IsFocused()) focusedInput = input;
        }
        if (hasGraphic && rect) {
            for (const auto& component : node.components()) {
                auto* graphic = dynamic_cast<const Graphic*>(component.get());
                if (!graphic || !graphic->enabled()) continue;
                const glm::vec4 tint = TintOf(graphic);
                if (auto* image = dynamic_cast<const Image*>(graphic)) {
                    glm::vec4 color = image->color * tint;
                    color.a *= alpha;
                    DrawImage(*image, m, min, size, color);
                } else if (auto* label = dynamic_cast<const Label*>(graphic)) {
                    DrawLabel(*label, m, min, size, tint, alpha);
                }
            }
        }
        bool clipped = false;
        bool visible = true;
        if (mask && rect) {
            ClipRect clip;
            visible = MaskClip(m, min, size, clip);
            if (visible) {
                clips.push_back(clip);
                clipped = true;
            }
        }
        if (visible) {
            const glm::vec2 childParentSize = rect ? size : glm::vec2(0.0f);
            for (const auto& child : node.children()) Walk(*child, m, childParentSize, alpha);
        }
        if (clipped) clips.pop_back();
        tints.resize(tintsBefore);
        focusedInput = inputBefore;
    }

    void WalkTree(const Node& top) {
        const Node* parent = top.parent();
        const glm::mat4 parentMatrix = parent ? parent->LocalToWorldMatrix() : glm::mat4(1.0f);
        const float alpha = parent ? GroupAlpha(*parent) : 1.0f;
        Walk(top, parentMatrix, ParentSize(top), alpha);
    }

    void FindCanvases(const Node& node) {
        if (!node.activeSelf()) return;
        if (auto* canvas = node.GetComponent<Canvas>()) {
            // A canvas inside another is part of that one's tree.
            if (canvas->enabled()) canvases.push_back({canvas, static_cast<int>(canvases.size())});
            return;
        }
        for (const auto& child : node.children()) FindCanvases(*child);
    }

    void FindWorldTrees(Node& node) {
        if (!node.activeSelf()) return;
        if (node.GetComponent<Canvas>()) return;
        if (node.GetComponent<RectTransform>()) {
            const glm::vec4 clip = viewProjection * glm::vec4(node.Position(), 1.0f);
            // A tree whose anchor is behind the eye shows nothing of itself.
            if (clip.w > 1e-4f) worldTrees.push_back({&node, clip.w});
            return;
        }
        for (const auto& child : node.children()) FindWorldTrees(*child);
    }

    // ------------------------------------------------------------ frames

    void BeginPass(bool world, glm::ivec2 size, const glm::mat4& vp, double now) {
        worldPass = world;
        sizePx = glm::max(size, glm::ivec2(1));
        viewProjection = vp;
        nowSec = now;
        vertices.clear();
        batches.clear();
        clips.clear();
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

    void Flush(const glm::mat4& projection, gl::RenderStats& stats) {
        if (batches.empty()) return;
        // Glyphs added while collecting reach their textures now.
        GlyphAtlas& atlas = owner.fontLibrary.atlas();
        for (int page = 0; page < atlas.PageCount(); ++page) atlas.PageTexture(page);

        const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
        const GLboolean cull = glIsEnabled(GL_CULL_FACE);
        const GLboolean blend = glIsEnabled(GL_BLEND);
        glViewport(0, 0, sizePx.x, sizePx.y);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        program.Use();
        program.Set("uProjection", projection);
        program.Set("uTexture", 0);
        glActiveTexture(GL_TEXTURE0);

        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        const std::size_t bytes = vertices.size() * sizeof(float);
        if (bytes > capacityBytes) {
            capacityBytes = std::max(bytes, capacityBytes * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacityBytes), nullptr, GL_STREAM_DRAW);
        } else {
            // Orphan the old storage so the driver need not wait for last
            // frame's draws to finish reading it.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacityBytes), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());

        ClipRect applied;
        glDisable(GL_SCISSOR_TEST);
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
        if (depthTest) glEnable(GL_DEPTH_TEST);
        if (cull) glEnable(GL_CULL_FACE);
        if (!blend) glDisable(GL_BLEND);
    }
};

UiRenderer::UiRenderer(gl::TextureCache& textures, FontOptions fontOptions)
    : textureCache(textures), fontLibrary(std::move(fontOptions)), impl(std::make_unique<Impl>(*this)) {}

UiRenderer::~UiRenderer() = default;

bool UiRenderer::Init(std::string& error) {
    if (!fontLibrary.Init(error)) return false;
    if (!impl->program.Build(kVertexSource, kFragmentSource, error)) {
        error = "interface shader: " + error;
        return false;
    }
    if (!impl->vao) {
        glGenVertexArrays(1, &impl->vao);
        glGenBuffers(1, &impl->vbo);
        glBindVertexArray(impl->vao);
        glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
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

void UiRenderer::SetInlineSprites(std::vector<std::string> texturePaths) { impl->inlineSprites = std::move(texturePaths); }

const TextLayout* UiRenderer::LastLayout(const Label& label) const {
    auto it = impl->texts.find(&label);
    return it == impl->texts.end() ? nullptr : &it->second.layout;
}

void UiRenderer::RenderScreen(World& world, glm::ivec2 sizePx, gl::RenderStats& stats) {
    if (!fontLibrary.IsReady()) return;
    Impl& r = *impl;
    r.canvases.clear();
    r.FindCanvases(world.Root());
    // Stable by sortingOrder: equal orders keep tree order.
    std::sort(r.canvases.begin(), r.canvases.end(), [](const Impl::OrderedCanvas& a, const Impl::OrderedCanvas& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
        return a.treeIndex < b.treeIndex;
    });
    for (int attempt = 0; attempt < 2; ++attempt) {
        r.BeginPass(false, sizePx, glm::mat4(1.0f), world.time().UnscaledNow());
        const std::uint64_t generation = fontLibrary.Generation();
        for (const Impl::OrderedCanvas& entry : r.canvases) r.WalkTree(entry.canvas->node());
        // A full atlas was cleared while collecting: quads collected before
        // that point sample the old pages, so collect the frame again.
        if (fontLibrary.Generation() == generation) break;
    }
    const glm::mat4 projection = glm::ortho(0.0f, static_cast<float>(r.sizePx.x), 0.0f, static_cast<float>(r.sizePx.y),
                                            -1.0e6f, 1.0e6f);
    r.Flush(projection, stats);
}

void UiRenderer::RenderWorldSpace(World& world, const glm::mat4& viewProjection, glm::ivec2 sizePx,
                                  gl::RenderStats& stats) {
    if (!fontLibrary.IsReady()) return;
    Impl& r = *impl;
    r.viewProjection = viewProjection;
    r.worldTrees.clear();
    r.FindWorldTrees(world.Root());
    // Farthest first, so a nearer line is drawn over a farther one.
    std::sort(r.worldTrees.begin(), r.worldTrees.end(),
              [](const Impl::WorldTree& a, const Impl::WorldTree& b) { return a.depth > b.depth; });
    for (int attempt = 0; attempt < 2; ++attempt) {
        r.BeginPass(true, sizePx, viewProjection, world.time().UnscaledNow());
        const std::uint64_t generation = fontLibrary.Generation();
        for (const Impl::WorldTree& tree : r.worldTrees) r.WalkTree(*tree.node);
        if (fontLibrary.Generation() == generation) break;
    }
    r.Flush(viewProjection, stats);
}

}  // namespace sky
