#include "ads/yandex_mobile_ads_rewarded_ad.h"

#include "platform/operations.h"
#include "progression/my_store_controller.h"
#include "shell/fly_gui.h"

namespace sky {

YandexMobileAdsRewardedAd* YandexMobileAdsRewardedAd::init = nullptr;

void YandexMobileAdsRewardedAd::Awake() {
    init = this;
    SKY_EXPOSE(YandexMobileAdsRewardedAd, ShowRewardedVideo);
    SKY_EXPOSE(YandexMobileAdsRewardedAd, FinishRewardVideo);
}

void YandexMobileAdsRewardedAd::OnDestroy() {
    if (init == this) init = nullptr;
}

void YandexMobileAdsRewardedAd::ShowRewardedVideo(int id) {
    curVideoId = id;
    if (!IsReady()) return;
    shown += 1;
}

void YandexMobileAdsRewardedAd::FinishRewardVideo() {
    if (curVideoId != MyStore_Controller::kRewardedBoxVideoId) return;
    if (FlyGUI::init) FlyGUI::init->AddBox(0);
    if (MyStore_Controller::inst) MyStore_Controller::inst->UpdateBox(0);
}

}  // namespace sky
