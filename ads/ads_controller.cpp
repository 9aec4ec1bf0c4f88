/*
 * Publishes the component through `init` from Start until OnDestroy and counts the ShowAd calls.
 */
#include "ads/ads_controller.h"

namespace sky {

Ads_Controller* Ads_Controller::init = nullptr;

void Ads_Controller::Start() { init = this; }

void Ads_Controller::OnDestroy() {
    if (init == this) init = nullptr;
}

void Ads_Controller::ShowAd() { ++showAdCalls; }

void Ads_Controller::ShowRewardedAd() {}

}  // namespace sky
