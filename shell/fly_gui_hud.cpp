// The battle HUD readouts and the floating damage numbers.
#include "battle/dmg_controller.h"
#include "platform/camera.h"
#include "platform/number_format.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "shell/fly_gui.h"

namespace sky {

void FlyGUI::AddShootCount(int _cur, int _max) {
    // The pair is rewritten whole on each call; despite the method's name nothing is added up
    // here. 12 and 40 read "12/40".
    if (myShootCount) myShootCount->SetText(FormatNumber(_cur, "0") + "/" + FormatNumber(_max, "0"));
}

// Starts two linear tweens of the same length _t: one fills the image from 0 to 1 and hides the
// panel when done, the other drives the seconds shown as text.
void FlyGUI::ReloadingTimer(float _t) {
    if (reloadingGUI) reloadingGUI->SetActive(true);
    if (myReloadImg) myReloadImg->SetFillAmount(0.0f);
    // Reset before the second tween is built, because that tween reads its start from this field.
    // Its target and its duration are both _t, so the field advances by one per second: with _t =
    // 3 it reads 1.5 halfway, when the image is at 0.5.
    reloadTimer = 0.0f;
    // A missing image reads as 0, so the tween can still run to its end and hide the panel.
    Tweens::To([this] { return myReloadImg ? myReloadImg->fillAmount : 0.0f; },
               [this](float value) {
                   if (myReloadImg) myReloadImg->SetFillAmount(value);
               },
               1.0f, _t)
        .SetEase(Ease::Linear)
        .SetLink(node())
        .OnComplete([this] { HideReload(); });
    // The countdown counts up from 0.0 to the reload time.
    Tweens::To([this] { return reloadTimer; }, [this](float value) { reloadTimer = value; }, _t, _t)
        .SetEase(Ease::Linear)
        .SetLink(node())
        .OnUpdate([this] { UpdateReloadText(); });
}

void FlyGUI::HideReload() {
    if (reloadingGUI) reloadingGUI->SetActive(false);
}

void FlyGUI::UpdateReloadText() {
    if (myReloadCount) myReloadCount->SetText(FormatNumber(reloadTimer, "0.0"));
}

void FlyGUI::EnemyKilled(int _count) {
    if (enemyCount) enemyCount->SetText(FormatNumber(_count, "0"));
}

void FlyGUI::UpdateHP(float maxHP, float curHp) {
    // The amount text is worked out from the bar's value, so without the bar it is not written
    // either.
    if (!myHpImage) return;
    // A maximum of 0 would make the ratio undefined: the bar then reads empty.
    const float fraction = maxHP > 0.0f ? curHp / maxHP : 0.0f;
    // The tween starts from what the bar shows now, so a new value moves on from there.
    Tweens::To([this] { return myHpImage->Value(); }, [this](float value) { myHpImage->SetValue(value); }, fraction,
               0.2f)
        .SetLink(node())
        .OnUpdate([this, maxHP] {
            // The text follows the moving bar, not curHp: with maxHP 200 and the bar passing 0.5
            // it reads "100/200".
            if (myHpAmount)
                myHpAmount->SetText(FormatNumber(maxHP * myHpImage->Value(), "0") + "/" + FormatNumber(maxHP, "0"));
        });
}

void FlyGUI::Hit(const glm::vec3& _pos, float _amount, bool _crit) {
    Node* number = world().pools().Take(Dmg_Controller::kPoolId);
    // With no number from the pool, the hit goes without one.
    if (!number) return;
    number->SetParent(&node());
    if (gameCam) {
        glm::vec3 screen = gameCam->WorldToScreenPoint(_pos);
        // The projected depth is dropped and z set to 0.
        number->SetPosition(glm::vec3(screen.x, screen.y, 0.0f));
    }
    if (auto* dmg = number->GetComponent<Dmg_Controller>()) dmg->ActivateDmg(_amount, _crit);
}

}  // namespace sky
