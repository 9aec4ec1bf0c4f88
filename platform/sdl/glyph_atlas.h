// The glyph atlas: rasterised glyphs and small interface pictures packed
// into RGBA pages, and the textures the interface samples them from.
//
// Provides: GlyphAtlas. Add places a glyph's coverage bitmap (stored as
// white with the coverage as alpha) and AddPicture an RGBA picture on the
// first page with room
// (shelf packing) and opens a new page when none has room, up to kMaxPages;
// past that it fails and the owner clears the atlas (Clear bumps
// Generation(), so anything holding texture coordinates of the old pages
// knows to rebuild). Every page keeps a small opaque block at its corner, so
// plain rectangles can be drawn from whichever page is bound without a
// texture change. Each glyph keeps a transparent one-pixel border, so a
// scaled glyph filters cleanly at its edges; a picture keeps a border of
// copies of its own edge pixels, so its edges filter as they would alone.
// Glyphs and pictures sharing pages is what lets a panel, its icon and its
// caption go out in one draw call.
//
// Textures are made and updated only in PageTexture (the rows that changed
// since the last call); the rest works without a GL context, which the glyph
// checks rely on. Text and pictures share one shader; page textures have a
// few mipmap levels for pictures drawn smaller than they are.
//
// Units: pixels of the atlas; texture coordinates 0..1 with v = 0 on the
// first (top) row.
// Threading: main loop only; PageTexture needs the current GL context, and
// the atlas must be destroyed while that context is current when textures
// were made.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace sky {

class GlyphAtlas {
public:
    static constexpr int kPageSizePx = 1024;
    static constexpr int kMaxPages = 8;

    struct Region {
        int page = -1;
        glm::ivec2 originPx{0};  // top-left of the bitmap (inside the border)
        glm::vec2 uvMin{0.0f};   // the bitmap with its border
        glm::vec2 uvMax{0.0f};
    };

    GlyphAtlas() = default;
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Copies a coverage bitmap (rows top first, `pitchBytes` apart) into the
    // atlas. False when it is larger than a page or every page is full.
    bool Add(const std::uint8_t* pixels, int widthPx, int heightPx, int pitchBytes, Region& out);
    // Copies RGBA rows (top first, tightly packed) into the atlas; false as
    // for Add. The picture's own texels are originPx .. originPx + size.
    bool AddPicture(const std::uint8_t* rgba, int widthPx, int heightPx, Region& out);
    // Drops every glyph (pages keep their textures for reuse).
    void Clear();

    int PageCount() const { return static_cast<int>(pages.size()); }
    std::uint64_t Generation() const { return generation; }
    // The centre of a page's opaque block.
    glm::vec2 WhiteUv() const;
    // The page's GL texture, brought up to date. Page 0 exists after the
    // first call even when nothing was added.
    unsigned PageTexture(int page);
    const std::vector<std::uint8_t>& PagePixels(int page) const { return pages[static_cast<size_t>(page)].pixels; }

private:
    struct Shelf {
        int y = 0;
        int heightPx = 0;
        int cursorX = 0;
    };
    struct Page {
        std::vector<std::uint8_t> pixels;
        std::vector<Shelf> shelves;
        int nextShelfY = 0;
        int dirtyMinY = 0;  // rows [dirtyMinY, dirtyMaxY) changed since the upload
        int dirtyMaxY = 0;
        unsigned texture = 0;
    };
    void OpenPage();
    bool Place(Page& page, int widthPx, int heightPx, glm::ivec2& at);
    // Finds room for a padded block; the page index, or -1.
    int Allocate(int paddedW, int paddedH, glm::ivec2& at);
    void MarkDirty(Page& page, int y, int heightPx);
    // Marks the written block for upload and fills `out` with where it lies.
    void Finish(Page& page, int pageIndex, glm::ivec2 at, int paddedW, int paddedH, Region& out);

    std::vector<Page> pages;
    std::vector<unsigned> spareTextures;  // of pages dropped by Clear
    std::uint64_t generation = 1;
};

}  // namespace sky
