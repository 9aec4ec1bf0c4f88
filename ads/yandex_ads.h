// YandexAds: the ad coordinator. On its first frame it starts the ad network
// with the build's SDK key and the user id "USER_ID"; once the network is
// initialised, each ad unit subscribes and loads its first ad.
//
// A rewarded video request remembers its video id, and asks the rewarded ad
// unit to show a video; without a video ready nothing happens and nothing is
// paid. The reward is paid for the video that earned it: the id is taken when
// that video starts, so a request made while it plays (which shows nothing,
// the one video held being in use) does not change what it pays.
//
// Rewards by video id (FinishRewardVideo): 0 to 9 open a random quest in the
// first empty quest slot (the quest window's AddMission); 10 is one small box
// (the main controller's AddBox(0), then the box store's UpdateBox(0)); no
// other id pays anything.
//
// Interstitials: StartGame marks the game clock; ShowInstADS shows one only
// more than kInterstitialGapSec of game time after it. Both are for the
// layout's controls; no game code calls them.
#pragma once

#include "ads/ad_settings.h"
#include "platform/scene.h"

namespace sky {

class YandexMobileAdsInterstitial;
class YandexMobileAdsRewardedAd;

class YandexAds : public Component {
public:
    static YandexAds* init;

    YandexMobileAdsInterstitial* inter = nullptr;
    YandexMobileAdsRewardedAd* rew = nullptr;
    static constexpr int kLastQuestVideoId = 9;  // ids 0 to this one open a quest

    int curVideoId = -1;  // the video id last requested; -1 before the first request
    float timer = 0.0f;   // game time of the last StartGame, in seconds since launch

    // The SDK key and user id the network is started with.
    AdSettings settings;

    static constexpr float kInterstitialGapSec = 30.0f;

    void StartGame();
    void ShowInstADS();
    void ShowRewardedVideo(int id);
    // A video was watched to its end: pays the reward of the video playing,
    // or of curVideoId when none is.
    void FinishRewardVideo();

    // The rewarded video shown is gone (closed, or it failed to display).
    void RewardedVideoClosed() { playingVideoId = -1; }
    // The id of the rewarded video playing; -1 when none is.
    int PlayingVideoId() const { return playingVideoId; }
    bool SdkInitialized() const { return sdkInitialized; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void HandleSdkInitialized();

    int playingVideoId = -1;
    bool sdkInitialized = false;
};

}  // namespace sky
