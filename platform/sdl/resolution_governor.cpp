#include "platform/sdl/resolution_governor.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sky {

namespace {

// Scales a step lands on exactly, compared with room for float rounding.
constexpr float kSameScale = 1e-4f;

}  // namespace

void ResolutionGovernor::SetBudget(double frameSec) {
    budgetSec = frameSec > 0.0 ? frameSec : 0.0;
    scale = 1.0f;
    shedding = false;
    failedWait = 0;
    trying = false;
    Changed();
}

float ResolutionGovernor::Scale(float levelScale) const {
    if (budgetSec <= 0.0) return levelScale;
    return std::clamp(levelScale * scale, std::min(kFloorScale, levelScale), levelScale);
}

// A new rung: its frames are judged afresh once it has settled (a new
// target's first frames cost more than the rest).
void ResolutionGovernor::Changed() {
    settleLeft = kSettleFrames;
    runSec = 0.0;
    runFrames = 0;
    overRuns = 0;
    withinFrames = 0;
    headroomFrames = 0;
}

void ResolutionGovernor::StepDown(float levelScale) {
    const float now = Scale(levelScale);
    const float floor = std::min(kFloorScale, levelScale);
    if (!shedding && now <= kShedScale + kSameScale) {
        shedding = true;
    } else if (now > floor + kSameScale) {
        // The resolution goes no lower than the shedding rung before the
        // effects have gone.
        const float lowest = shedding ? floor : std::max(floor, kShedScale);
        scale = std::max(lowest, now * kStepDown) / levelScale;
    } else {
        return;  // nothing left to give
    }
    Changed();
}

void ResolutionGovernor::StepUp(float levelScale) {
    const float now = Scale(levelScale);
    triedFromScale = scale;
    triedFromShedding = shedding;
    if (shedding && now >= std::min(kShedScale, levelScale) - kSameScale) {
        shedding = false;
    } else {
        const float highest = shedding ? std::min(kShedScale, levelScale) : levelScale;
        scale = std::min(highest, now * kStepUp) / levelScale;
        if (scale > 1.0f - kSameScale) scale = 1.0f;
    }
    Changed();
    trying = true;
}

void ResolutionGovernor::ReportFrame(double frameSec, float levelScale) {
    if (budgetSec <= 0.0 || !(frameSec > 0.0) || !(levelScale > 0.0f)) return;
    if (settleLeft > 0) {
        --settleLeft;
        return;
    }
    // A stall (a screenshot written, a window dragged) counts as two frames'
    // time, not its own: it moves one run's mean, and one run is not enough.
    runSec += std::min(frameSec, budgetSec * 2.0);
    if (++runFrames < kJudgeFrames) return;
    const double meanSec = runSec / runFrames;
    const int judged = runFrames;
    runSec = 0.0;
    runFrames = 0;

    if (meanSec > budgetSec * kOverBudget) {
        withinFrames = 0;
        headroomFrames = 0;
        if (trying) {
            // The step up did not hold: back to where it came from at once,
            // and a longer wait before the next each time one fails.
            trying = false;
            failedWait = failedWait > 0 ? std::min(failedWait * 2, kMaxFailedTryFrames) : kFailedTryFrames;
            scale = triedFromScale;
            shedding = triedFromShedding;
            Changed();
            return;
        }
        if (++overRuns < 2) return;
        StepDown(levelScale);
        return;
    }
    overRuns = 0;
    if (trying) {
        trying = false;
        failedWait = 0;
    }
    if (scale >= 1.0f && !shedding) return;
    withinFrames += judged;
    headroomFrames = meanSec < budgetSec * kHeadroom ? headroomFrames + judged : 0;
    if (headroomFrames >= std::max(kHeadroomFrames, failedWait) || withinFrames >= std::max(kProbeFrames, failedWait))
        StepUp(levelScale);
}

bool IsCpuRenderer(std::string_view glRenderer) {
    std::string name(glRenderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "lavapipe"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace sky
