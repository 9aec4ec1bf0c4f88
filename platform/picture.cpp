/*
 * Checks picture files and caches one Picture for each path. Load answers from the cache first;
 * otherwise it resolves the path, reads the file and takes the size from the PNG header without
 * decoding pixels. A failed load is not remembered, so a later call tries the file again.
 */
#include "platform/picture.h"

#include "platform/resources.h"

namespace sky {

std::optional<Picture> ReadPngHeader(const std::string& bytes) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the IHDR chunk: length (4), "IHDR" (4), width (4), height (4).
    if (bytes.size() < 24) return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (static_cast<unsigned char>(bytes[static_cast<size_t>(i)]) != kSignature[i]) return std::nullopt;
    // The chunk type starts at 12: 8 signature bytes plus the 4 of the chunk length.
    if (bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
    // PNG numbers are big-endian: the bytes 00 00 02 80 give 640. The unsigned char casts stop
    // bytes above 0x7F from being sign-extended.
    auto readU32 = [&](size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3]));
    };
    unsigned width = readU32(16);
    unsigned height = readU32(20);
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return std::nullopt;
    Picture picture;
    picture.widthPx = static_cast<int>(width);
    picture.heightPx = static_cast<int>(height);
    return picture;
}

const Picture* PictureLibrary::Load(const std::string& relativePath, std::string& error) {
    if (auto* known = Find(relativePath)) return known;
    auto file = Resources::Resolve(relativePath);
    if (!file) {
        error = "picture path is not a safe content path";
        return nullptr;
    }
    auto bytes = ReadWholeFile(*file);
    if (!bytes) {
        error = "picture file is missing";
        return nullptr;
    }
    auto picture = ReadPngHeader(*bytes);
    if (!picture) {
        error = "picture file is not a PNG image";
        return nullptr;
    }
    picture->path = relativePath;
    auto& slot = pictures[relativePath];
    // Held by pointer, so the address handed out stays valid as the map grows.
    slot = std::make_unique<Picture>(*picture);
    return slot.get();
}

const Picture* PictureLibrary::Find(const std::string& relativePath) const {
    auto it = pictures.find(relativePath);
    return it == pictures.end() ? nullptr : it->second.get();
}

}  // namespace sky
