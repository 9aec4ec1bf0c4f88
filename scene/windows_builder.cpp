// The menu's windows: the maps. Present and active at load, so they wake and
// publish themselves; each hides itself on its first frame.
#include "meta/map_window_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildWindows(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("windows.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* maps = bind.At("mapWindow");
    if (!bind.ok()) return false;
    maps->AddComponent<Map_WindowController>().maps = content.maps;
    return true;
}

}  // namespace sky
