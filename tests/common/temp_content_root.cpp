#include "tests/common/temp_content_root.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/resources.h"

namespace sky::test {

TempContentRoot::TempContentRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skyturret-content-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary content root");
    base = pattern;
    root = base / "content";
    std::filesystem::create_directories(root);
    Resources::SetRoot(root);
}

TempContentRoot::~TempContentRoot() {
    Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
}

void TempContentRoot::Write(const std::filesystem::path& relative, std::string_view text) const {
    const std::filesystem::path file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace sky::test
