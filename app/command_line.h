// The game program's command line.
#pragma once

#include <string>
#include <vector>

#include "app/game_session.h"

namespace sky {

struct CommandLine {
    GameOptions game;
    bool headless = false;
    std::string script;  // "-" for standard input
    bool bot = false;
};

// Parses argv. On a wrong command line returns false with `message` (the
// usage text for --help, with exitCode 0).
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& message, int& exitCode);

}  // namespace sky
