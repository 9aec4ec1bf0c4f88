// The banner that says a layout reload failed: over every screen, along the
// top edge, hidden until a reload fails. It lets taps through to whatever
// lies beneath, so the designer can keep using the screens while it shows.
#include "scene/layout_notice.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildLayoutNotice(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("layout_notice.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* banner = bind.At("layoutNotice");
    Label* text = bind.Get<Label>("layoutNotice/text", "label");
    if (!bind.ok()) return false;
    auto& notice = canvas.AddComponent<LayoutNotice>();
    notice.banner = banner;
    notice.text = text;
    return true;
}

}  // namespace sky
