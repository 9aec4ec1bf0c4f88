/*
 * Counts captures off against game time: with everySec 2 and count 3 they fall due at 2, 4 and 6
 * seconds.
 */
#include "app/capture_series.h"

#include "platform/game_time.h"

namespace sky {

CaptureSeries::CaptureSeries(double every, int n)
    : everySec(every > 0.0 ? every : 0.0), count(every > 0.0 && n > 0 ? n : 0), nextAtSec(everySec) {}

bool CaptureSeries::Due(double nowSec) const { return taken < count && nowSec + kTimeEpsilonSec >= nextAtSec; }

void CaptureSeries::Advance() {
    ++taken;
    nextAtSec += everySec;
}

}  // namespace sky
