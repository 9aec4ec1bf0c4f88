// A fresh folder under the system's temporary folder, removed with the
// object, and whole-file byte helpers for tests that check files byte for byte.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sky::test {

// Gives a test its own directory on disk and moves files in and out as byte strings. The
// constructor creates the directory, operator/ builds paths in it for the two free functions, and
// the destructor deletes the tree. Failed creation, opening or writing throws, which stops the
// test at its cause.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyturret-prefs-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
        // pattern holds the real name only afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        dir = pattern;
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return dir; }
    std::filesystem::path operator/(std::string_view name) const { return dir / name; }

private:
    std::filesystem::path dir;
};

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sky::test
