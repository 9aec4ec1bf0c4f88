// The ad network's and the analytics' values of the build: the SDK key, the
// interstitial and rewarded ad unit ids, the analytics application id.
//
// The defaults are placeholders of the right shapes that no network knows:
// a build for players sets its own with the CMake cache variables
// SKYTURRET_ADS_SDK_KEY (86 letters, digits, "-" and "_"),
// SKYTURRET_ADS_INTERSTITIAL_UNIT and SKYTURRET_ADS_REWARDED_UNIT (16 hex
// digits each) and SKYTURRET_ANALYTICS_APP_ID (8-4-4-4-12 hex digits), which
// the build checks. No log line shows the SDK key.
#pragma once

#include <string>

#ifndef SKYTURRET_ADS_SDK_KEY
#define SKYTURRET_ADS_SDK_KEY "SKYTURRET-fake-sdk-key_not-a-real-one_000000000000000000000000000000000000000000000000"
#endif
#ifndef SKYTURRET_ADS_INTERSTITIAL_UNIT
#define SKYTURRET_ADS_INTERSTITIAL_UNIT "deadbeef0000a001"
#endif
#ifndef SKYTURRET_ADS_REWARDED_UNIT
#define SKYTURRET_ADS_REWARDED_UNIT "deadbeef0000b002"
#endif
#ifndef SKYTURRET_ANALYTICS_APP_ID
#define SKYTURRET_ANALYTICS_APP_ID "deadbeef-0000-0000-0000-00000000a001"
#endif

namespace sky {

struct AdSettings {
    std::string sdkKey = SKYTURRET_ADS_SDK_KEY;
    std::string interstitialAdUnitId = SKYTURRET_ADS_INTERSTITIAL_UNIT;
    std::string rewardedAdUnitId = SKYTURRET_ADS_REWARDED_UNIT;
    std::string analyticsAppId = SKYTURRET_ANALYTICS_APP_ID;
    // The user identifier the ad network is given: the same for every player,
    // so the network learns nothing that tells players apart.
    std::string userId = "USER_ID";
};

}  // namespace sky
