// Writing a whole file at a path the player names (a screenshot, the state
// file a tool watches).
//
// Provides: WriteWholeFile, which puts bytes at a path whole or not at all.
// They go to a new temporary file beside it ("<file>.tmp-<pid>-<n>", made
// with O_EXCL, so nothing already standing under that name is ever opened);
// every write and the close are checked; then the temporary file is renamed
// over the path, so a reader sees the old file or the new one, never half.
// Only a regular file or nothing is ever replaced: a device node, a pipe, a
// directory or a symbolic link at the path is left as it is and the write
// fails, since a rename over it would put a file where the system keeps
// something else (as root, in place of /dev/null). On any failure nothing is
// left behind, the old file is as it was, and `error` names the file and the
// system's reason ("No space left on device", "File too large").
//
// No flush to disk: these files are for the player and for tools reading
// them while the game runs, not a record the game must find after a power
// cut (the preference store is that, and flushes).
//
// Threading: any. Two writers of one path use two temporary files; the last
// rename wins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sky {

bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace sky
