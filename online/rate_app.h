// RateApp: asks the player once for a store rating.
#pragma once

#include "platform/scene.h"

namespace sky {

class RateApp : public Component {
public:
    // Requests the rating prompt and records that it was asked ("RateUs" = 2,
    // without a commit; nothing reads it).
    void RateInPlayMarket();
    int RequestCount() const { return requests; }

private:
    int requests = 0;
};

}  // namespace sky
