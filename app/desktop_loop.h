// The desktop game: the window, its frame loop, input, sound and
// screenshots around one GameSession.
//
// Each frame: the window's events (input queued for the interface, keys and
// buttons worked on the game's controls) -> session.Frame(dt), the world's
// frame, to which the desktop input (at the input step), the sound and the
// drawing at the drawable size (at the render step) are attached as frame
// systems -> swap. The loop itself keeps only the window's events and the
// pacing: each frame starts on its deadline under the display settings'
// frame cap (platform/frame_pacer.h; none with --dt or a script, which count
// frames in game time), and the swap interval follows the vsync setting.
// dt is the measured frame time,
// clamped to kMaxFrameSec so a stall does not jump the game, or exactly the
// fixed step when the command line gives --dt (then the windowed game is
// the headless game frame for frame: the game never reads the renderer).
// While the window has lost focus or is minimised no frame runs (the loop
// sleeps in SDL_WaitEvent), held input is let go and the sound is paused;
// focus back resumes with a fresh frame clock.
//
// With --script the script driver runs the game in the window: its commands
// and answers are the headless ones, and each frame a command runs is a whole
// window frame of one fixed step (events, the step, sound, drawing), so the
// window stays live and `screenshot` saves what it shows. Game time moves
// only by those frames, hidden window or not; between commands the window
// keeps answering its events and redrawing. `quit`, the end of the script or
// closing the window ends the run.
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
// run, or the script has ended). Returns the process exit code: 0 closed,
// kExitNoDisplay without a display, kExitDataFolderInUse (after a message box
// saying so) when another game holds the data folder, 1 when the window, the
// renderer or the game cannot start, 2 when the script cannot be read.
int RunDesktop(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace sky
