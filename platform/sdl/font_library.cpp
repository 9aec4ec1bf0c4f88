/*
 * Turns rich text into positioned glyph quads, sprite boxes and caret stops, with FreeType drawing
 * the glyphs and an atlas holding their bitmaps. Init has to succeed first; until then a layout
 * comes out empty. Layout parses the text into runs, shapes them into items, breaks those into
 * lines, places the lines and emits the quads, each pass reading what the one before left in Impl.
 * Resolve picks a face for each character, and GlyphAt renders it once per pixel size and caches
 * it. Generation changes whenever quads handed out earlier no longer match the atlas or the chosen
 * faces.
 */
#include "platform/sdl/font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "platform/log.h"
#include "platform/rich_text.h"
#include "platform/sdl/font_files.h"
#include "platform/sdl/utf8.h"

namespace sky {
namespace {

// These values index faces, files and the names in Description, and fill the top four bits of the
// glyph key, so they have to stay within 0 to 15.
enum FaceId { kRegular = 0, kBold = 1, kChinese = 2, kJapanese = 3, kFaceCount = 4 };

constexpr int kMinBucketPx = 6;
constexpr int kMaxBucketPx = 256;
constexpr char32_t kObjectReplacement = 0xFFFC;

// An inline sprite: an em-square box standing a little below the baseline,
// like a Han character, with a small gap after it.
constexpr float kSpriteBottomEm = -0.12f;
constexpr float kSpriteSideEm = 1.0f;
constexpr float kSpriteGapEm = 0.08f;

std::string Joined(const std::vector<std::string>& patterns) {
    std::string out;
    for (const std::string& p : patterns) out += (out.empty() ? "\"" : ", \"") + p + "\"";
    return out;
}

}  // namespace

struct FontLibrary::Resolved {
    int face = kRegular;
    unsigned glyphIndex = 0;
    bool embolden = false;  // bold asked for, drawn from a face that is not bold
    bool missing = false;   // no font has it: the regular face's box glyph
};

// Measured in pixels at the bucket size, not in units; the layout scales by size / bucket, so
// texts of slightly different sizes share one rendered glyph.
struct FontLibrary::Glyph {
    int page = -1;  // -1: nothing to draw (a space, or a glyph the atlas could not take)
    glm::vec2 uvMin{0.0f};
    glm::vec2 uvMax{0.0f};
    glm::vec2 offsetPx{0.0f};  // the padded bitmap's bottom-left from the pen, y up
    glm::vec2 sizePx{0.0f};
    float advancePx = 0.0f;  // at the bucket size, unhinted
};

// One character or sprite, in text order. Shaping fills in everything but x, which BreakLines
// sets. Newlines and control characters stay in the list because each still needs a caret stop.
struct FontLibrary::Item {
    char32_t codePoint = 0;
    int run = 0;
    float size = 0.0f;     // units
    float advance = 0.0f;  // units
    float kern = 0.0f;     // units, added before this item when it follows its pair on a line
    float x = 0.0f;        // on its line, units
    Glyph glyph;
    int bucketPx = 0;
    int spriteIndex = -1;
    bool italic = false;
    bool newline = false;
    bool space = false;
    bool invisible = false;  // takes a caret stop, no room (a control character)
    bool missing = false;
};

// BreakLines creates a line as Line{first, end}, so these two members have to stay in front;
// PlaceLines fills in the rest.
struct FontLibrary::Line {
    int first = 0;  // items [first, end)
    int end = 0;
    float width = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    float height = 0.0f;
    float x = 0.0f;         // start, box frame
    float baseline = 0.0f;  // box frame
};

struct FontLibrary::Impl {
    FT_Library library = nullptr;
    FT_Face faces[kFaceCount] = {nullptr, nullptr, nullptr, nullptr};
    std::string files[kFaceCount];
    mutable std::unordered_map<std::uint32_t, Resolved> resolved;
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    std::vector<RichTextRun> runs;
    std::vector<Item> items;
    std::vector<Line> lines;

