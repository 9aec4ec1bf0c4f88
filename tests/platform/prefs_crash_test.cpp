// Kills a committing process at random instants and checks what it left.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/log.h"
#include "platform/prefs.h"
#include "tests/common/temp_dir.h"

extern char** environ;

namespace sky {
namespace {

constexpr const char* kRecordKeys[] = {"gameData", "settings", "missions", "player_0"};

// The crash child, started with its standard output on a pipe. Killed and
// reaped when the object goes, so a failed assertion leaves no process behind.
class Child {
public:
    Child(const std::string& program, const std::filesystem::path& dataDir) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);  // the copy is not close-on-exec
        std::string programArg = program;
        std::string dirArg = dataDir.string();
        char* argv[] = {programArg.data(), dirArg.data(), nullptr};
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            pid = -1;
            throw std::runtime_error("cannot start " + program);
        }
        out = fds[0];
    }
    ~Child() {
        if (pid > 0) KillAndWait();
        if (out >= 0) ::close(out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next whole line the child wrote; false once its output is closed.
    bool NextLine(std::string& line) {
        for (;;) {
            const auto end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            char buffer[4096];
            const ssize_t got = ::read(out, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;  // a cut last line is no report
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // The wait status.
    int KillAndWait() {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        pid = -1;
        return status;
    }

private:
    pid_t pid = -1;
    int out = -1;
    std::string pending;
};

std::optional<unsigned long long> Counter(const std::string& line) {
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoull(line);
}

TEST(PrefsStoreCrash, AKilledCommitLeavesEitherTheOldOrTheNewStore) {
    const std::string program = std::string(SKYTURRET_TEST_TOOLS_DIR) + "/prefs_crash_child";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    std::mt19937 rng(0x5EED);
    constexpr int kRuns = 300;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Waiting for a few reported commits first (a wait on the child, not
        // on the clock) makes most kills land while an existing store is being
        // replaced; a delay spread evenly over its logarithm from 1 us to 4 ms
        // puts them at every stage of a commit.
        const int commitsFirst = std::uniform_int_distribution<int>(0, 3)(rng);
        const double logDelay = std::uniform_real_distribution<double>(0.0, std::log(4000.0))(rng);
        const auto delay = std::chrono::microseconds(static_cast<long>(std::exp(logDelay)));

        test::TempDir folder;
        unsigned long long lastReported = 0;
        {
            Child child(program, folder.path());
            std::string line;
            ASSERT_TRUE(child.NextLine(line) && line == "ready") << "the child did not start";
            for (int i = 0; i < commitsFirst; ++i) {
                ASSERT_TRUE(child.NextLine(line)) << "the child stopped committing";
                auto counter = Counter(line);
                ASSERT_TRUE(counter) << line;
                lastReported = *counter;
            }
            std::this_thread::sleep_for(delay);
            const int status = child.KillAndWait();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the child ended by itself (a failed commit?), status " << status;
            while (child.NextLine(line)) {
                auto counter = Counter(line);
                ASSERT_TRUE(counter) << line;
                lastReported = *counter;
            }
        }

        PrefsStore store(folder / "prefs.json");
        LogCapture capture;  // holds the note about a removed temporary file
        const PrefsLoadReport report = store.Load();
        ASSERT_TRUE(report.outcome == PrefsLoadOutcome::Loaded || report.outcome == PrefsLoadOutcome::NoFile)
            << "the store was torn: " << report.problem;
        EXPECT_FALSE(std::filesystem::exists(store.TemporaryFile()));
        if (report.outcome == PrefsLoadOutcome::NoFile) {
            EXPECT_EQ(lastReported, 0u) << "a reported commit is missing";
            continue;
        }
        std::optional<unsigned long long> stored;
        for (const char* key : kRecordKeys) {
            const auto text = store.CommittedString(key);
            ASSERT_TRUE(text) << key;
            const auto record = nlohmann::json::parse(*text, nullptr, false);
            ASSERT_TRUE(record.is_object() && record.contains("counter")) << key;
            const auto counter = record["counter"].get<unsigned long long>();
            if (!stored) stored = counter;
            ASSERT_EQ(counter, *stored) << "record " << key << " is from another commit";
        }
        EXPECT_TRUE(*stored == lastReported || *stored == lastReported + 1)
            << "stored " << *stored << ", last reported " << lastReported;
    }
}

}  // namespace
}  // namespace sky
