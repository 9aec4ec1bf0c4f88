/*
 * Packs small bitmaps into square pages of pixels in memory and mirrors those pages to GL textures
 * on demand. Both adding methods pad the bitmap, let Allocate find a spot through Place, write the
 * pixels there and end in Finish, which widens the page's range of changed rows. No GL call
 * happens on that path; PageTexture later uploads the range and empties it. Clear drops the pages
 * but parks their texture names in spareTextures, and OpenPage hands them out again, so a texture
 * belongs to one page or to the spare list.
 */
#include "platform/sdl/glyph_atlas.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace sky {
namespace {

constexpr int kWhiteBlockPx = 4;
constexpr int kBorderPx = 1;
constexpr int kChannels = 4;
constexpr std::size_t kRowBytes = static_cast<std::size_t>(GlyphAtlas::kPageSizePx) * kChannels;
// Mipmap levels above the full size: a picture drawn at a quarter of its
// size still filters smoothly, and the one-pixel borders keep neighbours'
// bleeding at those levels to the outermost texel.
constexpr int kMaxMipLevel = 2;
// A shelf takes glyphs up to this much shorter than itself, so one size of
// text fills its own shelves instead of leaving tall gaps above short glyphs.
constexpr float kShelfFit = 0.7f;

}  // namespace

GlyphAtlas::~GlyphAtlas() {
    // A page that was never uploaded has texture 0 and is skipped, so an atlas used without a GL
    // context makes no GL call here.
    for (Page& page : pages)
        if (page.texture) glDeleteTextures(1, &page.texture);
    for (unsigned texture : spareTextures) glDeleteTextures(1, &texture);
}

void GlyphAtlas::OpenPage() {
    Page page;
    // Add writes only inside a glyph's border and relies on this zero fill for the border itself.
    page.pixels.assign(kRowBytes * kPageSizePx, 0);
    for (int y = 0; y < kWhiteBlockPx; ++y)
        std::memset(page.pixels.data() + static_cast<size_t>(y) * kRowBytes, 0xFF, kWhiteBlockPx * kChannels);
    // The opaque block sits on the first shelf, which glyphs then share.
    page.shelves.push_back(Shelf{0, kWhiteBlockPx + kBorderPx, kWhiteBlockPx + kBorderPx});
    // The first shelf is 5 pixels high (4 + 1), so Place lets in padded heights 4 and 5 only, and
    // the next shelf starts at row 5.
    page.nextShelfY = kWhiteBlockPx + kBorderPx;
    // The whole page counts as changed because a reused texture still holds the rows of its former
    // page, and PageTexture replaces only the rows in this range.
    page.dirtyMinY = 0;
    page.dirtyMaxY = kPageSizePx;
    if (!spareTextures.empty()) {
        page.texture = spareTextures.back();
        spareTextures.pop_back();
    }
    pages.push_back(std::move(page));
}

// The result is 2 / 1024 on both axes, the point where the block's four middle texels meet, so
// linear filtering reads only white. At mip level 2 the block shrinks to one texel, and this point
// is that texel's centre.
glm::vec2 GlyphAtlas::WhiteUv() const {
    const float centre = static_cast<float>(kWhiteBlockPx) * 0.5f / static_cast<float>(kPageSizePx);
    return glm::vec2(centre);
}

// First fit: a shelf of height 20 takes blocks 14 to 20 high if its row has width left. Otherwise
// a new shelf as high as the block opens below the last one, and that height is then fixed. On
// failure `at` is left unchanged.
bool GlyphAtlas::Place(Page& page, int widthPx, int heightPx, glm::ivec2& at) {
    for (Shelf& shelf : page.shelves) {
        if (heightPx > shelf.heightPx || static_cast<float>(heightPx) < kShelfFit * static_cast<float>(shelf.heightPx))
            continue;
        if (shelf.cursorX + widthPx > kPageSizePx) continue;
        at = {shelf.cursorX, shelf.y};
        shelf.cursorX += widthPx;
        return true;
    }
    if (page.nextShelfY + heightPx > kPageSizePx || widthPx > kPageSizePx) return false;
    page.shelves.push_back(Shelf{page.nextShelfY, heightPx, widthPx});
    at = {0, page.nextShelfY};
    page.nextShelfY += heightPx;
    return true;
}

int GlyphAtlas::Allocate(int paddedW, int paddedH, glm::ivec2& at) {
    // Tested before anything else, so a block that can never fit does not open a page.
    if (paddedW > kPageSizePx || paddedH > kPageSizePx) return -1;
    if (pages.empty()) OpenPage();
    // Earlier pages are tried first, so gaps left on them still fill up after later pages were
    // opened.
    for (int i = 0; i < PageCount(); ++i)
        if (Place(pages[static_cast<size_t>(i)], paddedW, paddedH, at)) return i;
    if (PageCount() >= kMaxPages) return -1;
    OpenPage();
    return Place(pages.back(), paddedW, paddedH, at) ? PageCount() - 1 : -1;
}

// Keeps one range that covers every change. After an upload it is [0, 0); a block at row 40 of
// height 12 makes it [40, 52), and one at row 10 of height 5 then makes it [10, 52). An empty
// range must take `y` as its start, or the minimum would stick at 0.
void GlyphAtlas::MarkDirty(Page& page, int y, int heightPx) {
    page.dirtyMinY = page.dirtyMaxY > page.dirtyMinY ? std::min(page.dirtyMinY, y) : y;
    page.dirtyMaxY = std::max(page.dirtyMaxY, y + heightPx);
}

