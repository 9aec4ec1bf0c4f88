#include "ads/yandex_ads.h"

#include "ads/yandex_mobile_ads_rewarded_ad.h"
#include "meta/mission_controller.h"
#include "platform/operations.h"
#include "progression/my_store_controller.h"
#include "shell/fly_gui.h"

namespace sky {

YandexAds* YandexAds::init = nullptr;

void YandexAds::Awake() {
    init = this;
    SKY_EXPOSE(YandexAds, ShowRewardedVideo);
    SKY_EXPOSE(YandexAds, FinishRewardVideo);
}

void YandexAds::OnDestroy() {
    if (init == this) init = nullptr;
}

void YandexAds::ShowRewardedVideo(int id) {
    curVideoId = id;
    if (rew) rew->ShowRewardedAd();
}

void YandexAds::FinishRewardVideo() {
    if (curVideoId >= 0 && curVideoId <= kLastQuestVideoId) {
        if (Mission_Controller::init) Mission_Controller::init->AddMission();
        return;
    }
    if (curVideoId != MyStore_Controller::kRewardedBoxVideoId) return;
    if (FlyGUI::init) FlyGUI::init->AddBox(0);
    if (MyStore_Controller::inst) MyStore_Controller::inst->UpdateBox(0);
}

}  // namespace sky
