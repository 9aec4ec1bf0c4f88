// Game_Services: the installation's online account, profile and score
// posting.
//
// What stands here so far is what the battle results need: the connected
// flag and PostScore, which posts only while connected. The log-in, the
// profile record and the leaderboard queries join it with the online
// account.
#pragma once

#include "platform/scene.h"

namespace sky {

class Game_Services : public Component {
public:
    static Game_Services* init;

    bool connected = false;

    void PostScore(int value);
    int PostedScores() const { return posted; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int posted = 0;
};

}  // namespace sky
