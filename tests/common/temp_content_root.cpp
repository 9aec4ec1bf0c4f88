/*
 * Redirects the resource root to a temporary folder while the object lives.
 */
#include "tests/common/temp_content_root.h"

#include "platform/resources.h"

namespace sky::test {

TempContentRoot::TempContentRoot() : base("skyturret-content"), root(base / "content") {
    std::filesystem::create_directories(root);
    Resources::SetRoot(root);
}

// The body runs before `base` is destroyed, so the resource root has already moved back when the
// folder is deleted.
TempContentRoot::~TempContentRoot() { Resources::SetRoot(SKYTURRET_TEST_CONTENT_DIR); }

void TempContentRoot::Write(const std::filesystem::path& relative, std::string_view text) const {
    WriteFile(root / relative, text);
}

void TempContentRoot::CopyGameContent() const {
    std::filesystem::copy(SKYTURRET_TEST_CONTENT_DIR, root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace sky::test
