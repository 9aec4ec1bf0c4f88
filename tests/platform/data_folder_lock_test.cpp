// One game per data folder: the folder's lock.
#include "platform/data_folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/common/temp_dir.h"

namespace sky {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Checks the exclusive lock on a data folder by taking it and then looking at what is on disk. The
// helper ties the two results together: a lock comes back exactly when the outcome is Taken, and
// the error text is printed if they disagree. The lock lasts as long as the returned pointer, so
// the tests give it up with reset or by leaving a scope.
std::unique_ptr<DataFolderLock> Take(const std::filesystem::path& folder, DataFolderLock::Outcome& outcome) {
    std::string error;
    auto lock = DataFolderLock::Take(folder, outcome, error);
    EXPECT_EQ(lock != nullptr, outcome == DataFolderLock::Outcome::Taken) << error;
    return lock;
}

TEST(DataFolderLock, MakesAMissingFolderAndExcludesASecondLockUntilTheFirstGoes) {
    TempDir temp;
    const auto folder = temp / "data" / "skyturret";
    DataFolderLock::Outcome outcome;
    auto first = Take(folder, outcome);
    ASSERT_EQ(outcome, DataFolderLock::Outcome::Taken);
    EXPECT_EQ(first->File(), folder / "lock");

    // The second attempt comes from the same process while the first lock is held. A lock owned by
    // the process as a whole, such as a classic fcntl record lock, would let it through.
    auto second = Take(folder, outcome);
    EXPECT_EQ(outcome, DataFolderLock::Outcome::InUse);
    EXPECT_EQ(second, nullptr);

    first.reset();
    auto third = Take(folder, outcome);
    EXPECT_EQ(outcome, DataFolderLock::Outcome::Taken) << "the folder is free once the lock goes";
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "lock")) << "the file stays";
}

TEST(DataFolderLock, LeavesTheBytesOfAnExistingLockFileAsTheyAre) {
    TempDir temp;
    WriteFile(temp / "lock", "written by someone");
    DataFolderLock::Outcome outcome;
    {
        auto lock = Take(temp.path(), outcome);
        ASSERT_EQ(outcome, DataFolderLock::Outcome::Taken);
        EXPECT_EQ(ReadFile(temp / "lock"), "written by someone");
    }
    // Read again after the lock has gone out of scope: giving it up must not empty or delete the
    // file either.
    EXPECT_EQ(ReadFile(temp / "lock"), "written by someone");
}

TEST(DataFolderLock, OpensNothingButARegularFileAtTheLockFilesName) {
    TempDir temp;
    const auto pipeFolder = temp / "pipe";
    std::filesystem::create_directories(pipeFolder);
    // Opening a pipe only for reading or only for writing normally waits for the other end, so a
    // careless open would hang here instead of failing.
    ASSERT_EQ(mkfifo((pipeFolder / "lock").c_str(), 0600), 0);
    const auto dirFolder = temp / "dir";
    std::filesystem::create_directories(dirFolder / "lock");
    const auto linkFolder = temp / "link";
    std::filesystem::create_directories(linkFolder);
    WriteFile(temp / "target", "the link's target");
    std::filesystem::create_symlink(temp / "target", linkFolder / "lock");
    const auto fileFolder = temp / "file";
    WriteFile(fileFolder, "a file where the folder belongs");

    for (const auto& folder : {pipeFolder, dirFolder, linkFolder, fileFolder}) {
        SCOPED_TRACE(folder.filename().string());
        DataFolderLock::Outcome outcome;
        std::string error;
        EXPECT_EQ(DataFolderLock::Take(folder, outcome, error), nullptr);
        EXPECT_EQ(outcome, DataFolderLock::Outcome::Unavailable);
        EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipeFolder / "lock"));
    EXPECT_TRUE(std::filesystem::is_directory(dirFolder / "lock"));
    EXPECT_TRUE(std::filesystem::is_symlink(linkFolder / "lock"));
    EXPECT_EQ(ReadFile(temp / "target"), "the link's target");
    EXPECT_EQ(ReadFile(fileFolder), "a file where the folder belongs");
}

}  // namespace
}  // namespace sky
