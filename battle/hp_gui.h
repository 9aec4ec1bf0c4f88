// HpGUI: the HP line over an enemy (pooled, pool 500): the hit point bar,
// hidden until the first damage, a frame that is red while the enemy fires,
// and the distance to the player.
#pragma once

#include "platform/scene.h"

namespace sky {

class Image;
class Label;
class Slider;

class HpGUI : public Component {
public:
    static constexpr int kPoolId = 500;

    Slider* hpImg = nullptr;  // 0 to 1
    Image* ramkaImg = nullptr;
    Label* distTxt = nullptr;
    float maxHp = 0.0f;  // declared, not read

    // The remaining fraction of hit points; at 0 or below the line goes back
    // to its pool.
    void ChangeHP(float _amount);
    void Attack(bool _value);

protected:
    void OnEnable() override;
};

}  // namespace sky
