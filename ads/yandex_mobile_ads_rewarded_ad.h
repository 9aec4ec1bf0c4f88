// YandexMobileAdsRewardedAd: the rewarded video. A request remembers the
// video id, whose reward is paid when the video completes, and shows a video
// only if one is ready; none is ready while the game has no ad network, so a
// request then does nothing and pays nothing.
//
// Rewards by video id (FinishRewardVideo): 10 is one small box (the main
// controller's AddBox(0), then the box store's UpdateBox(0)); other ids pay
// nothing here.
#pragma once

#include "platform/scene.h"

namespace sky {

class YandexMobileAdsRewardedAd : public Component {
public:
    static YandexMobileAdsRewardedAd* init;

    int curVideoId = -1;  // the video id last requested; -1 before the first request

    void ShowRewardedVideo(int id);
    // The video of curVideoId was watched to its end: pays its reward.
    void FinishRewardVideo();
    bool IsReady() const { return false; }  // no ad network yet
    int ShownCount() const { return shown; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int shown = 0;
};

}  // namespace sky
