// The file operations a preference store needs, behind an interface.
//
// Provides: PrefsFileSystem, the handful of operations a crash-safe commit is
// made of (open a new file for writing, write, flush a file to disk, close,
// rename, flush a directory, remove, read a whole file, exists, create
// directories), and DiskPrefsFileSystem, the real one on POSIX calls. Tests
// derive from the real one to fail a chosen operation or to write only part
// of the bytes, which is how a full disk looks.
//
// Every operation reports failure through its result and a std::error_code
// (never an exception), so the store can name the failing step and the
// system's reason in its diagnostic.
//
// Threading: the real file system holds no state and may be used from any
// thread; a store uses it from the thread that owns the store.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sky {

class PrefsFileSystem {
public:
    // An open file. For the real file system it is the descriptor.
    using FileHandle = int;
    static constexpr FileHandle kNoFile = -1;
    // The most ReadFile gives of a file: 16 MiB.
    static constexpr std::size_t kReadLimitBytes = std::size_t{16} << 20;

    virtual ~PrefsFileSystem() = default;

    // Creates `file` or empties it if it exists, for writing. kNoFile on failure.
    virtual FileHandle OpenForWrite(const std::filesystem::path& file, std::error_code& ec) = 0;
    // Writes all of `data` unless the disk refuses part of it; returns the
    // bytes written. Fewer than data.size() is a failure (ec may be empty when
    // the system gave no reason, as for a short write).
    virtual std::size_t Write(FileHandle file, std::string_view data, std::error_code& ec) = 0;
    // Returns once the file's bytes are on the disk (fsync).
    virtual bool FlushFile(FileHandle file, std::error_code& ec) = 0;
    // Releases the handle whatever the result; a failure may mean written
    // bytes were lost.
    virtual bool Close(FileHandle file, std::error_code& ec) = 0;
    // Replaces `to` with `from` in one step: no one ever sees `to` missing or
    // half written.
    virtual bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) = 0;
    // Returns once the directory's entries (a rename into it) are on the disk.
    virtual bool FlushDirectory(const std::filesystem::path& dir, std::error_code& ec) = 0;
    virtual bool Remove(const std::filesystem::path& file, std::error_code& ec) = 0;
    // The whole file, byte for byte, when it is at most kReadLimitBytes long;
    // of a longer one its first kReadLimitBytes + 1 bytes, enough to tell it
    // is too long without holding a file of any size in memory. A missing
    // file gives nothing with ec == std::errc::no_such_file_or_directory.
    // Anything but a regular file at the name (a pipe, a device, a
    // directory) is not read: nothing with an error.
    virtual std::optional<std::string> ReadFile(const std::filesystem::path& file, std::error_code& ec) = 0;
    // True when something exists under the name, and also when that cannot
    // be told: a caller choosing a free name must never pick a taken one.
    virtual bool Exists(const std::filesystem::path& path) = 0;
    // Creates the directory and its parents; true if it exists afterwards.
    virtual bool CreateDirectories(const std::filesystem::path& dir, std::error_code& ec) = 0;
};

class DiskPrefsFileSystem : public PrefsFileSystem {
public:
    FileHandle OpenForWrite(const std::filesystem::path& file, std::error_code& ec) override;
    std::size_t Write(FileHandle file, std::string_view data, std::error_code& ec) override;
    bool FlushFile(FileHandle file, std::error_code& ec) override;
    bool Close(FileHandle file, std::error_code& ec) override;
    bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) override;
    bool FlushDirectory(const std::filesystem::path& dir, std::error_code& ec) override;
    bool Remove(const std::filesystem::path& file, std::error_code& ec) override;
    std::optional<std::string> ReadFile(const std::filesystem::path& file, std::error_code& ec) override;
    bool Exists(const std::filesystem::path& path) override;
    bool CreateDirectories(const std::filesystem::path& dir, std::error_code& ec) override;
};

// One shared real file system.
std::shared_ptr<PrefsFileSystem> RealPrefsFileSystem();

}  // namespace sky
