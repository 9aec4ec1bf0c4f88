// Pictures: the 2D images of the interface (sprites), as content.
//
// Provides: Picture, a picture file of the content folder known by its
// relative path and its size in pixels, and PictureLibrary, which checks a
// picture file when the content is loaded (it must exist and be a PNG whose
// header gives its size) and hands out one Picture per path. Pixels are read
// by the renderer, not here.
//
// Threading: main loop only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace sky {

struct Picture {
    std::string path;  // relative to the content root, e.g. "Pictures/Avatars/avatar_0.png"
    int widthPx = 0;
    int heightPx = 0;
};

class PictureLibrary {
public:
    // The picture at `relativePath` under the resource root, or null with
    // `error` saying what is wrong with the file.
    const Picture* Load(const std::string& relativePath, std::string& error);
    const Picture* Find(const std::string& relativePath) const;
    std::size_t Count() const { return pictures.size(); }

private:
    std::map<std::string, std::unique_ptr<Picture>> pictures;
};

// Reads the size from a PNG file's header; nothing when the bytes are not a PNG.
std::optional<Picture> ReadPngHeader(const std::string& bytes);

}  // namespace sky
