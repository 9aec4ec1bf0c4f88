#include "platform/sdl/ui_renderer_impl.h"

#include <algorithm>
#include <cmath>

#include "platform/picture.h"

namespace sky {

using namespace ui_detail;

namespace {

// Pictures up to this size on both sides are drawn from the atlas pages the
// glyphs use; larger ones (map tiles, aircraft views) keep their own texture.
constexpr int kMaxAtlasPicturePx = 512;

// The point on the square [-1, 1]^2's edge in the direction `angleRad`.
glm::vec2 SquareEdge(float angleRad) {
    const glm::vec2 d(std::cos(angleRad), std::sin(angleRad));
    return d / std::max(std::fabs(d.x), std::fabs(d.y));
}

}  // namespace

UiRenderer::Impl::PictureUv UiRenderer::Impl::PictureFor(const std::string& path) {
    GlyphAtlas& atlas = owner.fontLibrary.atlas();
    auto it = pictures.find(path);
    if (it == pictures.end()) {
        PictureEntry entry;
        int w = 0;
        int h = 0;
        if (gl::ReadPng(path, entry.rgba, w, h) && w <= kMaxAtlasPicturePx && h <= kMaxAtlasPicturePx)
            entry.sizePx = glm::ivec2(w, h);
        else entry.rgba.clear();  // missing, unreadable or large: the texture cache's own texture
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

void UiRenderer::Impl::DrawImage(const Image& image, const glm::mat4& m, glm::vec2 min, glm::vec2 size,
                                 const glm::vec4& color) {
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

void UiRenderer::Impl::DrawImageQuads(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min,
                                      glm::vec2 size, const glm::vec4& color) {
    const Picture* picture = image.sprite;
    const glm::vec2 pictureSize =
        plain ? glm::vec2(0.0f)
              : glm::vec2(static_cast<float>(picture->widthPx), static_cast<float>(picture->heightPx));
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

void UiRenderer::Impl::DrawSliced(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min,
                                  glm::vec2 size, glm::vec2 pictureSize, const glm::vec4& color) {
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

void UiRenderer::Impl::DrawFilled(const Image& image, const glm::mat4& m, GLuint texture, bool plain, glm::vec2 min,
                                  glm::vec2 size, const glm::vec4& color) {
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

}  // namespace sky
