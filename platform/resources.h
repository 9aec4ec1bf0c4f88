// Packaged text resources, addressed by path.
//
// Provides: the game's read-only content, addressed by a path relative to the
// content root without extension ("Localization/en/Default" is the file
// Localization/en/Default.txt under the root). Also the content root itself,
// for loaders of JSON definitions and pictures.
//
// A resource path is outside input whenever part of it comes from saved data
// (a language code read from the settings record): paths that are absolute,
// contain "..", a backslash or a NUL are refused, so no path can leave the
// content root.
//
// Threading: main loop only. Reads are synchronous.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sky {

class Resources {
public:
    // The folder all resource paths are relative to.
    static void SetRoot(std::filesystem::path root);
    static const std::filesystem::path& Root();

    // True when the path is a safe relative resource path.
    static bool IsSafePath(std::string_view path);

    // The text of a resource, or nothing when it does not exist or the path
    // is refused. "X" is looked up as "X.txt", then as "X" itself.
    static std::optional<std::string> LoadText(std::string_view path);
    static bool Exists(std::string_view path);

    // The full file name of a content file given relative to the root, or
    // nothing when the path is refused.
    static std::optional<std::filesystem::path> Resolve(std::string_view relative);
};

// Reads a whole file; nothing when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace sky
