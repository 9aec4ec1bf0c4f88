// Runs a program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace sky::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const;
};

// Runs `program` with `args`, feeding `input` on its standard input; in
// `workingDirectory` when one is given (exit code 127 when it cannot go there).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                         const std::string& workingDirectory = "");

// In a forked child: becomes `program` with `args`; exits 127 when it cannot.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace sky::test
