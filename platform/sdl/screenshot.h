// Where screenshots go: the user's pictures folder and a fresh file name in
// it. Rendering and writing the frame is the game's FrameCapture.
//
// Provides:
//   PicturesDirectory: the user's pictures folder: XDG_PICTURES_DIR from
//     the user-dirs.dirs file ($XDG_CONFIG_HOME, else ~/.config), else
//     ~/Pictures if it exists, else the fallback given (the game's data
//     folder).
//   NewScreenshotPath: <folder>/Skyturret/skyturret-YYYYMMDD-HHMMSS-NNN.png
//     for a local time, NNN its milliseconds, raised past any file of that
//     name already there, so two shots never overwrite each other.
//
// Threading: any; only reads the environment and the file system.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace sky {

// `home` and `configHome` as the environment gives them (configHome empty:
// home/.config).
std::filesystem::path PicturesDirectory(const std::filesystem::path& home, const std::filesystem::path& configHome,
                                        const std::filesystem::path& fallback);
// The same from $HOME and $XDG_CONFIG_HOME.
std::filesystem::path PicturesDirectory(const std::filesystem::path& fallback);

std::filesystem::path NewScreenshotPath(const std::filesystem::path& picturesFolder,
                                        std::chrono::system_clock::time_point when);

}  // namespace sky
