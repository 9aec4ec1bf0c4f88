// The script driver: runs the game from a script of commands, one a line,
// and answers on standard output with one JSON object a line.
//
//   wait S | frames N            advance S game seconds / N frames
//   tree                         every node: path, kind, active flag, shown flag
//   tap|press|release PATH       click / hold / let go a control
//   text|value|visible PATH      a label's text / a slider's value or an image's fill / shown or not
//   rect PATH                    a widget's bounding rectangle in screen pixels
//                                from the top left, {"rect": [x, y, w, h],
//                                "screen": [width, height]}
//   call Component.Operation A…  run a named operation; answers {"result": …} when it returns one
//   axis X Y                     the aiming controls' two axes from now on, each held to [-1, 1]
//   records                      the four saved records as committed
//   state                        screen, time, balances, pilot, player aircraft, online
//   online                       frames until no network request waits for its
//                                callback (at most 10 s of real time), then
//                                {"online": {"ready", "inFlight", "connected"}}
//   drag FROM TO                 press on the widget FROM, move the pointer to
//                                the widget TO in steps a frame apart, release
//   screenshot FILE              render the frame to a PNG (offscreen when headless)
//   quit                         exit 0
//
// Blank lines and lines starting with "#" are skipped. Arguments may be
// quoted with double quotes. A command that cannot run answers
// {"error": "..."} and the run goes on; so does one with a number that is
// NaN, infinite or out of its range.
//
// Game time moves only by the driver's own frames, each one fixed step of
// the session. Headless a frame is the session's; in the window a frame hook
// makes each of them a whole window frame (events, the step, sound, drawing),
// and the hook's false (the window closed) ends the command and the script.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/json.h"

namespace sky {

class FrameCapture;
class GameSession;
class Node;

// Splits a command line into words; double quotes group words.
std::vector<std::string> SplitCommandLine(const std::string& line);

class ScriptDriver {
public:
    // `capture` renders screenshots; without one the driver makes its own
    // offscreen one when a script first asks for a screenshot.
    ScriptDriver(GameSession& session, std::ostream& out, FrameCapture* capture = nullptr);
    ~ScriptDriver();

    // Runs one frame in place of the session's own fixed step: it must step
    // the session by one Frame(), and returns false when the run must end.
    using FrameHook = std::function<bool()>;
    void SetFrameHook(FrameHook hook) { frameHook = std::move(hook); }

    // Runs one command line. False when the script asked to quit or the
    // frame hook ended the run.
    bool RunLine(const std::string& line);
    // Runs every line of `in` until it ends or a quit; returns the exit code.
    int Run(std::istream& in);
    // Answers {"error": message}: for a line the driver never sees (one its
    // reader had to refuse).
    void Error(const std::string& message);
    // How long `online` waits for the network, in real seconds.
    void SetOnlineBound(double seconds) { onlineBoundSec = seconds; }

private:
    friend struct ScriptCommands;
    void Answer(const Json& answer);
    void Drag(Node& from, Node& to);
    // One frame, through the hook when there is one; false once the run ends.
    bool Step();
    // `count` frames, fewer when the run ends.
    void Steps(long long count);

    FrameHook frameHook;
    bool ended = false;
    double onlineBoundSec = 10.0;

    GameSession& session;
    std::ostream& out;
    FrameCapture* capture = nullptr;
    std::unique_ptr<FrameCapture> ownCapture;
};

}  // namespace sky
