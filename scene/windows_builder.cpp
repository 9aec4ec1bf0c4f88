// The menu's windows: the daily reward. Present and active at load, so it
// wakes and publishes itself; it hides itself on its first frame.
#include "meta/daily_reward.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildWindows(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("windows.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* reward = bind.At("rewardPanel");
    Node* rewardWindow = bind.At("rewardPanel/rewWin");
    if (!bind.ok()) return false;
    auto& daily = reward->AddComponent<DailyReward>();
    daily.rewWin = rewardWindow;
    gui.rewardPanel = &daily;
    return true;
}

}  // namespace sky