    // Faces go before the library that made them, as closing the library frees what is left of
    // them. The null checks also cover an Impl dropped halfway through Init.
    ~Impl() {
        for (FT_Face& face : faces)
            if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Accepts a font only if it has a Unicode character map, which Resolve looks characters up in,
    // and scalable outlines, since GlyphAt asks for many sizes. On false the caller can go on to
    // its next pattern.
    bool Open(int id, const FoundFont& font) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, font.file.c_str(), font.index, &face) != 0) return false;
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || !FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return false;
        }
        faces[id] = face;
        files[id] = font.file + (font.index ? "#" + std::to_string(font.index) : "");
        return true;
    }
};

FontLibrary::FontLibrary(FontOptions options) : fontOptions(std::move(options)) {}
FontLibrary::~FontLibrary() = default;

bool FontLibrary::IsReady() const { return impl && impl->faces[kRegular]; }

// Builds into a local Impl and moves it into place only at the end, so a failed call leaves the
// fonts already loaded untouched. A regular face and at least one of the two Han faces are
// required; without a bold face, Resolve thickens the others instead. Missing fonts are gathered
// first, so one error can name both gaps.
bool FontLibrary::Init(std::string& error) {
    auto made = std::make_unique<Impl>();
    if (FT_Init_FreeType(&made->library) != 0) {
        error = "FreeType could not be initialised";
        return false;
    }
    if (!InitFontFiles(error)) return false;
    std::vector<std::string> problems;
    auto openFirst = [&](int id, const std::vector<std::string>& patterns) {
        for (const std::string& pattern : patterns)
            if (auto found = FindFont(pattern); found && made->Open(id, *found)) return true;
        return false;
    };
    if (!openFirst(kRegular, fontOptions.regular))
        problems.push_back("no font for Latin and Cyrillic text: looked for " + Joined(fontOptions.regular) +
                           " (Debian package fonts-dejavu-core)");
    openFirst(kBold, fontOptions.bold);
    const bool chinese = openFirst(kChinese, fontOptions.chinese);
    const bool japanese = openFirst(kJapanese, fontOptions.japanese);
    if (!chinese && !japanese)
        problems.push_back("no font for Chinese and Japanese text: looked for " + Joined(fontOptions.chinese) +
                           " and " + Joined(fontOptions.japanese) + " (Debian package fonts-noto-cjk)");
    if (!problems.empty()) {
        error.clear();
        for (const std::string& problem : problems) error += (error.empty() ? "" : "; ") + problem;
        return false;
    }
    const FT_Face regular = made->faces[kRegular];
    const float unitsPerEm = static_cast<float>(regular->units_per_EM);
    // Metrics per em, taken from the regular face alone, so a line's height does not depend on
    // which faces its characters come from. FreeType gives the descender as negative below the
    // baseline; descentRatio turns it positive.
    ascentRatio = static_cast<float>(regular->ascender) / unitsPerEm;
    descentRatio = -static_cast<float>(regular->descender) / unitsPerEm;
    lineHeightRatio = static_cast<float>(regular->height) / unitsPerEm;
    impl = std::move(made);
    // The new Impl starts with an empty glyph cache, so nothing would refer to bitmaps left from
    // earlier fonts.
    glyphAtlas.Clear();
    return true;
}

std::string FontLibrary::Description() const {
    if (!impl) return "no fonts";
    static const char* kNames[kFaceCount] = {"regular", "bold", "chinese", "japanese"};
    std::string out;
    for (int i = 0; i < kFaceCount; ++i)
        out += std::string(out.empty() ? "" : "; ") + kNames[i] + ": " + (impl->faces[i] ? impl->files[i] : "none");
    return out;
}

// Only the choice of face per character is forgotten. Rendered glyphs stay, because their key
// names the face they came from. Before Init the preference is simply kept for later.
void FontLibrary::SetHanPreference(HanPreference preference) {
    if (preference == hanPreference) return;
    hanPreference = preference;
    ++preferenceGeneration;
    if (impl) impl->resolved.clear();
}

// The preference count sits from bit 40 up, clear of the atlas count while that stays below 2^40,
// so a change in either one gives a new value.
std::uint64_t FontLibrary::Generation() const { return (preferenceGeneration << 40) ^ glyphAtlas.Generation(); }

