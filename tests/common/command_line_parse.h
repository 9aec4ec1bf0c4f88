// The game's command line parsed as main() parses it, for the tests of its
// flags.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"

namespace sky::test {

struct Parsed {
    bool ok = false;
    int exitCode = 0;
    CommandLine line;
    std::string message;
};

// `args` without the program's name.
inline Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "skyturret");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    Parsed parsed;
    parsed.ok =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.line, parsed.message, parsed.exitCode);
    return parsed;
}

}  // namespace sky::test
