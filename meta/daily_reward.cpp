#include "meta/daily_reward.h"

#include "platform/ui.h"

namespace sky {

void DailyReward::Start() {
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void DailyReward::ActivateWin(bool value) {
    // Until the calendar exists there is never a reward to show: the window
    // stays closed so the main menu is usable.
    if (!value) node().SetActive(false);
}

}  // namespace sky