// Rounds a pixel size so that near sizes share glyphs: whole pixels up to 64, steps of 4 up to
// 128, steps of 8 above. So 66 becomes 68, and 201 becomes 200. The result is kept within 6 to
// 256; the negated test sends NaN to the minimum as well.
int FontLibrary::BucketPx(float pixels) {
    if (!(pixels > 0.0f)) return kMinBucketPx;
    int px = static_cast<int>(std::lround(pixels));
    if (px > 128) px = (px + 4) / 8 * 8;
    else if (px > 64) px = (px + 2) / 4 * 4;
    return std::clamp(px, kMinBucketPx, kMaxBucketPx);
}

// The first face that has the character wins: the bold face if bold is asked for, then regular,
// the preferred Han face and the other one, the last three emboldened for bold text. A character
// found nowhere is cached too, as glyph 0 of the regular face, so the search is not repeated.
const FontLibrary::Resolved& FontLibrary::Resolve(char32_t codePoint, bool bold) const {
    // Code points end at 0x10FFFF, which leaves the top bit free for bold: 'A' is 0x41 and bold
    // 'A' is 0x80000041.
    const std::uint32_t key = static_cast<std::uint32_t>(codePoint) | (bold ? 0x80000000u : 0u);
    auto it = impl->resolved.find(key);
    if (it != impl->resolved.end()) return it->second;
    Resolved found;
    found.missing = true;
    auto tryFace = [&](int id, bool embolden) {
        FT_Face face = impl->faces[id];
        if (!face) return false;
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        // Index 0 is how FreeType says that the face lacks the character.
        if (index == 0) return false;
        found = Resolved{id, index, embolden, false};
        return true;
    };
    const int firstHan = hanPreference == HanPreference::Japanese ? kJapanese : kChinese;
    const int secondHan = firstHan == kJapanese ? kChinese : kJapanese;
    // U+FFFD marks text that was broken before it reached us: it shows as
    // the box, like any character no font has, never as a real glyph.
    const bool drawable = codePoint != kReplacementCharacter;
    if (drawable) {
        const bool boldFace = bold && impl->faces[kBold];
        const bool any = (boldFace && tryFace(kBold, false)) || tryFace(kRegular, bold) || tryFace(firstHan, bold) ||
                         tryFace(secondHan, bold);
        (void)any;
    }
    if (found.missing) found = Resolved{kRegular, 0, false, true};
    return impl->resolved.emplace(key, found).first->second;
}

// Returns a copy, not a reference, because a later call may clear the cache while items of the
// same layout still need their glyphs.
FontLibrary::Glyph FontLibrary::GlyphAt(const Resolved& resolved, int bucketPx) {
    // Face from bit 60, embolden at bit 59, bucket from bit 32, glyph index below. A bucket of at
    // most 256 needs nine bits and cannot reach the flags.
    const std::uint64_t key = (static_cast<std::uint64_t>(resolved.face) << 60) |
                              (static_cast<std::uint64_t>(resolved.embolden) << 59) |
                              (static_cast<std::uint64_t>(bucketPx) << 32) | resolved.glyphIndex;
    auto it = impl->glyphs.find(key);
    if (it != impl->glyphs.end()) return it->second;
    Glyph glyph;
    FT_Face face = impl->faces[resolved.face];
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(bucketPx));
    // Light hinting snaps stems to the pixel grid vertically only, which keeps
    // the letter shapes and the unhinted advances that layout scales.
    if (FT_Load_Glyph(face, resolved.glyphIndex, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (resolved.embolden) FT_GlyphSlot_Embolden(slot);
        // The linear advance is 16.16 fixed point, so 0xA8000 reads as 10.5 pixels. Emboldening
        // does not change it, hence the extra 1/24 em on the next line: 2 pixels at bucket 48.
        glyph.advancePx = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
        if (resolved.embolden) glyph.advancePx += static_cast<float>(bucketPx) / 24.0f;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) == 0 && slot->bitmap.width > 0 && slot->bitmap.rows > 0 &&
            slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const FT_Bitmap& bitmap = slot->bitmap;
            const int w = static_cast<int>(bitmap.width);
            const int h = static_cast<int>(bitmap.rows);
            GlyphAtlas::Region region;
            bool placed = glyphAtlas.Add(bitmap.buffer, w, h, bitmap.pitch, region);
            if (!placed && atlasClearAllowed) {
                // The atlas is full: start it again. Texture coordinates laid
                // out before now are stale, which the generation tells.
                glyphAtlas.Clear();
                // The cached glyphs point at pages that were just cleared, so both have to go
                // together. The slot still holds the current bitmap, which can be added again at
                // once.
                impl->glyphs.clear();
                placed = glyphAtlas.Add(bitmap.buffer, w, h, bitmap.pitch, region);
            }
            // Not kept when it found no room, so a later text tries again.
            if (!placed) return glyph;
            glyph.page = region.page;
            glyph.uvMin = region.uvMin;
            glyph.uvMax = region.uvMax;
            // The quad includes one pixel of padding on each side. A bitmap 10 rows high with its
            // top at 8 has its bottom at -2; the padded quad starts at -3 and is 12 high.
            glyph.offsetPx =
                glm::vec2(static_cast<float>(slot->bitmap_left - 1), static_cast<float>(slot->bitmap_top - h - 1));
            glyph.sizePx = glm::vec2(static_cast<float>(w + 2), static_cast<float>(h + 2));
        }
    }
    return impl->glyphs.emplace(key, glyph).first->second;
}

