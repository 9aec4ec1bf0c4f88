#include "platform/sdl/resolution_governor.h"

#include <algorithm>

namespace sky {

void ResolutionGovernor::SetBudget(double frameSec) {
    budgetSec = frameSec > 0.0 ? frameSec : 0.0;
    smoothedSec = budgetSec;
    scale = 1.0f;
    framesSinceChange = 0;
    framesWithinBudget = 0;
    probeWait = kProbeFrames;
    probing = false;
}

float ResolutionGovernor::Scale(float levelScale) const {
    if (budgetSec <= 0.0) return levelScale;
    return std::clamp(levelScale * scale, std::min(kFloorScale, levelScale), levelScale);
}

void ResolutionGovernor::ReportFrame(double frameSec, float levelScale) {
    if (budgetSec <= 0.0 || !(frameSec > 0.0) || !(levelScale > 0.0f)) return;
    // A stall (a screenshot written, a window dragged) is one frame, not a
    // trend: capped, one alone keeps the average under the threshold.
    frameSec = std::min(frameSec, budgetSec * 2.0);
    smoothedSec += (frameSec - smoothedSec) * 0.1;
    ++framesSinceChange;
    if (framesSinceChange < kSettleFrames) return;

    const float floor = std::min(1.0f, kFloorScale / levelScale);
    const bool over = smoothedSec > budgetSec * 1.15;
    if (over) {
        framesWithinBudget = 0;
        if (probing) probeWait = kFailedProbeFrames;  // the try did not hold: wait longer
        probing = false;
        if (scale > floor) {
            scale = std::max(floor, scale * kStepDown);
            framesSinceChange = 0;
            smoothedSec = budgetSec;
        }
        return;
    }
    probing = false;
    if (scale >= 1.0f) return;
    if (++framesWithinBudget < probeWait) return;
    scale = std::min(1.0f, scale * kStepUp);
    framesSinceChange = 0;
    framesWithinBudget = 0;
    probeWait = kProbeFrames;
    probing = true;
}

}  // namespace sky
