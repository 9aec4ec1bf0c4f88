// The map window: one tile per map of the content, in map index order, in a
// toggle group, and the close control. A tile's toggle runs SwitchSky with
// the tile's index when it is switched on; the close control names its
// operation in the layout.
#include <string>

#include "meta/map_window_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildMaps(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("maps.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* window = bind.At("mapWindow");
    if (!bind.ok()) return false;
    auto& controller = window->AddComponent<Map_WindowController>();
    controller.maps = content.maps;
    // Present and active at load, so it wakes and publishes itself; it hides
    // itself on its first frame.
    for (size_t i = 0; i < content.maps.size(); ++i) {
        const std::string path = "mapWindow/window/tiles/map" + std::to_string(i);
        Node* tileNode = bind.At(path);
        Toggle* toggle = bind.Get<Toggle>(path, "toggle");
        Image* picture = bind.Get<Image>(path + "/myImg", "image");
        Image* highlight = bind.Get<Image>(path + "/imgAnim", "image");
        Node* lock = bind.At(path + "/lockObj");
        Label* text = bind.Get<Label>(path + "/myText", "label");
        if (!bind.ok()) return false;
        auto& tile = tileNode->AddComponent<Map_Gui>();
        tile.myImg = picture;
        tile.myText = text;
        tile.myBtn = toggle;
        tile.lockObj = lock;
        tile.imgAnim = highlight;
        const int index = static_cast<int>(i);
        Map_WindowController* owner = &controller;  // the tile's parent: it outlives the listener
        toggle->onValueChanged.AddListener([owner, index](bool on) {
            if (on) owner->SwitchSky(index);
        });
        controller.mapsCons.push_back(&tile);
    }
    return true;
}

}  // namespace sky
