// AviationTesting: the harness of a test scene for enemy aircraft. It lists
// its aircraft as the options of a drop-down (by scene object name), shows
// the chosen one, and breaks, attacks with or resets it on command.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"

namespace sky {

class Enemy;

class AviationTesting : public Component {
public:
    std::vector<Enemy*> myEnemy;
    std::vector<std::string> myDrop;  // the drop-down's options, filled on the first frame
    int selectedOption = 0;
    Enemy* activeEnemy = nullptr;

    void ValueChanget(int value);
    void DestroyEngine();
    void DestroyLeftWing();
    void DestroyRightWing();
    void StartAttack(bool value);
    void ResetAviation();

protected:
    void Start() override;
};

}  // namespace sky
