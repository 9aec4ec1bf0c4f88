#include "meta/map_window_controller.h"

#include "platform/engine_settings.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

Map_WindowController* Map_WindowController::init = nullptr;

void Map_WindowController::Awake() { init = this; }

void Map_WindowController::Start() {
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void Map_WindowController::OnDestroy() {
    if (init == this) init = nullptr;
}

void Map_WindowController::LoadMap() {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData) return;
    currentMap = gui->myData->selectedMap;
    // A saved index beyond the maps (content changed since) shows the first.
    if (currentMap < 0 || currentMap >= static_cast<int>(maps.size())) {
        if (maps.empty()) return;
        RenderSettings::SetSkybox(maps.front().mapMat);
        return;
    }
    RenderSettings::SetSkybox(maps[static_cast<size_t>(currentMap)].mapMat);
}

}  // namespace sky
