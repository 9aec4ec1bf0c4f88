// The desktop game: the window, its frame loop, input, sound and
// screenshots around one GameSession.
//
// Each frame: the window's events (input queued for the interface, keys and
// buttons worked on the game's controls) -> session.Frame(dt) -> sound ->
// render at the drawable size -> swap. dt is the measured frame time,
// clamped to kMaxFrameSec so a stall does not jump the game, or exactly the
// fixed step when the command line gives --dt (then the windowed game is
// the headless game frame for frame: the game never reads the renderer).
// While the window has lost focus or is minimised no frame runs (the loop
// sleeps in SDL_WaitEvent), held input is let go and the sound is paused;
// focus back resumes with a fresh frame clock.
//
// Threading: the main thread (SDL video and GL).
#pragma once

#include <iosfwd>

namespace sky {

struct CommandLine;

inline constexpr float kMaxFrameSec = 0.1f;
// The exit code when there is no display to open a window on.
inline constexpr int kExitNoDisplay = 3;

// Runs the game in a window until the player closes it (or --frames have
// run). Returns the process exit code: 0 closed, kExitNoDisplay without a
// display, kExitDataFolderInUse (after a message box saying so) when another
// game holds the data folder, 1 when the window, the renderer or the game
// cannot start.
int RunDesktop(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace sky
