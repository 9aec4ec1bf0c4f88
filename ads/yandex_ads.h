// YandexAds: the ad coordinator. A rewarded video request remembers its video
// id, whose reward is paid when a video completes, and asks the rewarded ad
// unit to show one; without a video ready nothing happens and nothing is paid.
//
// Rewards by video id (FinishRewardVideo): 0 to 9 open a random quest in the
// first empty quest slot (the quest window's AddMission); 10 is one small box
// (the main controller's AddBox(0), then the box store's UpdateBox(0)); no
// other id pays anything.
#pragma once

#include "platform/scene.h"

namespace sky {

class YandexMobileAdsRewardedAd;

class YandexAds : public Component {
public:
    static YandexAds* init;

    YandexMobileAdsRewardedAd* rew = nullptr;
    static constexpr int kLastQuestVideoId = 9;  // ids 0 to this one open a quest

    int curVideoId = -1;  // the video id last requested; -1 before the first request

    void ShowRewardedVideo(int id);
    // The video of curVideoId was watched to its end: pays its reward.
    void FinishRewardVideo();

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace sky
