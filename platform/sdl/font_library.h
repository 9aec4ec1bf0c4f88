// Fonts of the interface: finding them, rasterising glyphs into the atlas,
// measuring and laying out text.
//
// Provides:
//   FontLibrary: Init finds the fonts through fontconfig - a Latin/Cyrillic
//     sans (regular and bold) and a CJK sans for Chinese and Japanese - and
//     fails naming every font it looked for and could not find. A code point
//     the style's face lacks falls back to the regular face (made bold by
//     FreeType when needed) and then to the CJK face, Japanese or Chinese
//     forms of the Han characters as SetHanPreference says. HasGlyph and
//     MissingGlyphs tell which text can be shown.
//   Layout turns a rich text (rich_text.h) into placed glyphs and inline
//     sprites inside a box: lines break at spaces and between CJK characters
//     (never before closing punctuation or small kana), at "\n", and inside a
//     word only when the word alone is wider than the box; each line aligns
//     left, centre or right, and the block is centred vertically. Kerning
//     comes from the font where it has a kerning table.
//   Measure: the size a text takes at a size and width.
//
// Glyphs are rasterised as hinted coverage bitmaps at a pixel size bucketed
// from the size they are drawn at (whole pixels up to 64 px, then steps of 4
// and 8 px, at most 256 px), not as a signed-distance atlas: interface text
// is small and dense (kanji at 16-30 px), where hinted bitmaps drawn one
// texel per pixel stay crisp and distance fields lose strokes, and a size
// that is close to its bucket needs no resampling at all. Each bucket size
// costs its glyphs once in the atlas; a full atlas is cleared and refilled.
//
// UTF-8 that is malformed decodes to U+FFFD (utf8.h). A character no font
// has, U+FFFD included, is laid out as the regular font's box glyph and
// counted in TextLayout::missingCount.
//
// Units: text sizes and layout positions in the caller's units (canvas units
// for screen widgets, world units for world-space ones); `pixelsPerUnit`
// says how many pixels one unit covers where the text is drawn, which picks
// the raster size. Layout boxes have their origin at the bottom left, y up.
// Threading: main loop only.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sdl/glyph_atlas.h"

namespace sky {

struct RichTextRun;

enum class TextAlign { Left, Center, Right };
enum class HanPreference { Chinese, Japanese };

// fontconfig patterns of the fonts to look for, first match wins.
struct FontOptions {
    std::vector<std::string> regular{"DejaVu Sans"};
    std::vector<std::string> bold{"DejaVu Sans:bold"};
    std::vector<std::string> chinese{"Noto Sans CJK SC"};
    std::vector<std::string> japanese{"Noto Sans CJK JP"};
};

struct TextLayoutOptions {
    float fontSize = 36.0f;                                           // units, for runs without a size tag
    float pixelsPerUnit = 1.0f;                                       // pixels one unit covers where drawn
    glm::vec2 boxSize{std::numeric_limits<float>::infinity(), 0.0f};  // units
    TextAlign align = TextAlign::Center;
    bool wrap = true;
};

struct PlacedGlyph {
    glm::vec2 pen{0.0f};  // the glyph's baseline origin, box frame, units
    glm::vec2 min{0.0f};  // its quad, box frame, units
    glm::vec2 max{0.0f};
    glm::vec2 offsetPx{0.0f};  // the quad's bottom-left from the pen, raster pixels
    glm::vec2 sizePx{0.0f};    // the quad's size, raster pixels
    float unitsPerPx = 1.0f;   // raster pixels to units (its size / its bucket)
    glm::vec2 uvMin{0.0f};     // top-left texel corner
    glm::vec2 uvMax{0.0f};
    int page = -1;         // atlas page; -1 for an inline sprite
    int spriteIndex = -1;  // >= 0: the inline sprite drawn in the quad
    int run = 0;           // the style run (TextLayout::runs)
    bool italic = false;
};

struct TextRunStyle {
    glm::vec4 color{1.0f};
    bool hasColor = false;  // a colour tag set `color`
};

// Where the caret stands before a character: on its line's baseline.
struct CaretStop {
    glm::vec2 baseline{0.0f};  // box frame, units
    float ascent = 0.0f;       // of the line, units
    float descent = 0.0f;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<TextRunStyle> runs;
    // One stop before each character (code point, inline sprite) of the
    // text as written without its tags, and one after the last.
    std::vector<CaretStop> caretStops;
    glm::vec2 size{0.0f};  // the widest line and the block's height, units
    int lineCount = 0;
    int missingCount = 0;               // characters drawn as the box glyph
    std::uint64_t atlasGeneration = 0;  // of the glyphs' texture coordinates
};

class FontLibrary {
public:
    explicit FontLibrary(FontOptions options = {});
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Finds and opens the fonts (no GL context needed). False with every
    // missing font named; the bold font and one of the two CJK fonts may be
    // missing (bold is then made from the regular one, and the one CJK font
    // serves both languages).
    bool Init(std::string& error);
    bool IsReady() const;
    // Which font files were found (for logs).
    std::string Description() const;

