// The game driven from the page around it: in a browser, the page's script
// (and a test driving the page) sends the script driver's commands and
// reads their answers, on the running game in its canvas.
//
// Provides: InstallPageDriver, called once the windowed game has started.
// In a browser (app/web/page_driver.cpp) it makes `skyturret.command(LINE)`
// of the page run LINE as the script driver runs it and answer its JSON
// lines; each frame a command runs is a whole frame of the window, as with
// --script. On the desktop there is no page: it does nothing.
//
// Threading: the main loop (a page's script runs there too).
#pragma once

#include <functional>

namespace sky {

class GameSession;
class FrameCapture;

// `frame` runs one whole window frame and answers false once the game is to end.
void InstallPageDriver(GameSession& session, FrameCapture* capture, std::function<bool()> frame);

}  // namespace sky
