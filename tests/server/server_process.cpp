/*
 * Runs the server binary as a forked child with its output on two pipes. The constructor blocks on
 * standard output until the first line gives the port, while a thread gathers standard error into
 * err under errMutex for Err and WaitForErr. Port 0 marks a failed start, and a positive pid marks
 * a child not yet reaped. Reap resets the pid, so a later Signal, Terminate or destructor no
 * longer sends a signal.
 */
#include "tests/server/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "tests/common/run_program.h"

namespace sky::test {

std::vector<ServerDatabase> ServerDatabases() { return {ServerDatabase::Sqlite, ServerDatabase::Postgres}; }

std::string ServerDatabaseLabel(ServerDatabase database) {
    return database == ServerDatabase::Sqlite ? "Sqlite" : "Postgres";
}

std::string UniqueName(const std::string& prefix) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix;
    for (int i = 0; i < 12; ++i) name.push_back(kLetters[random() % 36]);
    return name;
}

std::vector<std::string> FastServerArgs() { return {"--argon-ops", "1", "--argon-mem-kib", "8", "--threads", "2"}; }

ServerProcess::ServerProcess(ServerDatabase kind, std::vector<std::string> extraArgs, const std::string& reuse) {
    database = reuse;
    if (database.empty() && kind == ServerDatabase::Sqlite) database = (dir / "server.sqlite").string();
    // With reuse given, freshPostgres stays null: the object that created the database also drops
    // it, so it must outlive this one.
    if (database.empty() && kind == ServerDatabase::Postgres) {
        freshPostgres = std::make_unique<PostgresTestDatabase>();
        database = freshPostgres->url();
    }
    std::vector<std::string> args{kind == ServerDatabase::Sqlite ? "--db" : "--postgres", database};
    args.insert(args.end(), {"--port", "0"});
    for (std::string& arg : FastServerArgs()) args.push_back(std::move(arg));
    for (std::string& arg : extraArgs) args.push_back(std::move(arg));

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps other children from holding the write ends open, which would hide the
    // end of the output. The dup2 copies in the child lose the flag and survive the exec.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        ExecProgram(SKYTURRET_SERVER_BINARY, args);
    }
    // The parent's own write ends must go, or its reads would never see the end of the output
    // after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    errFd = errPipe[0];
    if (pid < 0) {
        close(outPipe[0]);
        close(errFd);
        errFd = -1;
        return;
    }
    // Standard error is read all along, so a chatty server never blocks on
    // a full pipe.
    errReader = std::thread([this] {
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(errFd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            // Taken only after the blocking read, so Err and WaitForErr are not held up while the
            // server is quiet.
            std::lock_guard lock(errMutex);
            if (n <= 0) {
                errEnded = true;
                errChanged.notify_all();
                return;
            }
            err.append(buffer, static_cast<std::size_t>(n));
            errChanged.notify_all();
        }
    });

    // The listening line, or the end of its output when it does not start.
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out.find('\n') == std::string::npos) {
        // Computed anew each round, so the 60 seconds bound the whole start and not each read.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{outPipe[0], POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        const ssize_t n = read(outPipe[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(outPipe[0]);
    firstLine = out.substr(0, out.find('\n'));
    startOutput = out;
    const std::string prefix = "listening on 127.0.0.1:";
    if (firstLine.starts_with(prefix)) port = static_cast<std::uint16_t>(std::stoi(firstLine.substr(prefix.size())));
}

ServerProcess::~ServerProcess() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        Reap();
    }
    // The reader ends when the dead child's pipe closes, so the join follows the kill, and errFd
    // is closed only once no read uses it. freshPostgres drops its database after this body, when
    // the server is gone.
    if (errReader.joinable()) errReader.join();
    if (errFd >= 0) close(errFd);
}

int ServerProcess::Reap() {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // The system may give a reaped pid to another process, so it must not be signalled again.
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerProcess::Signal(int signal) {
    if (pid > 0) kill(pid, signal);
}

int ServerProcess::WaitForExit() { return pid > 0 ? Reap() : -1; }

int ServerProcess::Terminate() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    return Reap();
}

bool ServerProcess::WaitForErr(const std::string& text, std::chrono::seconds bound) {
    std::unique_lock lock(errMutex);
    // The wait also ends when standard error does, so a server that died is noticed at once; the
    // second search then decides the answer. Text printed before the call counts too.
    return errChanged.wait_for(lock, bound, [&] { return err.find(text) != std::string::npos || errEnded; }) &&
           err.find(text) != std::string::npos;
}

std::string ServerProcess::Err() const {
    std::lock_guard lock(errMutex);
    return err;
}

}  // namespace sky::test
