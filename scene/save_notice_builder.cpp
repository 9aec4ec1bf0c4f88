// The banner that says saving fails: over every screen, in the strip along
// the bottom edge that no screen's controls use, hidden while commits
// succeed. It lets taps through to whatever lies beneath.
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"
#include "shell/save_notice.h"

namespace sky {

bool BuildSaveNotice(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("save_notice.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* banner = bind.At("saveNotice");
    Label* text = bind.Get<Label>("saveNotice/text", "label");
    if (!bind.ok()) return false;
    auto& notice = canvas.AddComponent<SaveNotice>();
    notice.banner = banner;
    notice.text = text;
    return true;
}

}  // namespace sky
