/*
 * Forks the program with a pipe on each standard stream and collects its output in two buffers.
 * Drain does all the reading, for both ReadLine and Finish, and watches both outputs at once so
 * that a child filling one pipe cannot stall while the test waits on the other. A pid or
 * descriptor of -1 means there is nothing left to reap or close.
 */
#include "tests/common/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/common/run_program.h"

namespace sky::test {

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args) {
    int inPipe[2];
    int outPipe[2];
    int errPipe[2];
    // Without close-on-exec the child would keep a write end of its own input and never see it
    // end.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return;
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return;
    }
    pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies.
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        ExecProgram(program, args);
    }
    // The parent drops the child's ends; a write end kept here would stop the outputs from ever
    // reaching their end.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    in = inPipe[1];
    outFd = outPipe[0];
    errFd = errPipe[0];
    if (pid < 0) {
        close(in);
        close(outFd);
        close(errFd);
        in = outFd = errFd = -1;
    }
}

ChildProgram::~ChildProgram() {
    Kill();
    for (int fd : {in, outFd, errFd})
        if (fd >= 0) close(fd);
}

void ChildProgram::WriteLine(const std::string& line) {
    if (in < 0) return;
    const std::string text = line + "\n";
    size_t written = 0;
    // A child that has gone must not end the test with SIGPIPE.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    while (written < text.size()) {
        const ssize_t n = write(in, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // With SIGPIPE ignored, a write to a child that has gone fails here and the rest of the
        // line is dropped.
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

bool ChildProgram::Drain() {
    pollfd fds[2];
    int count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    if (count == 0) return false;
    // Waits without a time limit. An interrupted wait counts as progress, so the caller simply
    // tries again.
    if (poll(fds, static_cast<nfds_t>(count), -1) < 0) return errno == EINTR;
    for (int i = 0; i < count; ++i) {
        // A hang-up also sets revents, and the read then returns 0, which closes that output.
        if (!fds[i].revents) continue;
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        const bool isOut = fds[i].fd == outFd;
        if (n <= 0) {
            close(fds[i].fd);
            (isOut ? outFd : errFd) = -1;
            continue;
        }
        (isOut ? out : err).append(buffer, static_cast<size_t>(n));
    }
    return true;
}

std::optional<std::string> ChildProgram::ReadLine() {
    for (;;) {
        // One read may bring several lines: from "a\nb\nc" two calls return a and b, while c waits
        // for its newline. If the output ends first, c is not returned.
        const auto end = out.find('\n');
        if (end != std::string::npos) {
            std::string line = out.substr(0, end);
            out.erase(0, end + 1);
            return line;
        }
        if (outFd < 0 || !Drain()) return std::nullopt;
    }
}

int ChildProgram::Finish() {
    if (in >= 0) {
        close(in);
        in = -1;
    }
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
    while (Drain()) {}
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProgram::Kill() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
}

}  // namespace sky::test
