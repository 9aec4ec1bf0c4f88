/*
 * Forks a child with its three standard streams on pipes, then feeds and drains them from one poll
 * loop until both outputs end, and only then reaps it. Arguments pass through OfflineGameArgs on
 * the way to the exec, so direct callers of ExecProgram get the same treatment as RunProgram.
 */
#include "tests/common/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace sky::test {

std::vector<std::string> ProgramResult::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A --server given anywhere, as its own argument or as --server=value, leaves the list unchanged.
// Otherwise the pair goes right after the game's path: a wrapper's {"5", game, "--x"} becomes
// {"5", game, "--server", "none", "--x"}.
std::vector<std::string> OfflineGameArgs(const std::string& program, std::vector<std::string> args) {
    const std::string game = SKYTURRET_GAME_BINARY;
    for (const std::string& arg : args)
        if (arg == "--server" || arg.rfind("--server=", 0) == 0) return args;
    if (program == game) {
        args.insert(args.begin(), {"--server", "none"});
        return args;
    }
    auto wrapped = std::find(args.begin(), args.end(), game);
    if (wrapped != args.end()) args.insert(wrapped + 1, {"--server", "none"});
    return args;
}

void ExecProgram(const std::string& program, const std::vector<std::string>& givenArgs) {
    const std::vector<std::string> args = OfflineGameArgs(program, givenArgs);
    // These pointers borrow from program and args, which must stay alive until execv has replaced
    // the process.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and the flushing of stdio buffers that the fork copied from
    // the test process.
    _exit(127);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::function<void()>& inChild) {
    int inPipe[2];
    int outPipe[2];
    int errPipe[2];
    ProgramResult result;
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The child must drop its copy of the input pipe's write end too, or it would never see
        // end of file on its standard input.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (inChild) inChild();
        ExecProgram(program, args);
    }
    close(inPipe[0]);
    // While the parent held these write ends, its reads would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    // Feed the input and drain both outputs together, so a chatty child
    // never blocks on a full pipe.
    size_t written = 0;
    int inFd = inPipe[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // Poll only promises room for some bytes; a blocking write of a large input could stall
        // here while the child waits for its output to be drained.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true;
    bool errOpen = true;
    char buffer[65536];
    while (outOpen || errOpen) {
        pollfd fds[3];
        int count = 0;
        if (outOpen) fds[count++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[count++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                ssize_t n = write(inFd, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                if (n < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n <= 0) {
                if (fds[i].fd == outPipe[0]) outOpen = false;
                else errOpen = false;
                continue;
            }
            (fds[i].fd == outPipe[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        }
    }
    // Still open when the child closed both outputs before taking all its input.
    if (inFd >= 0) close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace sky::test