void GlyphAtlas::Finish(Page& page, int pageIndex, glm::ivec2 at, int paddedW, int paddedH, Region& out) {
    MarkDirty(page, at.y, paddedH);
    const float inv = 1.0f / static_cast<float>(kPageSizePx);
    out.page = pageIndex;
    // For a 10 by 10 bitmap placed at (100, 40), originPx is (101, 41), while the texture
    // coordinates run from 100 / 1024 to 112 / 1024 across, border included.
    out.originPx = at + glm::ivec2(kBorderPx);
    out.uvMin = glm::vec2(at) * inv;
    out.uvMax = glm::vec2(at + glm::ivec2(paddedW, paddedH)) * inv;
}

bool GlyphAtlas::Add(const std::uint8_t* pixels, int widthPx, int heightPx, int pitchBytes, Region& out) {
    // A zero width or height is accepted: the border alone takes a 2-pixel side, no coverage is
    // read, and the caller still gets a valid region.
    if (widthPx < 0 || heightPx < 0) return false;
    const int paddedW = widthPx + 2 * kBorderPx;
    const int paddedH = heightPx + 2 * kBorderPx;
    glm::ivec2 at{0};
    const int pageIndex = Allocate(paddedW, paddedH, at);
    if (pageIndex < 0) return false;
    // Taken only after Allocate, which may grow `pages` and move its elements.
    Page& page = pages[static_cast<size_t>(pageIndex)];
    // The border rows and columns are already clear: a fresh or cleared page
    // is zero outside the opaque block, and regions never overlap.
    for (int y = 0; y < heightPx; ++y) {
        std::uint8_t* row = page.pixels.data() + static_cast<size_t>(at.y + kBorderPx + y) * kRowBytes +
                            static_cast<size_t>(at.x + kBorderPx) * kChannels;
        const std::uint8_t* coverage = pixels + static_cast<std::ptrdiff_t>(y) * pitchBytes;
        for (int x = 0; x < widthPx; ++x) {
            row[x * kChannels + 0] = 0xFF;
            row[x * kChannels + 1] = 0xFF;
            row[x * kChannels + 2] = 0xFF;
            row[x * kChannels + 3] = coverage[x];
        }
    }
    Finish(page, pageIndex, at, paddedW, paddedH, out);
    return true;
}

bool GlyphAtlas::AddPicture(const std::uint8_t* rgba, int widthPx, int heightPx, Region& out) {
    if (widthPx <= 0 || heightPx <= 0 || !rgba) return false;
    const int paddedW = widthPx + 2 * kBorderPx;
    const int paddedH = heightPx + 2 * kBorderPx;
    glm::ivec2 at{0};
    const int pageIndex = Allocate(paddedW, paddedH, at);
    if (pageIndex < 0) return false;
    Page& page = pages[static_cast<size_t>(pageIndex)];
    const std::size_t pictureRow = static_cast<std::size_t>(widthPx) * kChannels;
    // Runs one row past the picture at both ends; the clamp repeats the first and last rows there,
    // and the copies below fill the corners with the corner pixels.
    for (int y = -kBorderPx; y < heightPx + kBorderPx; ++y) {
        const int sourceY = std::clamp(y, 0, heightPx - 1);
        const std::uint8_t* source = rgba + static_cast<std::size_t>(sourceY) * pictureRow;
        std::uint8_t* row = page.pixels.data() + static_cast<size_t>(at.y + kBorderPx + y) * kRowBytes +
                            static_cast<size_t>(at.x) * kChannels;
        std::memcpy(row + kBorderPx * kChannels, source, pictureRow);
        for (int b = 0; b < kBorderPx; ++b) {
            std::memcpy(row + b * kChannels, source, kChannels);
            std::memcpy(row + (kBorderPx + widthPx + b) * kChannels, source + pictureRow - kChannels, kChannels);
        }
    }
    Finish(page, pageIndex, at, paddedW, paddedH, out);
    return true;
}

void GlyphAtlas::Clear() {
    for (Page& page : pages)
        if (page.texture) spareTextures.push_back(page.texture);
    // Regions handed out earlier now point at nothing, which the new generation number tells their
    // holders.
    pages.clear();
    ++generation;
}

unsigned GlyphAtlas::PageTexture(int pageIndex) {
    // Also keeps the clamp below valid, since its upper bound would be -1 with no pages.
    if (pages.empty()) OpenPage();
    pageIndex = std::clamp(pageIndex, 0, PageCount() - 1);
    Page& page = pages[static_cast<size_t>(pageIndex)];
    const bool fresh = page.texture == 0;
    if (fresh) {
        glGenTextures(1, &page.texture);
        glBindTexture(GL_TEXTURE_2D, page.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The mipmapped minifying filter needs every level up to this limit; glGenerateMipmap
        // fills just those, 512 and 256 pixels wide.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kMaxMipLevel);
    }
    if (fresh || page.dirtyMaxY > page.dirtyMinY) {
        glBindTexture(GL_TEXTURE_2D, page.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (fresh) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPageSizePx, kPageSizePx, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         page.pixels.data());
        } else {
            // Whole rows are sent, so the source is one contiguous run starting at the first
            // changed row.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirtyMinY, kPageSizePx, page.dirtyMaxY - page.dirtyMinY, GL_RGBA,
                            GL_UNSIGNED_BYTE, page.pixels.data() + static_cast<size_t>(page.dirtyMinY) * kRowBytes);
        }
        glGenerateMipmap(GL_TEXTURE_2D);
        page.dirtyMinY = page.dirtyMaxY = 0;
    }
    return page.texture;
}

}  // namespace sky
