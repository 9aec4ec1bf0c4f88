// RateApp: asks the player once for a store rating through the platform's
// in-app review service (the main controller decides when: once, after the
// fifth game).
//
// RequireRate: request a review flow and wait for it; on an error stop,
// silently; else launch the flow and wait until it completes. The game
// learns nothing of whether the player rated.
#pragma once

#include "platform/scene.h"

namespace sky {

class RateApp : public Component {
public:
    // Starts the review sequence and records that it was asked ("RateUs" = 2,
    // without a commit; nothing reads it).
    void RateInPlayMarket();
    int RequestCount() const { return requests; }

private:
    Sequence RequireRate();
    int requests = 0;
};

}  // namespace sky
