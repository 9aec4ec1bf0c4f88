// DailyReward: the daily reward calendar, opened once at the end of boot.
//
// What stands here so far is the window's show and hide. The calendar, the
// server clock check and the payouts join it with the daily reward.
#pragma once

#include "platform/scene.h"

namespace sky {

class DailyReward : public Component {
public:
    Node* rewWin = nullptr;  // the visible reward window inside the container

    void ActivateWin(bool value);
    // Fills up to `count` empty quest slots, lowest first, with random
    // templates of the quest window, and saves the quest list.
    void AddRandomMissions(int count);

protected:
    void Start() override;
};

}  // namespace sky
