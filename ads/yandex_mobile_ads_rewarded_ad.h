// YandexMobileAdsRewardedAd: the rewarded video ad unit. It shows a video
// only when one is ready; none is while the game has no ad network, so a show
// then does nothing (and no reward follows).
#pragma once

#include "platform/scene.h"

namespace sky {

class YandexMobileAdsRewardedAd : public Component {
public:
    bool IsReady() const { return false; }  // no ad network yet
    void ShowRewardedAd();
    int ShownCount() const { return shown; }

private:
    int shown = 0;
};

}  // namespace sky
