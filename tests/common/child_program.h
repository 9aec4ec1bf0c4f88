// A program run as a child process that a test talks to line by line while
// it runs: its standard input and output are pipes, and what it writes on
// standard error is kept. Killed and reaped when the object goes, so a
// failed assertion leaves no process behind.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sky::test {

class ChildProgram {
public:
    ChildProgram(const std::string& program, const std::vector<std::string>& args);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return pid > 0; }
    // Sends `line` and a newline to its standard input.
    void WriteLine(const std::string& line);
    // The next line it writes on standard output (without the newline);
    // nothing once its output has ended.
    std::optional<std::string> ReadLine();
    // Closes its input and waits for it to end: its exit code, -1 when it
    // did not exit normally.
    int Finish();
    // Ends it at once, as a crash would (SIGKILL), and reaps it.
    void Kill();
    // What it wrote on standard error so far.
    const std::string& Err() const { return err; }

private:
    // Reads whatever either output has; false once both have ended.
    bool Drain();
    pid_t pid = -1;
    int in = -1;
    int outFd = -1;
    int errFd = -1;
    std::string out;
    std::string err;
};

}  // namespace sky::test