    // Han characters in Japanese or Chinese forms; changing it makes every
    // layout out of date (its atlasGeneration no longer matches).
    void SetHanPreference(HanPreference preference);
    HanPreference GetHanPreference() const { return hanPreference; }

    // Whether some font has a glyph for the code point. MissingGlyphs lists,
    // once each in order of appearance, the characters of `utf8` that no font
    // has; control characters and U+FFFC (an inline sprite's stand-in) need
    // none, and a malformed sequence is listed as U+FFFD.
    bool HasGlyph(char32_t codePoint) const;
    std::vector<char32_t> MissingGlyphs(std::string_view utf8) const;

    // Lays out rich text into `out`, reusing its storage.
    void Layout(std::string_view richText, const TextLayoutOptions& options, TextLayout& out);
    // The size of the laid-out text (widest line, block height), units.
    glm::vec2 Measure(std::string_view richText, float fontSize,
                      float maxWidth = std::numeric_limits<float>::infinity());

    // The raster size used for text drawn at `pixels`.
    static int BucketPx(float pixels);

    GlyphAtlas& atlas() { return glyphAtlas; }
    // Changes whenever texture coordinates of laid-out glyphs may have gone
    // stale (the atlas was cleared, the Han preference changed).
    std::uint64_t Generation() const;

    // Font metrics of the regular face per unit of font size.
    float AscentRatio() const { return ascentRatio; }
    float DescentRatio() const { return descentRatio; }
    float LineHeightRatio() const { return lineHeightRatio; }

private:
    struct Impl;
    struct Glyph;
    struct Resolved;
    struct Item;
    struct Line;

    const Resolved& Resolve(char32_t codePoint, bool bold) const;
    Glyph GlyphAt(const Resolved& resolved, int bucketPx);
    // One layout, in phases over impl's items and lines: characters, line
    // breaks, line placement, quads and caret stops.
    void LayoutOnce(std::string_view richText, const TextLayoutOptions& options, TextLayout& out);
    void ShapeRuns(const TextLayoutOptions& options, float ppu, TextLayout& out);
    void ShapeRunText(const RichTextRun& run, int runIndex, float size, int bucket);
    void BreakLines(float maxWidth);
    void PlaceLines(const TextLayoutOptions& options, TextLayout& out);
    void EmitGlyphs(float ppu, TextLayout& out);

    FontOptions fontOptions;
    std::unique_ptr<Impl> impl;
    GlyphAtlas glyphAtlas;
    HanPreference hanPreference = HanPreference::Chinese;
    std::uint64_t preferenceGeneration = 0;
    float ascentRatio = 0.93f;
    float descentRatio = 0.24f;
    float lineHeightRatio = 1.17f;
    TextLayout scratch;  // Measure's
    // Off for a layout's second pass: a text that alone overflows the atlas
    // draws what fits instead of clearing it again under its own feet.
    bool atlasClearAllowed = true;
};

}  // namespace sky