bool FontLibrary::HasGlyph(char32_t codePoint) const {
    if (!IsReady()) return false;
    return !Resolve(codePoint, false).missing;
}

// Reports each character once, in the order first met. Control characters are skipped because a
// layout draws nothing for them. The input is taken as plain text, so markup would be checked as
// characters.
std::vector<char32_t> FontLibrary::MissingGlyphs(std::string_view utf8) const {
    std::vector<char32_t> missing;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const char32_t c = DecodeUtf8(utf8, at);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == kObjectReplacement) continue;
        if (HasGlyph(c)) continue;
        if (std::find(missing.begin(), missing.end(), c) == missing.end()) missing.push_back(c);
    }
    return missing;
}

// The quads in out stay usable while Generation() equals the value stamped at the end; a holder of
// the layout can compare the two to know when to lay out again.
void FontLibrary::Layout(std::string_view richText, const TextLayoutOptions& options, TextLayout& out) {
    const std::uint64_t before = Generation();
    atlasClearAllowed = true;
    LayoutOnce(richText, options, out);
    // The atlas was cleared part-way: glyphs placed before that point
    // carry texture coordinates of the old pages.
    if (Generation() != before) {
        // With clearing off, the quads of the second pass all refer to the same pages. A glyph
        // that finds no room now goes undrawn but keeps its advance, so the text around it does
        // not shift.
        atlasClearAllowed = false;
        LayoutOnce(richText, options, out);
        atlasClearAllowed = true;
    }
    out.atlasGeneration = Generation();
}

// Runs a whole layout into the shared scratch, so measuring also renders glyphs and can clear the
// atlas, which makes layouts held elsewhere stale.
glm::vec2 FontLibrary::Measure(std::string_view richText, float fontSize, float maxWidth) {
    TextLayoutOptions options;
    options.fontSize = fontSize;
    options.boxSize = glm::vec2(maxWidth, 0.0f);
    options.align = TextAlign::Left;
    Layout(richText, options, scratch);
    return scratch.size;
}

void FontLibrary::LayoutOnce(std::string_view richText, const TextLayoutOptions& options, TextLayout& out) {
    // Emptied before the readiness check, so without fonts the caller gets an empty layout and not
    // the previous text.
    out.glyphs.clear();
    out.runs.clear();
    out.caretStops.clear();
    out.size = glm::vec2(0.0f);
    out.lineCount = 0;
    out.missingCount = 0;
    if (!IsReady()) return;
    const float ppu = options.pixelsPerUnit > 0.0f ? options.pixelsPerUnit : 1.0f;
    // Without wrapping the width is infinite and the overflow test cannot hold; newlines still end
    // lines.
    const float maxWidth = options.wrap ? options.boxSize.x : std::numeric_limits<float>::infinity();
    impl->runs = ParseRichText(richText);
    ShapeRuns(options, ppu, out);
    BreakLines(maxWidth);
    PlaceLines(options, out);
    EmitGlyphs(ppu, out);
}

