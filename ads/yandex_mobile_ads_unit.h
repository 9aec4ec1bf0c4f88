// The part the two ad unit components share: one ad of their kind kept
// loaded for `adUnitId` on the ad network (platform/ad_network.h).
//
// States and transitions:
//
//   not requested --Request (once the SDK is initialised)--> loading
//   loading --loaded--> loaded                          (retryAttempt = 0)
//   loading --load failed--> waiting                    (retryAttempt + 1)
//   waiting --RetryDelaySec(retryAttempt) of game time--> loading
//   loaded --Show--> shown
//   shown --hidden or display failed--> loading         (at once)
//
// Failed loads retry for as long as the game runs. The back-off runs on game
// time (a paused game waits), so a network that never fills costs one load
// every 64 s at most. The wait is a due time checked each frame rather than a
// delayed call, so a retry allocates nothing in a running frame.
#pragma once

#include <string>

#include "platform/ad_network.h"
#include "platform/scene.h"

namespace sky {

class YandexAds;

class YandexMobileAdsUnit : public Component {
public:
    std::string adUnitId;  // 16 hex digits, a setting of the build
    int retryAttempt = 0;  // failed loads in a row
    bool _inited = false;  // events subscribed and the first load asked for
    YandexAds* _ads = nullptr;

    // The back-off after `attempt` failed loads in a row: 2^min(6, attempt)
    // seconds, so 2, 4, 8, 16, 32, then 64 s for every further failure.
    static constexpr int kMaxRetryExponent = 6;
    static float RetryDelaySec(int attempt);

    bool IsReady() const;
    // Game time at which the next load is asked for; negative when no retry waits.
    double RetryAtSec() const { return retryAtSec; }
    // Shows asked of the network (ready ads only).
    int ShownCount() const { return shown; }

protected:
    explicit YandexMobileAdsUnit(AdKind kind) : kind(kind) {}

    void Request(YandexAds& ads);
    void Load();
    // Shows the loaded ad; false (and nothing happens) when none is ready.
    bool Show();

    // Adds the kind's own events to the shared ones.
    virtual void AddEvents(AdEvents& events);
    // The shown ad is gone (closed or never displayed).
    virtual void Closed() {}

    void Update() override;
    void OnDestroy() override;

private:
    void HandleLoaded();
    void HandleLoadFailed();
    void HandleClosed();

    AdKind kind;
    int shown = 0;
    double retryAtSec = -1.0;
};

}  // namespace sky
