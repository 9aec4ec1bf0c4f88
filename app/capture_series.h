// A timed series of captures for store pictures: `count` captures,
// `everySec` seconds of game time apart, the first `everySec` after the
// start (past the loading panel for any useful interval). At most one a
// frame: with an interval shorter than a frame, captures follow frame by
// frame until the series has caught up.
//
// Units: seconds of game time (scaled: a paused game takes no pictures).
#pragma once

namespace sky {

class CaptureSeries {
public:
    CaptureSeries() = default;  // no series
    CaptureSeries(double everySec, int count);

    bool Active() const { return count > 0; }
    bool Done() const { return taken >= count; }
    int Taken() const { return taken; }
    int Count() const { return count; }
    // Whether a capture is due after a frame that ended at `nowSec`.
    bool Due(double nowSec) const;
    // The capture due was taken (or failed: it is not tried again).
    void Advance();

private:
    double everySec = 0.0;
    int count = 0;
    int taken = 0;
    double nextAtSec = 0.0;
};

}  // namespace sky
