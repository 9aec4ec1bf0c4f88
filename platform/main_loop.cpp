/*
 * Blocks the caller, running iterations back to back without pacing them.
 */
#include "platform/main_loop.h"

namespace sky {

void RunMainLoop(std::function<bool()> iteration) {
    while (iteration()) {}
}

bool MainLoopCanWait() { return true; }

}  // namespace sky
