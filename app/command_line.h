// The game program's command line.
#pragma once

#include <string>
#include <vector>

#include "app/game_session.h"

namespace sky {

// The game server the program plays against when no --server is given: the
// local one the run script starts on a loopback port.
inline constexpr const char* kDefaultServerUrl = "http://127.0.0.1:47615/";
// `--server none`: play offline, with no backend client at all.
inline constexpr const char* kNoServer = "none";

struct CommandLine {
    GameOptions game;
    bool headless = false;
    std::string script;  // "-" for standard input
    bool bot = false;
    bool fixedStep = false;  // --dt given: the window steps exactly game.stepSec a frame too
    // A timed series of captures (both set or neither): count > 0 when asked for.
    double captureEverySec = 0.0;
    int captureCount = 0;
    std::string stateFile;          // rewritten after every frame (tests, tools)
    long long quitAfterFrames = 0;  // the window closes after this many frames (0: when the player closes it)
};

// Parses argv. On a wrong command line returns false with `message` (the
// usage text for --help, with exitCode 0).
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& message, int& exitCode);

}  // namespace sky
