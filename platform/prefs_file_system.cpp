#include "platform/prefs_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/storage_sync.h"

namespace sky {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// A store name that holds something other than a regular file (a pipe, a
// device) is not read: a pipe would block the start until someone writes
// to it, a device could hand out endless bytes.
class NotARegularFileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "prefs"; }
    std::string message(int) const override { return "not a regular file"; }
};

std::error_code NotARegularFile() {
    static const NotARegularFileCategory category;
    return {1, category};
}

// "prefs.json" has no parent; its directory is the working one.
std::filesystem::path DirectoryOrCurrent(const std::filesystem::path& dir) { return dir.empty() ? "." : dir; }

}  // namespace

PrefsFileSystem::FileHandle DiskPrefsFileSystem::OpenForWrite(const std::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    // Owner only: the store holds the player's progress and nobody else's business.
    int fd;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = LastError();
        return kNoFile;
    }
    return fd;
}

std::size_t DiskPrefsFileSystem::Write(FileHandle file, std::string_view data, std::error_code& ec) {
    ec.clear();
    std::size_t done = 0;
    // A regular file may take fewer bytes than asked (a signal, a nearly full
    // disk); the rest is offered again until the system refuses with a reason
    // or takes nothing.
    while (done < data.size()) {
        ssize_t written = ::write(file, data.data() + done, data.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            ec = LastError();
            break;
        }
        if (written == 0) break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

bool DiskPrefsFileSystem::FlushFile(FileHandle file, std::error_code& ec) {
    ec.clear();
    if (::fsync(file) != 0) {
        ec = LastError();
        return false;
    }
    return true;
}

bool DiskPrefsFileSystem::Close(FileHandle file, std::error_code& ec) {
    ec.clear();
    // On Linux the descriptor is gone even when close fails, so it is never retried.
    if (::close(file) != 0 && errno != EINTR) {
        ec = LastError();
        return false;
    }
    return true;
}

bool DiskPrefsFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::error_code& ec) {
    ec.clear();
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ec = LastError();
        return false;
    }
    return true;
}

bool DiskPrefsFileSystem::FlushDirectory(const std::filesystem::path& dir, std::error_code& ec) {
    ec.clear();
    const std::filesystem::path name = DirectoryOrCurrent(dir);
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok) ec = LastError();
    ::close(fd);
    if (ok) PersistDataFolder();
    return ok;
}

bool DiskPrefsFileSystem::Remove(const std::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    if (::unlink(file.c_str()) != 0) {
        ec = LastError();
        return false;
    }
    return true;
}

std::optional<std::string> DiskPrefsFileSystem::ReadFile(const std::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not block the open
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = LastError();
        return std::nullopt;
    }
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ec = LastError();
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        ec = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory) : NotARegularFile();
        ::close(fd);
        return std::nullopt;
    }
    if (info.st_size > 0) text.reserve(std::min(static_cast<std::size_t>(info.st_size), kReadLimitBytes + 1));
    char buffer[16 * 1024];
    while (text.size() <= kReadLimitBytes) {
        ssize_t got = ::read(fd, buffer, std::min(sizeof(buffer), kReadLimitBytes + 1 - text.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            ec = LastError();
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

bool DiskPrefsFileSystem::Exists(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

bool DiskPrefsFileSystem::CreateDirectories(const std::filesystem::path& dir, std::error_code& ec) {
    ec.clear();
    if (dir.empty()) return true;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    return true;
}

std::shared_ptr<PrefsFileSystem> RealPrefsFileSystem() {
    static const std::shared_ptr<PrefsFileSystem> shared = std::make_shared<DiskPrefsFileSystem>();
    return shared;
}

}  // namespace sky
