/*
 * Drives one HP line. Enabling it recolours it and hides a refilled bar, ChangeHP reveals the bar,
 * and the frame's colour follows the stored Attack value, so a palette change keeps the firing
 * state.
 */
#include "battle/hp_gui.h"

#include "battle/markers_palette.h"
#include "battle/world_canvas_controller.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {

void HpGUI::OnEnable() {
    ApplyColors(WorldCanvas_Controller::Colors());
    if (!hpImg) return;
    hpImg->node().SetActive(false);
    hpImg->SetValue(1.0f);
}

void HpGUI::ChangeHP(float _amount) {
    if (hpImg) {
        if (!hpImg->node().activeSelf()) hpImg->node().SetActive(true);
        hpImg->SetValue(_amount);
    }
    // The line must still be active to be returned, so one already switched off is not handed back
    // again.
    if (_amount <= 0.0f && node().activeSelf()) world().pools().Return(kPoolId, node());
}

void HpGUI::Attack(bool _value) {
    attacking = _value;
    const MarkerColors& colors = WorldCanvas_Controller::Colors();
    if (ramkaImg) ramkaImg->color = _value ? colors.frameFiring : colors.frameIdle;
}

void HpGUI::ApplyColors(const MarkerColors& colors) {
    if (ramkaImg) ramkaImg->color = attacking ? colors.frameFiring : colors.frameIdle;
    if (hpFillImg) hpFillImg->color = colors.hpFill;
    if (hpLostImg) hpLostImg->color = colors.hpLost;
}

}  // namespace sky