// Characters, with their glyphs and advances; a style per run.
void FontLibrary::ShapeRuns(const TextLayoutOptions& options, float ppu, TextLayout& out) {
    std::vector<Item>& items = impl->items;
    items.clear();
    for (std::size_t r = 0; r < impl->runs.size(); ++r) {
        const RichTextRun& run = impl->runs[r];
        TextRunStyle style;
        if (run.color) {
            style.color = *run.color;
            style.hasColor = true;
        }
        // Sprite runs get a style too, so a placed glyph's run number indexes out.runs directly.
        out.runs.push_back(style);
        const float size = run.size ? *run.size : options.fontSize;
        // The bucket follows the size on screen: 20 units at 1.5 pixels per unit render at 30
        // pixels.
        const int bucket = BucketPx(size * ppu);
        if (run.spriteIndex >= 0) {
            Item item;
            item.codePoint = kObjectReplacement;
            item.run = static_cast<int>(r);
            item.size = size;
            item.spriteIndex = run.spriteIndex;
            item.advance = size * (kSpriteSideEm + kSpriteGapEm);
            items.push_back(item);
            continue;
        }
        ShapeRunText(run, static_cast<int>(r), size, bucket);
    }
}

// The characters of one run of text, each kerned against the one before it
// in the run.
void FontLibrary::ShapeRunText(const RichTextRun& run, int runIndex, float size, int bucket) {
    std::vector<Item>& items = impl->items;
    // Takes the bucket's rounding back out. Text of 66 units at one pixel per unit is rendered at
    // 68, and its advances are scaled by 66/68, so widths follow the exact size.
    const float unitsPerPx = size / static_cast<float>(bucket);
    // Points into the resolved map. Adding entries to an unordered_map does not move existing
    // ones, so it stays valid through the Resolve calls of this loop.
    const Resolved* previous = nullptr;
    std::size_t at = 0;
    while (at < run.text.size()) {
        Item item;
        item.codePoint = DecodeUtf8(run.text, at);
        item.run = runIndex;
        item.size = size;
        item.bucketPx = bucket;
        item.italic = run.italic;
        char32_t shown = item.codePoint;
        // A tab is measured as a space, while the item keeps the original code point.
        if (shown == '\t') shown = ' ';
        if (shown == '\n') {
            item.newline = true;
            items.push_back(item);
            previous = nullptr;
            continue;
        }
        if (shown < 0x20 || (shown >= 0x7F && shown < 0xA0)) {
            // Here previous is left alone, so the characters on either side of a control character
            // are still kerned as a pair.
            item.invisible = true;
            items.push_back(item);
            continue;
        }
        item.space = IsBreakingSpace(shown);
        const Resolved& resolved = Resolve(shown, run.bold);
        item.missing = resolved.missing;
        item.glyph = GlyphAt(resolved, bucket);
        item.advance = item.glyph.advancePx * unitsPerPx;
        // Kerning pairs exist only within one face, and the box of a missing character takes no
        // part in them.
        if (previous && previous->face == resolved.face && !previous->missing && !resolved.missing &&
            FT_HAS_KERNING(impl->faces[resolved.face])) {
            FT_Vector delta{0, 0};
            FT_Face face = impl->faces[resolved.face];
            // Unscaled kerning comes in font units, free of the bucket: -100 in a face of 2000
            // units per em is -2 at size 40.
            if (FT_Get_Kerning(face, previous->glyphIndex, resolved.glyphIndex, FT_KERNING_UNSCALED, &delta) == 0)
                item.kern = static_cast<float>(delta.x) / static_cast<float>(face->units_per_EM) * size;
        }
        previous = &resolved;
        items.push_back(item);
    }
}

