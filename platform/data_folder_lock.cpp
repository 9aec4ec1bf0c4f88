#include "platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace sky {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string Why(int error) { return std::generic_category().message(error); }

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::Take(const std::filesystem::path& folder, Outcome& outcome,
                                                     std::string& error) {
    outcome = Outcome::Unavailable;
    error.clear();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot make the data folder " + Quoted(folder) + ": " + ec.message();
        return nullptr;
    }
    const std::filesystem::path file = folder / "lock";
    // Looked at before it is opened: opening a device can itself do
    // something (rewind a tape), and opening a pipe can wait for a writer.
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = Quoted(file) + " is not a regular file";
        return nullptr;
    }
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot open " + Quoted(file) + ": " + Why(errno);
        return nullptr;
    }
    // Something else may have taken the name between the look and the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = Quoted(file) + " is not a regular file";
        return nullptr;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) {
            outcome = Outcome::InUse;
            return nullptr;
        }
        error = "cannot lock " + Quoted(file) + ": " + Why(why);
        return nullptr;
    }
    outcome = Outcome::Taken;
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(file, fd));
}

DataFolderLock::~DataFolderLock() { ::close(descriptor); }

}  // namespace sky
