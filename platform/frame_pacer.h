// Frame pacing for a loop that runs in real time: how long to wait before
// the next frame so that frames start at most `capFps` times a second.
//
// Provides: FramePacer, fed the time now from the caller's monotonic clock
// and answering the wait, so that it reads no clock itself and a test can
// step it. Frames are due on deadlines one period (1 / capFps) apart; a
// frame that starts a little late keeps the schedule, so the rate holds on
// average; a frame late by a whole period or more (a stall: a window
// dragged, a file written, the machine busy) starts a new schedule from now,
// so the loop never races through frames to catch up. A cap of 0 is none:
// no wait at all. Changing the cap starts a new schedule.
//
// Units: seconds (double, so a long run keeps exact deadlines), frames per
// second. Threading: the loop's thread only.
#pragma once

namespace sky {

class FramePacer {
public:
    // The wait, in seconds, before the next frame may start, for a loop
    // about to start one at `nowSec`; 0 when it may start at once. The
    // caller waits that long and starts the frame.
    double WaitSec(double nowSec, int capFps);
    // For a loop that cannot wait (a page's, called at each of its
    // animation frames): whether a frame starts at `nowSec`. One that may
    // not leaves the schedule as it was, for the loop to ask again at its
    // next call (answering the wait instead would move the deadline a period
    // on at every call, and the frames would never come). A call up to a
    // quarter of a period before the deadline counts as on it: the page's
    // own frames come on a display's clock, a little early or late.
    bool Due(double nowSec, int capFps);
    // Forgets the schedule (after a time the loop ran no frames, a
    // suspension): the next frame starts at once.
    void Reset() { scheduled = false; }

private:
    bool scheduled = false;
    int scheduledCapFps = 0;
    double nextDueSec = 0.0;  // when the next frame is due
};

}  // namespace sky
