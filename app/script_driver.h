// The script driver: runs the game from a script of commands, one a line,
// and answers on standard output with one JSON object a line.
//
//   wait S | frames N            advance S game seconds / N frames
//   tree                         every node: path, kind, active flag, shown flag
//   tap|press|release PATH       click / hold / let go a control
//   text|value|visible PATH      a label's text / a slider's value or an image's fill / shown or not
//   call Component.Operation A…  run a named operation; answers {"result": …} when it returns one
//   records                      the four saved records as committed
//   state                        screen, time, balances, pilot, player aircraft
//   screenshot FILE              (needs the renderer)
//   quit                         exit 0
//
// Blank lines and lines starting with "#" are skipped. Arguments may be
// quoted with double quotes. A command that cannot run answers
// {"error": "..."} and the run goes on.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/json.h"

namespace sky {

class GameSession;

// Splits a command line into words; double quotes group words.
std::vector<std::string> SplitCommandLine(const std::string& line);

class ScriptDriver {
public:
    ScriptDriver(GameSession& session, std::ostream& out);

    // Runs one command line. False when the script asked to quit.
    bool RunLine(const std::string& line);
    // Runs every line of `in` until it ends or a quit; returns the exit code.
    int Run(std::istream& in);

private:
    void Answer(const Json& answer);
    void Error(const std::string& message);

    GameSession& session;
    std::ostream& out;
};

}  // namespace sky
