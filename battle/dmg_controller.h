// Dmg_Controller: a floating damage number (pooled, pool 501).
//
// ActivateDmg writes the amount rounded to a whole number, red for a
// critical hit and white otherwise, and starts the number's short life: it
// rises and fades over lifeSec, then returns itself to its pool.
#pragma once

#include "platform/scene.h"
#include "platform/tween.h"

namespace sky {

class Label;

class Dmg_Controller : public Component {
public:
    static constexpr int kPoolId = 501;

    Label* label = nullptr;
    float lifeSec = 0.8f;
    float riseUnits = 60.0f;  // canvas units travelled upwards over its life

    void ActivateDmg(float _dmg, bool _crit);

protected:
    void OnDisable() override;

private:
    Tween rise;
};

}  // namespace sky
