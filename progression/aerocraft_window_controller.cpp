#include "progression/aerocraft_window_controller.h"

#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

Aerocraft_WindowController* Aerocraft_WindowController::init = nullptr;

void Aerocraft_WindowController::Awake() { init = this; }

void Aerocraft_WindowController::Start() {
    ComputeTotals();
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void Aerocraft_WindowController::OnDestroy() {
    if (init == this) init = nullptr;
}

std::string Aerocraft_WindowController::getMatByID(int _id) const {
    if (_id < 0 || _id >= static_cast<int>(myItems.size())) return std::string();
    return myItems[static_cast<size_t>(_id)].myAeroplaneMat;
}

void Aerocraft_WindowController::UpdateInfo() {
    if (aeroplanSelected < 0 || aeroplanSelected >= static_cast<int>(myAerocrafts.size())) return;
    const Aerocraft_Base& aircraft = myAerocrafts[static_cast<size_t>(aeroplanSelected)];
    aerocraftDmg = aircraft.aeroDmgBase;
    aerocraftArmor = aircraft.aeroArmorBase;
    aerocraftHp = aircraft.aeroHpBase;
}

void Aerocraft_WindowController::UpdateStats(int _p, int _a, int _h) {
    aerocraftDmg += _p;
    aerocraftArmor += _a;
    aerocraftHp += _h;
}

void Aerocraft_WindowController::UpdateSkin(const Picture* /*_mat*/, int _level, int _minus) {
    const int delta = _minus * (5 * _level + 5);
    UpdateStats(delta, delta, delta);
}

void Aerocraft_WindowController::ComputeTotals() {
    UpdateInfo();
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData) return;
    const auto& states = gui->myData->myItems;
    for (size_t id = 0; id < states.size() && id < myItems.size(); ++id) {
        if (states[id] != kItemEquipped) continue;
        const Item_Controller& item = myItems[id];
        if (item.mySlotType == Item_Controller::SlotType::SKIN) {
            UpdateSkin(item.mySpriteMat, item.rare, +1);
        } else {
            UpdateStats(item.dmg, item.armor, item.hp);
        }
    }
}

}  // namespace sky
