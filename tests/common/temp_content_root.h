// A throw-away content root for tests that need packaged resources of their
// own (tables, definitions) instead of the game's real content.
//
// A fresh folder is created under the system's temporary directory; its
// subfolder "content" is the resource root for the life of the object. The
// root sits inside a folder of its own so that a test may also place a file
// just outside the root (to prove a path cannot reach it) without touching
// anything shared. The destructor deletes the whole folder and points the
// resource root back at the game's content folder, so one test's files never
// leak into another's.
#pragma once

#include <filesystem>
#include <string_view>

#include "tests/common/temp_dir.h"

namespace sky::test {

class TempContentRoot {
public:
    TempContentRoot();
    ~TempContentRoot();
    TempContentRoot(const TempContentRoot&) = delete;
    TempContentRoot& operator=(const TempContentRoot&) = delete;

    const std::filesystem::path& Root() const { return root; }

    // Writes (or overwrites) a file given relative to the root ("../x" lands
    // beside the root, still inside the temporary folder), creating its
    // folders; the text is written byte for byte.
    void Write(const std::filesystem::path& relative, std::string_view text) const;
    // Fills the root with a copy of the game's real content, for a test that
    // damages one file of it and starts the game on the rest.
    void CopyGameContent() const;

private:
    TempDir base;
    std::filesystem::path root;
};

}  // namespace sky::test
