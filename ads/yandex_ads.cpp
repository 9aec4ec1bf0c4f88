/*
 * Starts the ad network, has both ad units load once it is initialised, and turns a watched video
 * into its reward. A request goes through ShowRewardedVideo to the rewarded unit, which calls back
 * FinishRewardVideo to pay and RewardedVideoClosed to clear the playing id.
 */
#include "ads/yandex_ads.h"

#include "ads/yandex_mobile_ads_interstitial.h"
#include "ads/yandex_mobile_ads_rewarded_ad.h"
#include "meta/mission_controller.h"
#include "platform/ad_network.h"
#include "platform/game_time.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "progression/my_store_controller.h"
#include "shell/fly_gui.h"

namespace sky {

YandexAds* YandexAds::init = nullptr;

void YandexAds::Awake() {
    init = this;
    SKY_EXPOSE(YandexAds, ShowRewardedVideo);
    SKY_EXPOSE(YandexAds, FinishRewardVideo);
    SKY_EXPOSE(YandexAds, StartGame);
    SKY_EXPOSE(YandexAds, ShowInstADS);
}

void YandexAds::Start() {
    // The network may complete after this component is gone.
    const NodeRef life(&node());
    AdNetwork::Current().Initialize(settings.sdkKey, settings.userId, [this, life] {
        if (life) HandleSdkInitialized();
    });
}

void YandexAds::OnDestroy() {
    // A newer instance that has taken over `init` keeps it.
    if (init == this) init = nullptr;
}

void YandexAds::HandleSdkInitialized() {
    if (sdkInitialized) return;
    sdkInitialized = true;
    if (inter) inter->RequestInterstitial(*this);
    if (rew) rew->RequestRewardedAd(*this);
}

void YandexAds::StartGame() { timer = static_cast<float>(Time::Now()); }

void YandexAds::ShowInstADS() {
    // Until StartGame is called, timer is 0 and the gap is measured from launch.
    const double sinceStartSec = Time::Now() - timer;
    if (sinceStartSec > kInterstitialGapSec) {
        Debug::LogError("Show Int");
        if (inter) inter->ShowInterstitial();
        return;
    }
    Debug::LogErrorf("Delay Int: {}", static_cast<float>(sinceStartSec));
}

void YandexAds::ShowRewardedVideo(int id) {
    // Recorded even when no video is ready, because FinishRewardVideo falls back to it while none
    // is playing.
    curVideoId = id;
    if (!rew || !rew->IsReady()) return;
    // Taken before the show: the network may report the video's end inside it.
    playingVideoId = id;
    // Nothing was shown, so no close event will come to clear the id.
    if (!rew->ShowRewardedAd()) playingVideoId = -1;
}

void YandexAds::FinishRewardVideo() {
    // With video 3 playing and 10 requested meanwhile, this is 3: a quest is paid, not a box.
    const int videoId = playingVideoId >= 0 ? playingVideoId : curVideoId;
    if (videoId >= 0 && videoId <= kLastQuestVideoId) {
        if (Mission_Controller::init) Mission_Controller::init->AddMission();
        return;
    }
    if (videoId != MyStore_Controller::kRewardedBoxVideoId) return;
    if (FlyGUI::init) FlyGUI::init->AddBox(0);
    if (MyStore_Controller::inst) MyStore_Controller::inst->UpdateBox(0);
}

}  // namespace sky
