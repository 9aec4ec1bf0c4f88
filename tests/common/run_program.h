// Runs a program as a child process and collects what it printed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sky::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const;
};

// Runs `program` with `args`, feeding `input` on its standard input.
// `inChild` runs in the child just before the exec (limits, signal
// dispositions); it must not allocate or take locks.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = "", const std::function<void()>& inChild = {});

// In a forked child: becomes `program` with `args`; exits 127 when it cannot.
// The game (as `program`, or as the program a wrapper in `args` runs) gets
// "--server none" unless the test gives its own --server, so no test talks
// to a server a developer happens to run on the default address.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);

// `args` as ExecProgram passes them on.
std::vector<std::string> OfflineGameArgs(const std::string& program, std::vector<std::string> args);

}  // namespace sky::test
