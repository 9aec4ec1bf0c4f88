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

// Runs `program` with `args`, feeding `input` on its standard input.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = "");

}  // namespace sky::test
