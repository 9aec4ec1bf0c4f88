#include "ads/yandex_mobile_ads_rewarded_ad.h"

namespace sky {

void YandexMobileAdsRewardedAd::ShowRewardedAd() {
    if (!IsReady()) return;
    shown += 1;
}

}  // namespace sky
