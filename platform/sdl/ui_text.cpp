/*
 * Draws a label as textured quads, then the text caret over them when the label belongs to the
 * focused input. DrawLabel first measures how many pixels one label unit covers, since LayoutFor
 * needs that scale to decide whether its cached layout still serves. Each placed glyph takes its
 * texture and colour from an inline sprite or the font atlas, and GlyphCorners turns it into four
 * corners for Quad. Layout positions are relative to the box's min corner.
 */
#include "platform/sdl/ui_renderer_impl.h"

#include <algorithm>
#include <cmath>

namespace sky {

using namespace ui_detail;

namespace {

// How far italic text leans: x shift per unit of height above the baseline.
constexpr float kItalicShear = 0.2f;
// The caret shows for the first half of each period.
constexpr double kCaretBlinkPeriodSec = 1.0;
constexpr float kCaretWidthEm = 0.06f;
constexpr float kCaretMinWidthPx = 2.0f;
// A glyph whose raster size is this close to the size it is drawn at is
// drawn one texel per pixel, unscaled.
constexpr float kExactRasterTolerance = 0.02f;

TextAlign AlignOf(Label::Align align) {
    switch (align) {
        case Label::Align::Left: return TextAlign::Left;
        case Label::Align::Right: return TextAlign::Right;
        case Label::Align::Center: break;
    }
    return TextAlign::Center;
}

// A glyph's corners (bottom left, top left, top right, bottom right) in the
// node's space through `m`; snapped screen text puts its pen on a whole pixel
// and draws a glyph rastered at the size it shows one texel per pixel.
void GlyphCorners(const PlacedGlyph& glyph, const glm::mat4& m, glm::vec2 min, bool snap, glm::vec3 (&p)[4]) {
    // Only the pen is rounded, not each corner, so the glyph keeps its size and offset. The matrix
    // must be unrotated here, as m[1][1] alone serves as the scale in both directions.
    if (snap) {
        const glm::vec3 pen(m * glm::vec4(min + glyph.pen, 0.0f, 1.0f));
        const glm::vec2 at(std::round(pen.x), std::round(pen.y));
        glm::vec2 a;
        glm::vec2 b;
        if (glyph.spriteIndex >= 0) {
            a = at + (glyph.min - glyph.pen) * m[1][1];
            b = at + (glyph.max - glyph.pen) * m[1][1];
        } else {
            // Screen pixels per raster pixel: 0.5 units per raster pixel at a scale of 2.02 gives
            // 1.01, which is within 0.02 of 1 and becomes exactly 1.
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
        // The lean is measured from the baseline, so the edges shift differently: a top 10 units
        // above the pen moves right by 2, a bottom 5 below it moves left by 1.
        const float shearA = glyph.italic ? (glyph.min.y - glyph.pen.y) * kItalicShear : 0.0f;
        const float shearB = glyph.italic ? (glyph.max.y - glyph.pen.y) * kItalicShear : 0.0f;
        p[0] = glm::vec3(m * glm::vec4(a.x + shearA, a.y, 0.0f, 1.0f));
        p[1] = glm::vec3(m * glm::vec4(a.x + shearB, b.y, 0.0f, 1.0f));
        p[2] = glm::vec3(m * glm::vec4(b.x + shearB, b.y, 0.0f, 1.0f));
        p[3] = glm::vec3(m * glm::vec4(b.x + shearA, a.y, 0.0f, 1.0f));
    }
}

}  // namespace

float UiRenderer::Impl::PixelsPerUnit(const glm::mat4& m, glm::vec2 at) const {
    if (!worldPass) return glm::length(glm::vec2(m[1]));
    glm::vec2 a;
    glm::vec2 b;
    // Perspective makes the scale depend on the place, so two points one unit apart are projected
    // and compared. Zero means one could not be projected, and DrawLabel then draws nothing.
    if (!ToPixels(m, at, a) || !ToPixels(m, at + glm::vec2(0.0f, 1.0f), b)) return 0.0f;
    return glm::distance(a, b);
}

const TextLayout& UiRenderer::Impl::LayoutFor(const Label& label, glm::vec2 box, float ppu) {
    // Keyed by the label's address, so finding an entry is not enough: its contents are compared
    // before the layout is reused.
    CachedText& cached = texts[&label];
    const TextAlign align = AlignOf(label.alignment);
    const bool same = cached.generation == owner.fontLibrary.Generation() && cached.fontSize == label.fontSize &&
                      cached.bestFit == label.bestFit && cached.box == box && cached.align == align &&
                      cached.text == label.Text();
    // A new scale forces a new layout only when the fitted size lands in another raster bucket.
    // The stored fitted size is usable here because changed inputs have already failed the first
    // test.
    if (!same || cached.bucketPx != FontLibrary::BucketPx(cached.fittedSize * ppu)) {
        cached.text = label.Text();
        cached.fontSize = label.fontSize;
        cached.bestFit = label.bestFit;
        cached.box = box;
        cached.align = align;
        cached.fittedSize = label.fontSize;
        // The fit only shrinks: size 40 measuring 250 wide in a box of 200 gives 40 * 200 / 250 *
        // 0.98 = 31.36, with a little slack. The inner min keeps a minimum above the label's own
        // size from enlarging the text.
        if (label.bestFit && box.x > 0.0f) {
            // Widths grow with the size, so one measure finds the size that fits.
            const float width = owner.fontLibrary.Measure(cached.text, label.fontSize).x;
            if (width > box.x)
                cached.fittedSize =
                    std::max(label.fontSize * box.x / width * 0.98f, std::min(label.minFontSize, label.fontSize));
        }
        cached.bucketPx = FontLibrary::BucketPx(cached.fittedSize * ppu);
        TextLayoutOptions options;
        options.fontSize = cached.fittedSize;
        options.pixelsPerUnit = ppu;
        options.boxSize = box;
        options.align = align;
        owner.fontLibrary.Layout(cached.text, options, cached.layout);
        // Stamped from the layout just built, so the next call checks the atlas against the state
        // these glyphs' coordinates belong to.
        cached.generation = cached.layout.atlasGeneration;
    }
    cached.lastUsedDraw = draws;
    return cached.layout;
}

void UiRenderer::Impl::DrawLabel(const Label& label, const glm::mat4& m, glm::vec2 min, glm::vec2 size,
                                 const glm::vec4& tint, float alpha) {
    const float ppu = PixelsPerUnit(m, min + size * 0.5f);
    // Written as a negation so that a NaN scale is rejected along with zero.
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
                // A sprite without a name is skipped, but the layout has already placed the glyphs
                // around it, so they do not close up.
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
                    // The run's colour replaces the label's while the alphas multiply: run 0.5,
                    // label 0.5 and alpha 0.5 under an opaque tint give 0.125, so coloured runs
                    // fade with the label.
                    color = glm::vec4(glm::vec3(run.color), run.color.a * label.color.a) * tint;
                    color.a *= alpha;
                }
            }
            if (color.a <= 0.0f) continue;
            glm::vec3 p[4];
            GlyphCorners(glyph, m, min, snap, p);
            const glm::vec2 uv[4] = {{uvMin.x, uvMax.y}, uvMin, {uvMax.x, uvMin.y}, uvMax};
            Quad(texture, p, uv, color);
        }
    }
    DrawCaret(label, layout, m, min, ppu, base, white);
}

