/*
 * Lets callers link where no page sends commands.
 */
#include "app/page_driver.h"

namespace sky {

// Keeps neither pointer nor reference; `frame` is never called.
void InstallPageDriver(GameSession&, FrameCapture*, std::function<bool()>) {}

}  // namespace sky
