// YandexMobileAdsInterstitial: the interstitial ad unit, keeping one
// full-screen ad loaded (see yandex_mobile_ads_unit.h for its states). It
// pays nothing; the coordinator's gate decides when one is shown.
#pragma once

#include "ads/yandex_mobile_ads_unit.h"

namespace sky {

class YandexMobileAdsInterstitial : public YandexMobileAdsUnit {
public:
    YandexMobileAdsInterstitial();

    // Subscribes and loads the first ad, once; later calls do nothing.
    void RequestInterstitial(YandexAds& ads) { Request(ads); }
    void LoadInterstitial() { Load(); }
    // Shows the loaded ad; without one nothing happens.
    void ShowInterstitial() { Show(); }
};

}  // namespace sky
