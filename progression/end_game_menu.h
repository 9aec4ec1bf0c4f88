// EndGameMenu: the results window, opened once per battle when the player's
// aircraft is destroyed.
//
// What stands here so far is what the main controller calls: Activate with
// the battle's four counters, which it keeps for the window's figures. The
// payout (experience, levels, points, money, gold, boxes) and its staged
// animation join it with the battle results.
#pragma once

#include "platform/scene.h"

namespace sky {

class EndGameMenu : public Component {
public:
    float killCount = 0.0f;
    float damageDealt = 0.0f;
    float shotCount = 0.0f;
    float killingHits = 0.0f;

    void Activate(float _kill, float _dmgD, float _sCount, float _hCount);

protected:
    void Start() override;
};

}  // namespace sky
