/*
 * Sets the unit's kind and takes its ad unit id from the build's settings.
 */
#include "ads/yandex_mobile_ads_interstitial.h"

#include "ads/ad_settings.h"

namespace sky {

YandexMobileAdsInterstitial::YandexMobileAdsInterstitial() : YandexMobileAdsUnit(AdKind::Interstitial) {
    adUnitId = AdSettings{}.interstitialAdUnitId;
}

}  // namespace sky
