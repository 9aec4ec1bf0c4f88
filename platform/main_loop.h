// The program's frame loop, as the system runs it.
//
// Provides: RunMainLoop, which calls `iteration` once a frame until it
// returns false; MainLoopCanWait, whether an iteration may block the thread
// (to pace frames, or to sleep until an event while the game is hidden).
//
// On the desktop the loop is a plain loop on the calling thread: RunMainLoop
// returns once `iteration` has returned false, and an iteration may sleep.
// In a browser the page's frame callback (requestAnimationFrame) calls
// `iteration`, and the thread must go back to the page between frames:
// RunMainLoop never returns to its caller (the caller's stack is left as it
// is, not unwound, so what the iteration uses must live on the heap or in
// the caller's frame), and an iteration that wants to wait returns instead
// and is called again at the next frame.
//
// Threading: the main thread, once.
#pragma once

#include <functional>

namespace sky {

void RunMainLoop(std::function<bool()> iteration);
bool MainLoopCanWait();

}  // namespace sky
