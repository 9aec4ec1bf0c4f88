/*
 * Turns relative resource names into files under one process-wide content root and reads them
 * whole. Both lookups pass through Resolve, which refuses a bad name before the disk is touched,
 * and then try the name with ".txt" before the bare name.
 */
#include "platform/resources.h"

#include <fstream>
#include <sstream>

namespace sky {
namespace {

std::filesystem::path& RootPath() {
    static std::filesystem::path root = "content";
    return root;
}

}  // namespace

void Resources::SetRoot(std::filesystem::path root) { RootPath() = std::move(root); }
const std::filesystem::path& Resources::Root() { return RootPath(); }

bool Resources::IsSafePath(std::string_view path) {
    // Joining an absolute path with operator/ would drop the root altogether.
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
    // Refuse every ".." segment, wherever it stands.
    size_t start = 0;
    // Compares whole segments: "a/../b" is refused at its second one, while "a..b" passes. After
    // the last segment, start becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::filesystem::path> Resources::Resolve(std::string_view relative) {
    if (!IsSafePath(relative)) return std::nullopt;
    return Root() / std::filesystem::path(std::string(relative));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload returns false for a missing file instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gives an empty string, not nothing.
    return text.str();
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    auto base = Resolve(path);
    if (!base) return std::nullopt;
    auto withExtension = *base;
    // Appends to the name rather than replacing an extension: "a.b" becomes "a.b.txt".
    withExtension += ".txt";
    if (auto text = ReadWholeFile(withExtension)) return text;
    return ReadWholeFile(*base);
}

bool Resources::Exists(std::string_view path) {
    auto base = Resolve(path);
    if (!base) return false;
    std::error_code ec;
    auto withExtension = *base;
    withExtension += ".txt";
    return std::filesystem::is_regular_file(withExtension, ec) || std::filesystem::is_regular_file(*base, ec);
}

}  // namespace sky
