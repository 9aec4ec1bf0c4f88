// Dmg_Controller: a floating damage number (pooled, pool 501).
//
// ActivateDmg plays the number's clip and writes the amount rounded to a
// whole number, in the markers palette's critical colour for a critical hit
// (red in the standard palette) and its ordinary one (white) otherwise. The
// number then rises and fades over lifeSec and returns itself to its pool.
#pragma once

#include "platform/scene.h"
#include "platform/tween.h"

namespace sky {

class Animation;
class Label;

class Dmg_Controller : public Component {
public:
    static constexpr int kPoolId = 501;

    Label* myText = nullptr;
    Animation* myAnim = nullptr;  // its default clip pops the number
    float lifeSec = 0.8f;
    float riseUnits = 60.0f;  // canvas units travelled upwards over its life

    void ActivateDmg(float _dmg, bool _crit);

protected:
    void OnDisable() override;

private:
    Tween rise;
};

}  // namespace sky
