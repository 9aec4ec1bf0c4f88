#include "progression/aerocraft_window_controller.h"

#include "platform/ui.h"

namespace sky {

Aerocraft_WindowController* Aerocraft_WindowController::init = nullptr;

void Aerocraft_WindowController::Awake() { init = this; }

void Aerocraft_WindowController::Start() {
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

}  // namespace sky
