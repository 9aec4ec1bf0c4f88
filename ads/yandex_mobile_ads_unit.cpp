/*
 * Runs one ad unit's cycle of load, show and reload from the network's callbacks. Request
 * subscribes the handlers and starts the first load. A failed load sets a due time that Update
 * polls, and the end of a shown ad loads the next one.
 */
#include "ads/yandex_mobile_ads_unit.h"

#include <algorithm>
#include <cmath>

#include "platform/game_time.h"

namespace sky {

float YandexMobileAdsUnit::RetryDelaySec(int attempt) {
    const int exponent = std::clamp(attempt, 0, kMaxRetryExponent);
    return std::ldexp(1.0f, exponent);
}

bool YandexMobileAdsUnit::IsReady() const { return _inited && AdNetwork::Current().IsReady(kind, adUnitId); }

void YandexMobileAdsUnit::Request(YandexAds& ads) {
    if (_inited) return;
    _ads = &ads;
    AdEvents events;
    // The network may hold its handlers past this component: each one checks
    // that the component's node still lives.
    const NodeRef life(&node());
    events.loaded = [this, life](const std::string&) {
        if (life) HandleLoaded();
    };
    events.loadFailed = [this, life](const std::string&, const std::string&) {
        if (life) HandleLoadFailed();
    };
    events.hidden = [this, life] {
        if (life) HandleClosed();
    };
    events.displayFailed = [this, life](const std::string&) {
        if (life) HandleClosed();
    };
    AddEvents(events);
    // Subscribed before the first load, so that even an answer given inside Load finds its
    // handler.
    AdNetwork::Current().Subscribe(kind, std::move(events));
    _inited = true;
    Load();
}

void YandexMobileAdsUnit::AddEvents(AdEvents&) {}

void YandexMobileAdsUnit::Load() {
    retryAtSec = -1.0;  // a load asked for otherwise replaces a waiting retry
    AdNetwork::Current().Load(kind, adUnitId);
}

bool YandexMobileAdsUnit::Show() {
    if (!IsReady()) return false;
    shown += 1;
    AdNetwork::Current().Show(kind, adUnitId);
    return true;
}

void YandexMobileAdsUnit::HandleLoaded() { retryAttempt = 0; }

void YandexMobileAdsUnit::HandleLoadFailed() {
    // Counted before the delay is worked out, so the first failure waits 2 s, not 1.
    retryAttempt += 1;
    retryAtSec = Time::Now() + RetryDelaySec(retryAttempt);
}

void YandexMobileAdsUnit::Update() {
    if (retryAtSec < 0.0 || Time::Now() + kTimeEpsilonSec < retryAtSec) return;
    retryAtSec = -1.0;
    Load();
}

void YandexMobileAdsUnit::HandleClosed() {
    // Closed runs first, so the rewarded unit's playing id is cleared before another video can
    // become ready.
    Closed();
    Load();
}

void YandexMobileAdsUnit::OnDestroy() {
    // A unit that never subscribed leaves the handlers of its kind alone.
    if (_inited) AdNetwork::Current().Subscribe(kind, AdEvents{});
}

}  // namespace sky
