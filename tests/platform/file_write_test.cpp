// Whole files at paths the player names: all or nothing, and only over a
// regular file.
#include "platform/file_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/temp_dir.h"

namespace sky {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Checks that a whole-file write either puts the complete new content in place or leaves the
// folder as it was. The tests read files back after WriteWholeFile and count the names directly in
// the folder, because a forgotten temporary file shows only in that count. A disk that refuses
// data is imitated in a forked child, which reports through its exit status.
size_t Entries(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WriteWholeFile, MakesANewFileOrReplacesARegularOneAndLeavesNothingElse) {
    TempDir temp;
    const auto file = temp / "state.json";
    std::string error;
    ASSERT_TRUE(WriteWholeFile(file, "first", error)) << error;
    EXPECT_EQ(ReadFile(file), "first");
    // Going from 3 MiB to nothing shows that a long text arrives whole and that none of it remains
    // under a shorter one.
    const std::string big(3 * 1024 * 1024, 'b');
    ASSERT_TRUE(WriteWholeFile(file, big, error)) << error;
    EXPECT_TRUE(ReadFile(file) == big);
    ASSERT_TRUE(WriteWholeFile(file, "", error)) << error;
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_EQ(Entries(temp.path()), 1u) << "no temporary file is left";

    EXPECT_FALSE(WriteWholeFile(temp / "missing" / "state.json", "x", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(Entries(temp.path()), 1u);
}

TEST(WriteWholeFile, LeavesAnythingButARegularFileAsItIs) {
    TempDir temp;
    const auto pipe = temp / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto folder = temp / "folder";
    WriteFile(folder / "inside", "kept");
    WriteFile(temp / "target", "the link's target");
    const auto link = temp / "link";
    std::filesystem::create_symlink(temp / "target", link);
    struct Case {
        std::filesystem::path path;
        const char* says;
    };
    const Case cases[] = {{pipe, "is a pipe"}, {folder, "is a directory"}, {link, "is a symbolic link"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteWholeFile(c.path, "{}", error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(ReadFile(folder / "inside"), "kept");
    EXPECT_EQ(Entries(folder), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(temp / "target"), "the link's target");
    // The four are the pipe, the folder, the link and its target.
    EXPECT_EQ(Entries(temp.path()), 4u) << "no temporary file is left";
}

// In a child process whose files may not grow past `limitBytes` (a full
// disk, as the writer sees it): 0 when the write failed and said why.
int WriteInLimitedChild(const std::filesystem::path& file, size_t bytes, rlim_t limitBytes) {
    // The limit applies to a whole process, and lowering the hard limit cannot be undone without
    // privileges, so the test process must not set it on itself.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal kills a process that exceeds its file size limit; ignored, it
        // lets the write return an error instead.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        std::string error;
        const bool written = WriteWholeFile(file, std::string(bytes, 'n'), error);
        // Status 1 means the write succeeded, 2 that the error does not name the file, and 3 above
        // that the limit could not be set. _exit skips the exit handlers and buffered output
        // inherited from the parent.
        _exit(written ? 1 : error.find(file.string()) == std::string::npos ? 2 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which matches none of its own statuses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WriteWholeFile, AWriteTheDiskRefusesFailsAndKeepsTheOldFile) {
    TempDir temp;
    const auto file = temp / "shot.png";
    WriteFile(file, "the old picture");
    EXPECT_EQ(WriteInLimitedChild(file, 100000, 4096), 0);
    EXPECT_EQ(ReadFile(file), "the old picture");
    EXPECT_EQ(Entries(temp.path()), 1u) << "no partial temporary file is left";

    const auto fresh = temp / "new.png";
    EXPECT_EQ(WriteInLimitedChild(fresh, 100000, 4096), 0);
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "no empty or partial file";
    // 1000 bytes fit under 4096, so the failures above come from the limit and not from running in
    // a child.
    EXPECT_EQ(WriteInLimitedChild(fresh, 1000, 4096), 1) << "a write within the limit succeeds";
}

}  // namespace
}  // namespace sky
