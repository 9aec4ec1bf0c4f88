#include "platform/frame_pacer.h"

namespace sky {

double FramePacer::WaitSec(double nowSec, int capFps) {
    if (capFps <= 0) {
        scheduled = false;
        return 0.0;
    }
    const double periodSec = 1.0 / static_cast<double>(capFps);
    if (!scheduled || capFps != scheduledCapFps || nowSec >= nextDueSec + periodSec) {
        // A new schedule: this frame starts now, the next one a period on.
        scheduled = true;
        scheduledCapFps = capFps;
        nextDueSec = nowSec + periodSec;
        return 0.0;
    }
    // The frame starts on its deadline (or now, when it is a little late),
    // and the one after it a period after that deadline.
    const double waitSec = nextDueSec > nowSec ? nextDueSec - nowSec : 0.0;
    nextDueSec += periodSec;
    return waitSec;
}

bool FramePacer::Due(double nowSec, int capFps) {
    if (capFps > 0 && scheduled && capFps == scheduledCapFps) {
        const double periodSec = 1.0 / static_cast<double>(capFps);
        if (nowSec < nextDueSec - 0.25 * periodSec) return false;
    }
    WaitSec(nowSec, capFps);
    return true;
}

}  // namespace sky
