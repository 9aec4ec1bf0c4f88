// The frame loop in a browser: one iteration per animation frame of the page.
#include <emscripten.h>

#include "platform/main_loop.h"

namespace sky {
namespace {

std::function<bool()>& Iteration() {
    static std::function<bool()> iteration;
    return iteration;
}

void OneFrame() {
    if (!Iteration() || !Iteration()()) {
        // The game has ended: the page keeps its last picture.
        emscripten_cancel_main_loop();
        Iteration() = nullptr;
    }
}

}  // namespace

void RunMainLoop(std::function<bool()> iteration) {
    Iteration() = std::move(iteration);
    // 0 frames a second: the page's own frame rate (requestAnimationFrame);
    // true: this call does not return, as a loop would not.
    emscripten_set_main_loop(OneFrame, 0, true);
}

bool MainLoopCanWait() { return false; }

}  // namespace sky
