// HpGUI: the HP line over an enemy (pooled, pool 500): the hit point bar,
// hidden until the first damage, a frame whose colour says the enemy fires,
// and the distance to the player.
//
// The bar's and the frame's colours come from the markers palette the
// battle canvas holds (WorldCanvas_Controller::Colors): a line takes them
// each time it is enabled, and the canvas recolours every line it holds when
// the palette changes, so a line on screen follows at once.
#pragma once

#include "platform/scene.h"

namespace sky {

class Image;
class Label;
class Slider;
struct MarkerColors;

class HpGUI : public Component {
public:
    static constexpr int kPoolId = 500;

    Slider* hpImg = nullptr;  // 0 to 1
    Image* ramkaImg = nullptr;
    Label* distTxt = nullptr;
    float maxHp = 0.0f;          // declared, not read
    Image* hpFillImg = nullptr;  // the hit points left
    Image* hpLostImg = nullptr;  // behind the fill: the part lost
    bool attacking = false;      // the last Attack value, which the frame's colour shows

    // The remaining fraction of hit points; at 0 or below the line goes back
    // to its pool.
    void ChangeHP(float _amount);
    void Attack(bool _value);
    void ApplyColors(const MarkerColors& colors);

protected:
    void OnEnable() override;
};

}  // namespace sky
