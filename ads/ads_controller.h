// Ads_Controller: the hook the main controller calls after every fourth
// battle end. Neither operation shows anything; the ad flows live in the ad
// coordinator.
#pragma once

#include "platform/scene.h"

namespace sky {

class Ads_Controller : public Component {
public:
    static Ads_Controller* init;

    void ShowAd();
    void ShowRewardedAd();
    int ShowAdCount() const { return showAdCalls; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    int showAdCalls = 0;
};

}  // namespace sky
