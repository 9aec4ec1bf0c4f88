// Adaptive resolution: the scale of the 3D view moves between a floor and
// the quality level's own scale so that frames keep within their budget.
//
// Fed the measured time of each whole frame (ReportFrame), it lowers the
// scale in steps while the smoothed frame time runs over the budget and,
// while frames keep within it, tries a step up now and then (a frame under
// vsync takes the budget even when the renderer could do more, so only a
// try shows whether it can). A try that runs over steps back down and is not
// repeated for a longer while. Only the 3D view is scaled: the interface is
// always drawn at the frame's full resolution.
//
// The game never sees it: it only sizes the renderer's target. Without a
// budget (0) the scale is the level's own, so screenshots and tests are the
// same on every machine.
//
// Units: seconds, scales as fractions of the frame's resolution.
// Threading: the render thread.
#pragma once

namespace sky {

class ResolutionGovernor {
public:
    static constexpr float kFloorScale = 0.5f;
    static constexpr float kStepDown = 0.9f;
    static constexpr float kStepUp = 1.06f;
    static constexpr int kSettleFrames = 20;         // frames a new scale gets before it is judged
    static constexpr int kProbeFrames = 300;         // frames within budget before a try up
    static constexpr int kFailedProbeFrames = 1800;  // after a try that ran over

    void SetBudget(double frameSec);
    double Budget() const { return budgetSec; }

    // The time the last whole frame took, and the level's own scale.
    void ReportFrame(double frameSec, float levelScale);
    // The scale to render the 3D view at for a level whose own scale is
    // `levelScale`.
    float Scale(float levelScale) const;

private:
    double budgetSec = 0.0;
    double smoothedSec = 0.0;
    float scale = 1.0f;  // of the level's scale; 1 until frames run over
    int framesSinceChange = 0;
    int framesWithinBudget = 0;
    int probeWait = kProbeFrames;
    bool probing = false;
};

}  // namespace sky
