// YandexMobileAdsRewardedAd: the rewarded video ad unit, keeping one video
// loaded (see yandex_mobile_ads_unit.h for its states). A video watched far
// enough reports its reward, which the coordinator pays; one closed early
// pays nothing. Either way the next video loads at once.
#pragma once

#include "ads/yandex_mobile_ads_unit.h"

namespace sky {

class YandexMobileAdsRewardedAd : public YandexMobileAdsUnit {
public:
    YandexMobileAdsRewardedAd();

    // Subscribes and loads the first video, once; later calls do nothing.
    void RequestRewardedAd(YandexAds& ads) { Request(ads); }
    void LoadRewardedAd() { Load(); }
    // Shows the loaded video; false (and nothing happens) when none is ready.
    bool ShowRewardedAd() { return Show(); }

protected:
    void AddEvents(AdEvents& events) override;
    void Closed() override;

private:
    void HandleReward(int amount, const std::string& label);
};

}  // namespace sky
