#include "battle/hp_gui.h"

#include "platform/pool.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {

void HpGUI::OnEnable() {
    if (!hpImg) return;
    hpImg->node().SetActive(false);
    hpImg->SetValue(1.0f);
}

void HpGUI::ChangeHP(float _amount) {
    if (hpImg) {
        if (!hpImg->node().activeSelf()) hpImg->node().SetActive(true);
        hpImg->SetValue(_amount);
    }
    if (_amount <= 0.0f && node().activeSelf()) world().pools().Return(kPoolId, node());
}

void HpGUI::Attack(bool _value) {
    if (ramkaImg) ramkaImg->color = _value ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 1, 1, 1);
}

}  // namespace sky