// Lines: greedy, breaking at the last opportunity before the item that
// overflows; a word wider than the box breaks before that item.
void FontLibrary::BreakLines(float maxWidth) {
    std::vector<Item>& items = impl->items;
    std::vector<Line>& lines = impl->lines;
    lines.clear();
    const int count = static_cast<int>(items.size());
    // Lays items out again from the start of a line and returns the pen after them. The first
    // drops its kerning, because the character it was paired with stayed on the line above.
    auto placeFrom = [&](int first, int end) {
        float x = 0.0f;
        for (int i = first; i < end; ++i) {
            Item& item = items[static_cast<size_t>(i)];
            if (i > first) x += item.kern;
            item.x = x;
            x += item.advance;
        }
        return x;
    };
    auto breakAllowedAfter = [&](int i) {
        // Between items i and i + 1.
        if (i + 1 >= count) return false;
        const Item& a = items[static_cast<size_t>(i)];
        const Item& b = items[static_cast<size_t>(i + 1)];
        // In a row of spaces only the last allows a break, so they all stay at the end of the
        // line. Without a space, one of the two characters has to be of a kind that breaks freely,
        // and neither may forbid it: the first by NoBreakAfter, the second by NoBreakBefore.
        if (a.space) return !b.space;
        if (b.space || a.newline || b.newline) return false;
        if (!BreaksBetweenCharacters(a.codePoint) && !BreaksBetweenCharacters(b.codePoint)) return false;
        return !NoBreakBefore(b.codePoint) && !NoBreakAfter(a.codePoint);
    };
    int lineStart = 0;
    int lastBreak = -1;  // where the next line would start
    float x = 0.0f;
    for (int i = 0; i < count; ++i) {
        Item& item = items[static_cast<size_t>(i)];
        if (item.newline) {
            item.x = x;
            // The newline belongs to the line it ends. Text that finishes with one therefore gets
            // an empty last line from the push after the loop.
            lines.push_back(Line{lineStart, i + 1});
            lineStart = i + 1;
            lastBreak = -1;
            x = 0.0f;
            continue;
        }
        const float kern = i > lineStart ? item.kern : 0.0f;
        // Spaces may run past the edge without causing a break. Requiring i > lineStart leaves at
        // least one item on a line, even when the box is narrower than a character.
        if (!item.space && i > lineStart && x + kern + item.advance > maxWidth) {
            // With a width of 50 and characters 10 wide, "aaa bbb" overflows at the second b (50 +
            // 10). The last break is item 4, so the line takes items 0 to 3, the first b moves
            // down to x 0 and the second follows at 10.
            const int breakAt = lastBreak > lineStart ? lastBreak : i;
            lines.push_back(Line{lineStart, breakAt});
            lineStart = breakAt;
            lastBreak = -1;
            x = placeFrom(lineStart, i);
            for (int k = lineStart; k < i; ++k)
                if (breakAllowedAfter(k)) lastBreak = k + 1;
        }
        x += i > lineStart ? item.kern : 0.0f;
        item.x = x;
        x += item.advance;
        if (breakAllowedAfter(i)) lastBreak = i + 1;
    }
    // Pushed even when there are no items, so the list is never empty; PlaceLines and EmitGlyphs
    // call front() and back() on it without checking.
    lines.push_back(Line{lineStart, count});
}

