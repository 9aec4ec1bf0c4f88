// Adaptive resolution: the scale of the 3D view moves between a floor and
// the quality level's own scale so that frames keep within their budget.
//
// Fed the measured time of each whole frame (ReportFrame), it judges the
// mean of each run of kJudgeFrames frames (the mean of consecutive frame
// times is the time between the run's ends, so the jitter of a paced or
// vsynced loop cancels out in it):
//
//   mean over the budget (x kOverBudget) in two runs in a row  -> a step down
//   mean under kHeadroom of the budget for kHeadroomFrames     -> a step up
//   mean within the budget for kProbeFrames                    -> a try up
//
// A frame under vsync or the frame cap takes the budget even when the
// renderer could do more, so only a try shows whether it can. A step up that
// runs over at once steps back and no step up follows for kFailedTryFrames
// (a step up that held clears that wait), so the scale does not swing
// between two rungs.
//
// The steps down: the scale by kStepDown to kShedScale (the lowest quality
// level's own scale), then the particles and clouds shed as the lowest level
// sheds them (ShedsEffects), then the scale on down to kFloorScale. The
// steps up run the same rungs the other way. Only the 3D view is scaled: the
// interface is always drawn at the frame's full resolution.
//
// The game never sees it: it only sizes the renderer's target and thins its
// effects. Without a budget (0) the scale is the level's own and nothing is
// shed, so screenshots and tests are the same on every machine.
//
// Units: seconds, scales as fractions of the frame's resolution.
// Threading: the render thread.
#pragma once

#include <string_view>

namespace sky {

class ResolutionGovernor {
public:
    static constexpr float kFloorScale = 0.5f;
    static constexpr float kShedScale = 0.6f;
    static constexpr float kStepDown = 0.9f;
    static constexpr float kStepUp = 1.06f;
    static constexpr double kOverBudget = 1.01;        // frames this much over are over, not jitter
    static constexpr double kHeadroom = 0.8;           // a step up (12 % more pixels) still fits
    static constexpr int kSettleFrames = 10;           // frames a new scale gets before it is judged
    static constexpr int kJudgeFrames = 20;            // frames whose mean is judged
    static constexpr int kHeadroomFrames = 60;         // frames with clear headroom before a step up
    static constexpr int kProbeFrames = 300;           // frames within budget before a try up
    static constexpr int kFailedTryFrames = 1800;      // after a step up that ran over, doubling
    static constexpr int kMaxFailedTryFrames = 14400;  // while the tries keep failing

    void SetBudget(double frameSec);
    double Budget() const { return budgetSec; }

    // The time the last whole frame took, and the level's own scale.
    void ReportFrame(double frameSec, float levelScale);
    // The scale to render the 3D view at for a level whose own scale is
    // `levelScale`.
    float Scale(float levelScale) const;
    // Particles and clouds are drawn as the lowest quality level draws them.
    bool ShedsEffects() const { return budgetSec > 0.0 && shedding; }

private:
    void StepDown(float levelScale);
    void StepUp(float levelScale);
    void Changed();

    double budgetSec = 0.0;
    float scale = 1.0f;  // of the level's scale; 1 until frames run over
    bool shedding = false;
    int settleLeft = kSettleFrames;
    double runSec = 0.0;
    int runFrames = 0;
    int overRuns = 0;
    int withinFrames = 0;
    int headroomFrames = 0;
    int failedWait = 0;           // frames a step up waits after one that ran over
    bool trying = false;          // the last change was a step up, not judged yet
    float triedFromScale = 1.0f;  // where that step up came from
    bool triedFromShedding = false;
};

// Whether the GL_RENDERER string names a renderer that draws on the CPU
// (Mesa's llvmpipe, softpipe and swrast, and the like), where filling pixels
// is what a frame costs.
bool IsCpuRenderer(std::string_view glRenderer);

}  // namespace sky
