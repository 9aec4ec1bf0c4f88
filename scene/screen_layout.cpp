/*
 * Reads a screen's layout into nodes under a parent and hands those nodes to the screen's builder
 * by path. LoadScreenLayout comes first, since LayoutBinder looks paths up in the layout it
 * filled. Both report through the caller's error string, which the binder writes at most once.
 */
#include "scene/screen_layout.h"

#include "meta/localization_labels.h"
#include "platform/ui.h"

namespace sky {

LayoutContext ScreenLayoutContext(const GameContent& content) {
    LayoutContext context;
    context.palette = &content.palette;
    // Content without widget pictures (tests) builds plain rectangles; with
    // them, a role the layout names and the content lacks is an error.
    if (!content.widgetArt.empty()) {
        // The lambda holds a pointer into `content`, as the context does for the palette and
        // clips, so `content` must outlive the context.
        const auto* art = &content.widgetArt;
        context.pictureForRole = [art](const std::string& role) -> std::optional<LayoutPicture> {
            auto it = art->find(role);
            // A role listed with a null picture counts as lacking, like one not listed.
            if (it == art->end() || !it->second.picture) return std::nullopt;
            return LayoutPicture{it->second.picture, it->second.border};
        };
    }
    context.animations = &content.animations;
    context.localize = [](Label& label, const std::string& key) {
        auto& localized = label.node().AddComponent<Localization_Tmp>();
        localized.t = &label;
        localized.key = key;
    };
    return context;
}

bool LoadScreenLayout(const std::string& file, Node& parent, const GameContent& content, LoadedLayout& out,
                      std::string& error) {
    return LoadLayout("Interface/" + file, parent, ScreenLayoutContext(content), out, error);
}

Node* LayoutBinder::At(std::string_view path) {
    if (failed) return nullptr;
    std::string why;
    Node* node = layout.Require(path, why);
    if (!node) {
        failed = true;
        error = why;
    }
    return node;
}

void LayoutBinder::Fail(std::string_view path, const std::string& what) {
    if (failed) return;
    failed = true;
    error = layout.file + ": " + std::string(path) + ": " + what;
}

}  // namespace sky
