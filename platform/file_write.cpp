#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/storage_sync.h"

namespace sky {
namespace {

// Bounds the search for a free temporary name, so a folder full of them
// cannot hold the game in a loop.
constexpr int kMaxTemporaryTries = 100;

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string Why(int error) { return std::generic_category().message(error); }

// Empty when `file` is missing or a regular file; else what stands there.
std::string NotRegular(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : "cannot be looked at: " + Why(errno);
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (S_ISLNK(info.st_mode)) return "is a symbolic link";
    if (S_ISFIFO(info.st_mode)) return "is a pipe";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "is a device";
    return "is not a regular file";
}

}  // namespace

bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
    error.clear();
    if (std::string what = NotRegular(file); !what.empty()) {
        error = Quoted(file) + " " + what + "; it is left as it is";
        return false;
    }
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kMaxTemporaryTries; ++tries) {
        temporary = file;
        temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        do {
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) {
            error = "cannot create " + Quoted(temporary) + ": " + Why(errno);
            return false;
        }
    }
    if (fd < 0) {
        error = "no free temporary name beside " + Quoted(file);
        return false;
    }
    // From here the temporary file is this call's own, to remove on failure.
    auto fail = [&](const std::string& what) {
        error = what;
        ::unlink(temporary.c_str());
        return false;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = n < 0 ? Why(errno) : "the disk took no more";
            ::close(fd);
            return fail("writing " + Quoted(file) + " stopped after " + std::to_string(done) + " of " +
                        std::to_string(bytes.size()) + " bytes: " + why);
        }
        done += static_cast<std::size_t>(n);
    }
    // A network or quota file system may report a lost write only here.
    if (::close(fd) != 0 && errno != EINTR) return fail("closing " + Quoted(temporary) + " failed: " + Why(errno));
    // Something may have been put at the path while this was writing.
    if (std::string what = NotRegular(file); !what.empty())
        return fail(Quoted(file) + " " + what + "; it is left as it is");
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return fail("cannot replace " + Quoted(file) + ": " + Why(errno));
    PersistDataFolder();
    return true;
}

}  // namespace sky
