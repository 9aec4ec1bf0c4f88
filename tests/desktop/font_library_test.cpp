/*
 * Checks text drawing from bytes to atlas pixels: decoding UTF-8, finding glyphs, breaking and
 * aligning lines, and packing glyphs and pictures into pages. Most tests share one lazily made
 * font library; those that need a failed start, a page count from zero or a bare atlas make their
 * own. Layouts are judged by their glyph quads, runs and caret stops, in a space where y grows
 * upwards, so a later line has a smaller baseline. The localization test also reads the content
 * folder and fills program-wide tables, which it empties again at its end.
 */
#include "platform/sdl/font_library.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>

#include "meta/localization.h"
#include "platform/resources.h"
#include "platform/rich_text.h"
#include "platform/sdl/utf8.h"

namespace sky {
namespace {

// The lambda runs once, on the first call, and the library is never deleted, so references to it
// hold until the program ends. The lambda returns a value, so it can only use EXPECT: a failed
// Init is reported in whichever test called first, and later tests get the same unready library.
// That is why some of them assert IsReady before they go on.
FontLibrary& Fonts() {
    // One library for the whole program: opening the CJK collection is the
    // slow part, and nothing here depends on a fresh atlas.
    static FontLibrary* fonts = [] {
        auto* made = new FontLibrary();
        std::string error;
        EXPECT_TRUE(made->Init(error)) << error;
        return made;
    }();
    return *fonts;
}

// DecodeUtf8 moves the position on by itself, and the loop ends only because each call consumes at
// least one byte, malformed input included.
std::vector<char32_t> Decoded(std::string_view bytes) {
    std::vector<char32_t> out;
    std::size_t at = 0;
    while (at < bytes.size()) out.push_back(DecodeUtf8(bytes, at));
    return out;
}

// Encodes the character back to UTF-8 so that a failure message shows both its number and its
// shape. U+4E2D takes the three-byte branch: 0x4E2D >> 12 is 4 and gives E4, the middle six bits
// are 0x38 and give B8, the low six are 0x2D and give AD. The number is padded to four digits, so
// the letter A prints as U+0041.
std::string CodePointName(char32_t c) {
    std::string utf8;
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return fmt::format("U+{:04X} \"{}\"", static_cast<unsigned>(c), utf8);
}

// The text of a line as it was drawn: its glyphs' quads that share a
// baseline, left to right.
std::vector<float> Baselines(const TextLayout& layout) {
    // One entry for each distinct baseline, in the order the glyphs first reach it. Heights closer
    // than 0.01 count as the same line, and a line that places no glyph, such as an empty one, has
    // no entry.
    std::vector<float> baselines;
    for (const PlacedGlyph& glyph : layout.glyphs)
        if (std::none_of(baselines.begin(), baselines.end(),
                         [&](float b) { return std::fabs(b - glyph.pen.y) < 0.01f; }))
            baselines.push_back(glyph.pen.y);
    return baselines;
}

TEST(Utf8Decoding, MalformedBytesBecomeReplacementCharactersAndTheRestDecodes) {
    const char32_t R = kReplacementCharacter;
    // A broken sequence gives one replacement character together with the continuation bytes it
    // swallowed, and decoding resumes at the next byte: E4 before a bracket keeps the bracket, and
    // ED A0 80 gives one replacement, not three. The stray byte case is split into two literals
    // because a hex escape takes in every hex digit after it, and the letter b is one.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<char32_t> expected;
    } cases[] = {
        {"ascii and two scripts", "A\xD0\xAF\xE4\xB8\xAD", {'A', 0x42F, 0x4E2D}},
        {"four-byte character", "\xF0\x9F\x98\x80", {0x1F600}},
        {"stray continuation byte",
         "a\x80"
         "b",
         {'a', R, 'b'}},
        {"truncated at the end", "a\xE4\xB8", {'a', R}},
        {"truncated before ascii", "\xE4(", {R, '('}},
        {"overlong slash", "\xC0\xAF/", {R, '/'}},
        {"surrogate half", "\xED\xA0\x80z", {R, 'z'}},
        {"past the last code point", "\xF4\x90\x80\x80", {R}},
        {"lead byte no encoding uses", "\xF8\xFF", {R, R}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decoded(c.bytes), c.expected) << c.name;
}

TEST(FontLibrary, FindsGlyphsForEveryScriptOfTheGame) {
    FontLibrary& fonts = Fonts();
    ASSERT_TRUE(fonts.IsReady());
    // Latin with accents, Cyrillic, Han, hiragana, katakana, CJK punctuation.
    for (char32_t c :
         {U'A', U'z', U'ã', U'ç', U'ñ', U'¿', U'Я', U'ё', U'中', U'国', U'战', U'あ', U'ア', U'ー', U'。', U'、'})
        EXPECT_TRUE(fonts.HasGlyph(c)) << CodePointName(c);
    EXPECT_FALSE(fonts.HasGlyph(0xE000)) << "a private-use code point has no glyph";
    // The space cuts the sequence begun by E4 short, so it decodes to the replacement character;
    // EE 80 80 is U+E000. Both are reported, in the order of the text.
    EXPECT_EQ(fonts.MissingGlyphs("ok \xE4 ok\xEE\x80\x80"), (std::vector<char32_t>{kReplacementCharacter, 0xE000}));
    // EF BF BC is U+FFFC, the object replacement character.
    EXPECT_TRUE(fonts.MissingGlyphs("line\nnext\ttab \xEF\xBF\xBC").empty())
        << "controls and the inline sprite's stand-in need no glyph";
}

TEST(FontLibrary, InitNamesEveryFontItCouldNotFind) {
    // All three families are missing at once, so an Init that stopped at the first failure would
    // leave the other two names out of the error and fail the loop below.
    FontOptions options;
    options.regular = {"Skyturret Missing Sans"};
    options.chinese = {"Skyturret Missing Han SC"};
    options.japanese = {"Skyturret Missing Han JP"};
    FontLibrary fonts(options);
    std::string error;
    EXPECT_FALSE(fonts.Init(error));
    EXPECT_FALSE(fonts.IsReady());
    for (const char* name : {"Skyturret Missing Sans", "Skyturret Missing Han SC", "Skyturret Missing Han JP"})
        EXPECT_NE(error.find(name), std::string::npos) << error;
    // Laying out without fonts draws nothing rather than failing.
    TextLayout layout;
    fonts.Layout("text", {}, layout);
    EXPECT_TRUE(layout.glyphs.empty());
}

// Every text of every table, read with the game's own parser, can be drawn.
TEST(LocalizationTables, EveryTextOfEveryLanguageHasItsGlyphs) {
    FontLibrary& fonts = Fonts();
    ASSERT_TRUE(fonts.IsReady());
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    for (const char* code : {"ru", "en", "po", "es", "zh", "ja"}) {
        const std::string path =
            LocalizationSettings::GENERAL_PATH + code + "/" + LocalizationSettings::DEFAULT_LANG_FILE;
        const auto data = Resources::LoadText(path);
        ASSERT_TRUE(data) << "no table " << path;
        EXPECT_TRUE(Localization::Validate(path, *data).empty()) << "defective table " << path;
        // Each language is registered under its own name, GlyphCheck_ru for ru, so the lookups
        // below name the table just loaded.
        const std::string table = std::string("GlyphCheck_") + code;
        Localization::setFile(table, *data);
        int checked = 0;
        // The lines and keys below are views, so the text without comments is kept in a named
        // string that outlives the loop.
        const std::string text = Localization::deleteComents(*data);
        for (std::string_view line : Localization::EntryLines(text)) {
            // The key is what the game looks up: between the quotes before
            // the first separator.
            const std::string_view left = line.substr(0, line.find(Localization::SEPARATOR));
            const std::size_t open = left.find('"');
            // Searching from the right keeps quotes inside the key as part of it. A lone quote
            // makes both positions equal, and a line with none finds nothing; both are skipped and
            // not counted.
            const std::size_t close = left.rfind('"');
            if (open == std::string_view::npos || close <= open) continue;
            // Spaces just inside the quotes are trimmed before the lookup. The casts in the
            // trimming matter because isspace is undefined for negative values, which bytes of
            // non-Latin keys can be where char is signed.
            std::string_view quoted = left.substr(open + 1, close - open - 1);
            while (!quoted.empty() && std::isspace(static_cast<unsigned char>(quoted.front()))) quoted.remove_prefix(1);
            while (!quoted.empty() && std::isspace(static_cast<unsigned char>(quoted.back()))) quoted.remove_suffix(1);
            const std::string key(quoted);
            const std::string shown = Localization::getLocalizedString(table, key);
            // A key the table lacks answers with itself: the key was read wrong.
            EXPECT_NE(shown, key) << "language " << code << ": the table has no key \"" << key << "\"";
            // Tags are stripped first, so only characters that reach the screen need a glyph.
            for (char32_t missing : fonts.MissingGlyphs(StripRichText(shown)))
                ADD_FAILURE() << "language " << code << ", key \"" << key << "\": no glyph for "
                              << CodePointName(missing);
            ++checked;
        }
        // Guards against passing on nothing: if the parsing above skipped every line, no glyph
        // would have been checked.
        EXPECT_GT(checked, 50) << "language " << code << " has too few texts to be the real table";
    }
    Localization::Reset();
}

TEST(TextLayout, BreaksLinesWhereTheScriptAllows) {
    FontLibrary& fonts = Fonts();
    const float size = 20.0f;
    const float oneWord = fonts.Measure("alpha", size).x;
    // The wider of the two pairs, so that either pair fits a line of this width plus one while a
    // third word does not.
    const float twoWords = std::max(fonts.Measure("alpha beta", size).x, fonts.Measure("gamma delta", size).x);
    const struct {
        const char* name;
        std::string text;
        float width;
        int lines;
    } cases[] = {
        {"fits on one line", "alpha beta", 1000.0f, 1},
        {"breaks at spaces", "alpha beta gamma delta", twoWords + 1.0f, 2},
        {"keeps a new line", "alpha\nbeta", 1000.0f, 2},
        {"an empty line between", "alpha\n\nbeta", 1000.0f, 3},
        {"breaks inside a word wider than the box", "abcdefghijklmnopqrstuvwxyz", oneWord * 1.5f, 4},
        {"breaks between Han characters", "敌机击落数量统计敌机击落数量统计", size * 5.5f, 4},
        {"breaks between kana", "ミッションを読み込み中ミッションを読み込み中", size * 6.5f, 4},
    };
    // The expected counts for full-width text take each character as one font size wide. Sixteen
    // Han characters at 5.5 per line break as 5, 5, 5 and 1. The 22 Japanese characters at 6.5 per
    // line give four lines whether or not a small kana may begin one: 6, 6, 6, 4 or 6, 5, 6, 5.
    for (const auto& c : cases) {
        TextLayoutOptions options;
        options.fontSize = size;
        options.boxSize = {c.width, 100.0f};
        options.align = TextAlign::Left;
        TextLayout layout;
        fonts.Layout(c.text, options, layout);
        EXPECT_EQ(layout.lineCount, c.lines) << c.name;
        EXPECT_LE(layout.size.x, c.width + 0.01f) << c.name;
        for (const PlacedGlyph& glyph : layout.glyphs) EXPECT_LE(glyph.pen.x, c.width) << c.name;
    }
}

TEST(TextLayout, NeverStartsALineWithClosingPunctuation) {
    FontLibrary& fonts = Fonts();
    const float size = 20.0f;
    const std::string text = "読み込み中。設定、読み込み中。設定、読み込み中。設定、読み込み中。";
    const std::u32string decoded = [&] {
        std::u32string out;
        std::size_t at = 0;
        while (at < text.size()) out.push_back(DecodeUtf8(text, at));
        return out;
    }();
    // Every width from two to eight characters puts some line end on the
    // punctuation.
    for (float chars = 2.0f; chars <= 8.0f; chars += 0.5f) {
        TextLayoutOptions options;
        options.fontSize = size;
        options.boxSize = {size * chars, 100.0f};
        options.align = TextAlign::Left;
        TextLayout layout;
        fonts.Layout(text, options, layout);
        // The text has no tags, so stop i stands before character i and the last stop is the end.
        // The loop below relies on this match of indices.
        ASSERT_EQ(layout.caretStops.size(), decoded.size() + 1);
        // A stop lower than the one before it means character i opens a new line. Character 0 is
        // left out, as it starts the first line whatever it is.
        for (std::size_t i = 1; i < decoded.size(); ++i) {
            const bool startsLine = layout.caretStops[i].baseline.y < layout.caretStops[i - 1].baseline.y;
            if (startsLine) {
                EXPECT_FALSE(NoBreakBefore(decoded[i])) << "a line starts with " << CodePointName(decoded[i]);
            }
        }
    }
}

TEST(TextLayout, AlignsLinesAndCentresTheBlockInTheBox) {
    FontLibrary& fonts = Fonts();
    const glm::vec2 box{400.0f, 120.0f};
    for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
        TextLayoutOptions options;
        options.fontSize = 24.0f;
        options.boxSize = box;
        options.align = align;
        TextLayout layout;
        fonts.Layout("Hangar\nShop and boxes", options, layout);
        ASSERT_EQ(layout.lineCount, 2);
        ASSERT_FALSE(layout.glyphs.empty());
        // Per line: where its first glyph starts and its last one ends.
        for (float baseline : Baselines(layout)) {
            float left = 1e9f;
            float right = -1e9f;
            for (const PlacedGlyph& glyph : layout.glyphs) {
                // Only glyphs of the line being measured count. Its left edge is taken from the
                // pen and its right edge from the quad, which differ by side bearings, hence the
                // slack below.
                if (std::fabs(glyph.pen.y - baseline) > 0.01f) continue;
                left = std::min(left, glyph.pen.x);
                right = std::max(right, glyph.max.x);
            }
            const float slack = 4.0f;  // side bearings
            if (align == TextAlign::Left) {
                EXPECT_NEAR(left, 0.0f, slack);
            }
            if (align == TextAlign::Right) {
                EXPECT_NEAR(right, box.x, slack);
            }
            if (align == TextAlign::Center) {
                EXPECT_NEAR((left + right) * 0.5f, box.x * 0.5f, slack);
            }
        }
        const CaretStop& first = layout.caretStops.front();
        const CaretStop& last = layout.caretStops.back();
        // The block runs from the first line's ascent to the last line's descent, which is a
        // positive distance below the baseline. In a box 120 high its middle must lie at 60.
        const float top = first.baseline.y + first.ascent;
        const float bottom = last.baseline.y - last.descent;
        EXPECT_NEAR((top + bottom) * 0.5f, box.y * 0.5f, 0.01f);
        EXPECT_NEAR(top - bottom, layout.size.y, 0.01f);
    }
}

TEST(TextLayout, KernsPairsTheFontKerns) {
    FontLibrary& fonts = Fonts();
    const float size = 100.0f;
    // Measured together the pair is kerned; measured one by one the letters keep their full
    // advances. The large size makes the difference clear the margin of 1.
    const float pair = fonts.Measure("AV", size).x;
    const float apart = fonts.Measure("A", size).x + fonts.Measure("V", size).x;
    EXPECT_LT(pair, apart - 1.0f);
}

TEST(TextLayout, ColourSizeAndSpriteTagsShapeTheRuns) {
    FontLibrary& fonts = Fonts();
    TextLayoutOptions options;
    options.fontSize = 20.0f;
    options.align = TextAlign::Left;
    TextLayout layout;
    // Glyphs 0 to 3 are Buy5, 4 is the sprite, 5 to 7 are now and 8 is the exclamation mark.
    // Spaces place no glyph but still have caret stops: in the last check # stands for the sprite,
    // which makes 11 characters and 12 stops.
    fonts.Layout("Buy 5<sprite=0> <color=#FF0000>now</color><size=40>!</size>", options, layout);
    // "Buy5" + sprite + "now" + "!": spaces place nothing.
    ASSERT_EQ(layout.glyphs.size(), 9u);
    const PlacedGlyph& sprite = layout.glyphs[4];
    EXPECT_EQ(sprite.spriteIndex, 0);
    EXPECT_EQ(sprite.page, -1);
    EXPECT_NEAR(sprite.max.y - sprite.min.y, 20.0f, 0.01f) << "an inline sprite stands as tall as the text";
    EXPECT_GT(sprite.min.x, layout.glyphs[3].pen.x);
    const TextRunStyle& red = layout.runs[static_cast<std::size_t>(layout.glyphs[5].run)];
    EXPECT_TRUE(red.hasColor);
    EXPECT_EQ(red.color, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(layout.runs[static_cast<std::size_t>(layout.glyphs[0].run)].hasColor);
    const PlacedGlyph& big = layout.glyphs[8];
    // The mark is set at twice the size of the B; 1.6 leaves room for the two shapes not being
    // equally tall.
    EXPECT_GT(big.max.y - big.min.y, 1.6f * (layout.glyphs[0].max.y - layout.glyphs[0].min.y));
    // Caret stops: the text as written without tags, plus its end.
    EXPECT_EQ(layout.caretStops.size(), std::string_view("Buy 5# now!").size() + 1);
}

TEST(TextLayout, AnyBytesLayOutWithOneCaretStopPerCharacter) {
    FontLibrary& fonts = Fonts();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    TextLayout layout;
    // The fixed seed repeats the same inputs on each run of a build. They can hold broken UTF-8,
    // stray angle brackets or nothing at all, and empty input still has one stop. The layout is
    // reused, so anything left from the round before would show as a wrong count.
    for (int round = 0; round < 500; ++round) {
        std::string bytes;
        const int n = length(random);
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(byte(random)));
        TextLayoutOptions options;
        options.fontSize = 18.0f;
        options.boxSize = {60.0f, 40.0f};
        fonts.Layout(bytes, options, layout);
        // What the parser keeps as text decodes to the stops.
        std::size_t characters = 0;
        for (const RichTextRun& run : ParseRichText(bytes))
            characters += run.spriteIndex >= 0 ? 1 : Decoded(run.text).size();
        EXPECT_EQ(layout.caretStops.size(), characters + 1) << "round " << round;
        for (const PlacedGlyph& glyph : layout.glyphs) {
            EXPECT_TRUE(std::isfinite(glyph.min.x) && std::isfinite(glyph.max.y));
            // An upper bound only, because an inline sprite has page -1.
            EXPECT_LT(glyph.page, fonts.atlas().PageCount());
        }
    }
}

TEST(GlyphAtlas, AddsPagesWhenFullAndStartsAgainPastTheLast) {
    FontLibrary fonts;
    std::string error;
    ASSERT_TRUE(fonts.Init(error)) << error;
    // Distinct Han characters at a large size: a few hundred fill a page.
    auto hanText = [](char32_t first, int count) {
        // Writes the three-byte form directly, which is right only from U+0800 to U+FFFF; the
        // characters used here lie between U+4E00 and U+5B63.
        std::string out;
        for (int i = 0; i < count; ++i) {
            const char32_t c = first + static_cast<char32_t>(i);
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    };
    TextLayoutOptions options;
    options.fontSize = 120.0f;
    options.boxSize = {4000.0f, 100.0f};
    TextLayout layout;
    fonts.Layout(hanText(0x4E00, 100), options, layout);
    EXPECT_EQ(fonts.atlas().PageCount(), 2);
    const std::uint64_t before = fonts.Generation();
    // Far more than all pages hold: the atlas starts again and what this
    // text holds last is on pages that exist.
    for (int block = 0; block < 12; ++block) {
        // Blocks start 256 characters apart and take 100 each, so none repeats and all 1200 need
        // fresh room in the atlas.
        fonts.Layout(hanText(0x5000 + 0x100 * static_cast<char32_t>(block), 100), options, layout);
        // A restart in the middle of a layout would leave earlier glyphs pointing at discarded
        // places; equal generations show that the whole text belongs to the current pages.
        EXPECT_EQ(layout.atlasGeneration, fonts.Generation());
        EXPECT_EQ(layout.glyphs.size(), 100u);
        for (const PlacedGlyph& glyph : layout.glyphs) {
            ASSERT_GE(glyph.page, 0);
            ASSERT_LT(glyph.page, fonts.atlas().PageCount());
        }
    }
    // Shows that the atlas really did start again; without it the loop could pass with pages to
    // spare.
    EXPECT_NE(fonts.Generation(), before);
    EXPECT_LE(fonts.atlas().PageCount(), GlyphAtlas::kMaxPages);
}

TEST(GlyphAtlas, KeepsPicturesWithTheirColoursAndEdgesAndGlyphsAsWhiteCoverage) {
    GlyphAtlas atlas;
    // A 2 x 2 picture: red, green on the top row; blue, half-transparent white below.
    const std::uint8_t picture[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    GlyphAtlas::Region region;
    ASSERT_TRUE(atlas.AddPicture(picture, 2, 2, region));
    const std::uint8_t coverage[3] = {10, 200, 255};
    GlyphAtlas::Region glyph;
    ASSERT_TRUE(atlas.Add(coverage, 3, 1, 3, glyph));
    // Taken after both additions. The glyph is read from this same page below, which holds because
    // two such tiny regions share the first page of a new atlas.
    const std::vector<std::uint8_t>& pixels = atlas.PagePixels(region.page);
    auto at = [&](glm::ivec2 p) {
        const std::size_t i =
            (static_cast<std::size_t>(p.y) * GlyphAtlas::kPageSizePx + static_cast<std::size_t>(p.x)) * 4;
        return glm::ivec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
    };
    const glm::ivec2 o = region.originPx;
    EXPECT_EQ(at(o), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(at(o + glm::ivec2(1, 0)), glm::ivec4(0, 255, 0, 255));
    EXPECT_EQ(at(o + glm::ivec2(1, 1)), glm::ivec4(255, 255, 255, 128));
    // The border repeats the edge, corners included, so filtering at the
    // picture's edge never reads a neighbour.
    EXPECT_EQ(at(o + glm::ivec2(-1, 0)), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(at(o + glm::ivec2(-1, -1)), glm::ivec4(255, 0, 0, 255));
    // In a picture 2 wide and 2 high, offset 2 is the first pixel past the edge, so this corner
    // repeats the half-transparent white and the next check repeats the blue below it.
    EXPECT_EQ(at(o + glm::ivec2(2, 2)), glm::ivec4(255, 255, 255, 128));
    EXPECT_EQ(at(o + glm::ivec2(0, 2)), glm::ivec4(0, 0, 255, 255));
    // A glyph is white with its coverage as alpha, in a clear border.
    EXPECT_EQ(at(glyph.originPx), glm::ivec4(255, 255, 255, 10));
    EXPECT_EQ(at(glyph.originPx + glm::ivec2(2, 0)), glm::ivec4(255, 255, 255, 255));
    EXPECT_EQ(at(glyph.originPx + glm::ivec2(3, 0)).a, 0);
    EXPECT_EQ(at(glyph.originPx + glm::ivec2(0, -1)).a, 0);
    // Nothing larger than a page, nothing empty.
    std::vector<std::uint8_t> huge(static_cast<std::size_t>(GlyphAtlas::kPageSizePx) * 4 * 4, 0);
    // The buffer holds exactly the four rows named here. The picture alone is as wide as a page,
    // which leaves no room for the border on its two sides.
    EXPECT_FALSE(atlas.AddPicture(huge.data(), GlyphAtlas::kPageSizePx, 4, region));
    EXPECT_FALSE(atlas.AddPicture(picture, 0, 2, region));
}

}  // namespace
}  // namespace sky
