// A fresh folder under the system's temporary folder, removed with the object.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sky::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "skyturret-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir; }
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }

private:
    std::filesystem::path dir;
};

// Writes `bytes` to `file` byte for byte, creating its folders; throws when
// it cannot.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The bytes of `file`; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace sky::test
