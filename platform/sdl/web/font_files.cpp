// The fonts of the browser build: DejaVu Sans and Noto Sans CJK, cut down
// to the characters of the game's texts by scripts/build-web.sh and shipped
// in the page's package under /fonts. A family not listed has no font here.
#include "platform/sdl/font_files.h"

#include <filesystem>
#include <system_error>

namespace sky {
namespace {

struct ShippedFont {
    const char* pattern;
    const char* file;
};

constexpr ShippedFont kShippedFonts[] = {
    {"DejaVu Sans", "/fonts/DejaVuSans.ttf"},
    {"DejaVu Sans:bold", "/fonts/DejaVuSans-Bold.ttf"},
    {"Noto Sans CJK SC", "/fonts/NotoSansCJK-SC.otf"},
    {"Noto Sans CJK JP", "/fonts/NotoSansCJK-JP.otf"},
};

}  // namespace

bool InitFontFiles(std::string&) { return true; }

std::optional<FoundFont> FindFont(const std::string& pattern) {
    for (const ShippedFont& font : kShippedFonts) {
        if (pattern != font.pattern) continue;
        std::error_code error;
        if (!std::filesystem::is_regular_file(font.file, error)) return std::nullopt;
        return FoundFont{font.file, 0};
    }
    return std::nullopt;
}

}  // namespace sky
