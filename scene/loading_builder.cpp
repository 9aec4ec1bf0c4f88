// The loading screen: the title, the progress bar and its caption over the
// whole canvas, shown while the game boots.
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildLoadingPanel(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout,
                       std::string& error) {
    if (!LoadScreenLayout("loading.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    gui.loadingPanel = bind.At("loadingPanel");
    gui.loadingBar = bind.Get<Slider>("loadingPanel/loadingBar", "slider");
    gui.loadingText = bind.Get<Label>("loadingPanel/loadingText", "label");
    return bind.ok();
}

}  // namespace sky