void UiRenderer::Impl::DrawCaret(const Label& label, const TextLayout& layout, const glm::mat4& m, glm::vec2 min,
                                 float ppu, const glm::vec4& color, glm::vec2 white) {
    // The empty check also protects the clamp below, where size() - 1 would wrap round.
    if (!focusedInput || focusedInput->textComponent != &label || layout.caretStops.empty() || color.a <= 0.0f) return;
    if (std::fmod(nowSec, kCaretBlinkPeriodSec) >= kCaretBlinkPeriodSec * 0.5) return;
    const std::size_t index = std::min(focusedInput->CaretCharacterIndex(), layout.caretStops.size() - 1);
    const CaretStop& stop = layout.caretStops[index];
    // Size 20 gives 1.2 units. At one pixel per unit the 2 pixel minimum wins; at two it is only 1
    // unit and 1.2 stands.
    const float width = std::max(label.fontSize * kCaretWidthEm, kCaretMinWidthPx / ppu);
    const glm::vec2 a = min + stop.baseline + glm::vec2(-width * 0.5f, -stop.descent);
    const glm::vec2 b = min + stop.baseline + glm::vec2(width * 0.5f, stop.ascent);
    LocalRect(m, PlainTexture(), true, a, b, white, white, color);
}

}  // namespace sky
