/*
 * Polls the network's current ad once a frame and copies it into the window, rewriting the labels
 * when what they show has changed. Update stores the creative, whole seconds and phase it last
 * showed. WriteTexts builds the countdown from that stored state alone, so RefreshTexts can
 * rewrite it without waiting for the next change.
 */
#include "ads/ad_card.h"

#include <cmath>

#include "meta/localization.h"
#include "platform/ad_network.h"
#include "platform/operations.h"
#include "platform/picture.h"
#include "platform/ui.h"

namespace sky {

namespace {
enum Phase { kRewardIn, kCloseIn, kRewardDone, kNone };

// A finished interstitial is kNone, for which WriteTexts sets an empty countdown.
Phase PhaseOf(const AdOnScreen& ad) {
    if (ad.kind == AdKind::Rewarded) return ad.finished ? kRewardDone : kRewardIn;
    return ad.finished ? kNone : kCloseIn;
}
}  // namespace

void AdCard::Awake() {
    SKY_EXPOSE(AdCard, Close);
    SKY_EXPOSE(AdCard, Click);
    SKY_EXPOSE(AdCard, Showing);
    if (window) window->SetActive(false);
}

void AdCard::Close() { AdNetwork::Current().CloseOnScreen(); }

void AdCard::Click() { AdNetwork::Current().ClickOnScreen(); }

bool AdCard::Showing() const { return window && window->activeSelf(); }

void AdCard::Update() {
    const AdOnScreen* ad = AdNetwork::Current().OnScreen();
    if (!ad) {
        if (window && window->activeSelf()) window->SetActive(false);
        // Forgetting the creative makes the next ad count as new, even if it is the same creative
        // again.
        shownCreative.clear();
        return;
    }
    if (window && !window->activeSelf()) window->SetActive(true);
    if (shownCreative != ad->creativeId) {
        shownCreative = ad->creativeId;
        if (adPicture) adPicture->sprite = pictures ? pictures->Find(ad->picture) : nullptr;
        // No phase is -1, so the comparison below fails and the countdown is written afresh for
        // the new creative.
        shownSeconds = -1;
        shownPhase = -1;
        if (adTitle) adTitle->SetText(Localization::getLocalizedString(ad->titleKey));
    }
    if (closeBtn && closeBtn->activeSelf() != ad->closable) closeBtn->SetActive(ad->closable);
    // Rounded up: 4.2 s left reads 5, and 0 appears only when no time is left.
    const int seconds = static_cast<int>(std::ceil(ad->RemainingSec()));
    const int phase = PhaseOf(*ad);
    if (seconds == shownSeconds && phase == shownPhase) return;
    shownSeconds = seconds;
    shownPhase = phase;
    WriteTexts();
}

void AdCard::WriteTexts() {
    if (!adCountdown || shownPhase < 0) return;
    const char* key = shownPhase == kRewardIn     ? "ad_reward_in"
                      : shownPhase == kCloseIn    ? "ad_close_in"
                      : shownPhase == kRewardDone ? "ad_reward_done"
                                                  : nullptr;
    std::string text = key ? Localization::getLocalizedString(key) : std::string();
    // Replaces the first "#"; a text without one is set unchanged.
    if (const auto at = text.find('#'); at != std::string::npos) text.replace(at, 1, std::to_string(shownSeconds));
    adCountdown->SetText(std::move(text));
}

void AdCard::RefreshTexts() {
    const AdOnScreen* ad = AdNetwork::Current().OnScreen();
    // An ad that Update has not seen yet is left to it.
    if (!ad || shownCreative.empty()) return;
    if (adTitle) adTitle->SetText(Localization::getLocalizedString(ad->titleKey));
    WriteTexts();
}

}  // namespace sky