// Line metrics and the block: each line's height from its largest text, its
// baseline and its place in the box.
void FontLibrary::PlaceLines(const TextLayoutOptions& options, TextLayout& out) {
    std::vector<Line>& lines = impl->lines;
    const std::vector<Item>& items = impl->items;
    float widest = 0.0f;
    float lastSize = options.fontSize;
    for (Line& line : lines) {
        float maxSize = 0.0f;
        for (int i = line.first; i < line.end; ++i) {
            const Item& item = items[static_cast<size_t>(i)];
            if (item.newline || item.invisible) continue;
            maxSize = std::max(maxSize, item.size);
            // Trailing spaces do not widen the line, so centred and right-aligned text goes by
            // what is visible. Spaces between words still count through the x of the item after
            // them.
            if (!item.space) line.width = std::max(line.width, item.x + item.advance);
        }
        // A line with nothing to measure takes the size of the line above, or the default font
        // size at the top of the text.
        if (maxSize <= 0.0f) maxSize = lastSize;
        lastSize = maxSize;
        line.ascent = maxSize * ascentRatio;
        line.descent = maxSize * descentRatio;
        line.height = maxSize * lineHeightRatio;
        widest = std::max(widest, line.width);
    }
    float blockHeight = lines.front().ascent + lines.back().descent;
    for (std::size_t k = 1; k < lines.size(); ++k) blockHeight += lines[k].height;
    // In a box of infinite width the lines are aligned against the widest one; otherwise centre
    // and right would give infinite positions.
    const float boxWidth = std::isfinite(options.boxSize.x) ? options.boxSize.x : widest;
    // Centres the block in a box whose bottom is at 0, with y up. A block 23 high in a box 50 high
    // has its top at 36.5 and its bottom at 13.5. A block taller than the box sticks out equally
    // at both ends.
    const float top = options.boxSize.y * 0.5f + blockHeight * 0.5f;
    float baseline = top - lines.front().ascent;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        Line& line = lines[k];
        if (k > 0) baseline -= line.height;
        line.baseline = baseline;
        switch (options.align) {
            case TextAlign::Left: line.x = 0.0f; break;
            case TextAlign::Center: line.x = (boxWidth - line.width) * 0.5f; break;
            case TextAlign::Right: line.x = boxWidth - line.width; break;
        }
    }
    out.size = glm::vec2(widest, blockHeight);
    out.lineCount = static_cast<int>(lines.size());
}

// Quads and caret stops.
void FontLibrary::EmitGlyphs(float ppu, TextLayout& out) {
    const std::vector<Line>& lines = impl->lines;
    const std::vector<Item>& items = impl->items;
    for (const Line& line : lines) {
        for (int i = line.first; i < line.end; ++i) {
            const Item& item = items[static_cast<size_t>(i)];
            const glm::vec2 pen(line.x + item.x, line.baseline);
            // Added before anything is skipped, so stop i belongs to item i; with the one at the
            // end, n items give n + 1 stops.
            out.caretStops.push_back(CaretStop{pen, line.ascent, line.descent});
            if (item.newline || item.invisible || item.space) continue;
            if (item.missing) ++out.missingCount;
            PlacedGlyph placed;
            placed.pen = pen;
            placed.run = item.run;
            placed.italic = item.italic;
            if (item.spriteIndex >= 0) {
                placed.spriteIndex = item.spriteIndex;
                placed.min = pen + glm::vec2(0.0f, kSpriteBottomEm * item.size);
                placed.max = placed.min + glm::vec2(kSpriteSideEm * item.size);
                placed.uvMin = glm::vec2(0.0f);
                placed.uvMax = glm::vec2(1.0f);
                // A sprite has no bucket, so its pixels are those of the output: 40 units at 2
                // pixels per unit are 80.
                placed.unitsPerPx = 1.0f / ppu;
                placed.sizePx = (placed.max - placed.min) * ppu;
                out.glyphs.push_back(placed);
                continue;
            }
            // No bitmap, or no room in the atlas: the caret stop and the advance remain, only the
            // quad is left out.
            if (item.glyph.page < 0) continue;
            placed.page = item.glyph.page;
            placed.unitsPerPx = item.size / static_cast<float>(item.bucketPx);
            placed.offsetPx = item.glyph.offsetPx;
            placed.sizePx = item.glyph.sizePx;
            // Scales bucket pixels back to units: at size 66 in bucket 68, a bitmap 34 pixels wide
            // covers 33 units.
            placed.min = pen + item.glyph.offsetPx * placed.unitsPerPx;
            placed.max = placed.min + item.glyph.sizePx * placed.unitsPerPx;
            placed.uvMin = item.glyph.uvMin;
            placed.uvMax = item.glyph.uvMax;
            out.glyphs.push_back(placed);
        }
    }
    // The stop after the last character: the end of the last line.
    const Line& last = lines.back();
    // An empty last line, as after a closing newline, puts the final stop at the line's start,
    // which already reflects the alignment.
    float endX = last.x;
    if (last.end > last.first) {
        const Item& item = items[static_cast<size_t>(last.end - 1)];
        endX = item.newline ? last.x : last.x + item.x + item.advance;
    }
    out.caretStops.push_back(CaretStop{glm::vec2(endX, last.baseline), last.ascent, last.descent});
}

}  // namespace sky
