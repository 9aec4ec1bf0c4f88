// Where the text's fonts come from: the font file for a family pattern.
//
// Provides: FoundFont (a file and the face's index in it); InitFontFiles,
// once before the first lookup; FindFont, the file of a pattern such as
// "DejaVu Sans" or "DejaVu Sans:bold", only when it is that family (and,
// for ":bold", a bold face).
//
// On the desktop the system's fonts, through fontconfig
// (platform/sdl/font_files.cpp); in a browser the fonts the page's package
// ships under /fonts (platform/sdl/web/font_files.cpp).
//
// Threading: the main loop.
#pragma once

#include <optional>
#include <string>

namespace sky {

struct FoundFont {
    std::string file;
    int index = 0;
};

// False with `error` when the lookup cannot work at all.
bool InitFontFiles(std::string& error);
std::optional<FoundFont> FindFont(const std::string& pattern);

}  // namespace sky
