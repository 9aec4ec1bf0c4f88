/*
 * Adds the reward event to the shared unit and passes both the reward and the end of the video on
 * to the coordinator.
 */
#include "ads/yandex_mobile_ads_rewarded_ad.h"

#include "ads/ad_settings.h"
#include "ads/yandex_ads.h"
#include "platform/log.h"

namespace sky {

YandexMobileAdsRewardedAd::YandexMobileAdsRewardedAd() : YandexMobileAdsUnit(AdKind::Rewarded) {
    adUnitId = AdSettings{}.rewardedAdUnitId;
}

void YandexMobileAdsRewardedAd::AddEvents(AdEvents& events) {
    const NodeRef life(&node());
    events.receivedReward = [this, life](int amount, const std::string& label) {
        if (life) HandleReward(amount, label);
    };
}

void YandexMobileAdsRewardedAd::HandleReward(int amount, const std::string& label) {
    // Amount and label are only logged; the coordinator picks the reward by its own video id.
    Debug::LogErrorf("Rewarded user: {} {}", amount, label);
    if (_ads) _ads->FinishRewardVideo();
}

void YandexMobileAdsRewardedAd::Closed() {
    if (_ads) _ads->RewardedVideoClosed();
}

}  // namespace sky
