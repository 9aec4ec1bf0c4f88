// Screenshots: what the frame looks like, saved where the user keeps
// pictures.
//
// Provides:
//   PicturesDirectory: the user's pictures folder: XDG_PICTURES_DIR from
//     the user-dirs.dirs file ($XDG_CONFIG_HOME, else ~/.config), else
//     ~/Pictures if it exists, else the fallback given (the game's data
//     folder).
//   NewScreenshotPath: <folder>/Skyturret/skyturret-YYYYMMDD-HHMMSS-NNN.png
//     for a local time, NNN its milliseconds, raised past any file of that
//     name already there, so two shots never overwrite each other.
//   SaveScreenshot: renders the world's frame offscreen and writes it there.
//
// Units: pixels for sizes. Threading: the thread of the current GL context.
#pragma once

#include <chrono>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>

namespace sky {

class Renderer;
class World;

// `home` and `configHome` as the environment gives them (configHome empty:
// home/.config).
std::filesystem::path PicturesDirectory(const std::filesystem::path& home, const std::filesystem::path& configHome,
                                        const std::filesystem::path& fallback);
// The same from $HOME and $XDG_CONFIG_HOME.
std::filesystem::path PicturesDirectory(const std::filesystem::path& fallback);

std::filesystem::path NewScreenshotPath(const std::filesystem::path& picturesFolder,
                                        std::chrono::system_clock::time_point when);

// Renders `world` at `sizePx` and writes it under `picturesFolder` (its
// Skyturret folder made if needed). The file written in `written`; false
// with `error` when nothing could be rendered or written.
bool SaveScreenshot(Renderer& renderer, World& world, glm::ivec2 sizePx, const std::filesystem::path& picturesFolder,
                    std::filesystem::path& written, std::string& error);

}  // namespace sky
