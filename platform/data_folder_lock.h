// One game per data folder.
//
// Provides: DataFolderLock, an exclusive lock on "<folder>/lock" held for
// the life of the object. Two games on one folder would each overwrite the
// other's saves (the last commit wins) and share the store's temporary file;
// the second one to start finds the folder locked and does not start.
//
// Take creates the folder when it is missing and the lock file in it when
// that is missing; it never replaces, truncates or removes a file, and opens
// nothing at the lock file's name that is not a regular file (a device node
// or a pipe there is refused unopened). The lock is flock's: it belongs to
// the open file, so the system lets go of it when the process ends, however
// it ends, and a crashed game never leaves its folder locked. The file stays
// when the lock goes: removing it would let a third game lock a new file
// while a second still holds the old one.
//
// Threading: any. Within one process two locks on the same folder exclude
// each other too (each opens the file anew).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace sky {

class DataFolderLock {
public:
    enum class Outcome {
        Taken,        // this object holds the folder
        InUse,        // another lock (another game) holds it
        Unavailable,  // the folder or its lock file cannot be made or locked; `error` says why
    };

    // The lock of `folder`, or null with the outcome and, unless InUse, why.
    static std::unique_ptr<DataFolderLock> Take(const std::filesystem::path& folder, Outcome& outcome,
                                                std::string& error);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    const std::filesystem::path& File() const { return file; }

private:
    DataFolderLock(std::filesystem::path file, int descriptor) : file(std::move(file)), descriptor(descriptor) {}
    std::filesystem::path file;
    int descriptor;
};

}  // namespace sky
