// What every screen's builder shares: its layout file read against the
// game's content (the palette, the widgets' pictures by role, the animation
// clips, localized labels), and its nodes and their components looked up by
// path, each one the code needs a start-up error naming the file and the node
// when the layout lacks it.
#pragma once

#include <string>
#include <string_view>

#include "platform/layout.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "scene/content.h"

namespace sky {

// The context a screen's layout is read in: the content's palette, pictures
// and clips; labels with a key are localized (Localization_Tmp).
LayoutContext ScreenLayoutContext(const GameContent& content);

// Loads `Interface/<file>` under `parent`; false with the message.
bool LoadScreenLayout(const std::string& file, Node& parent, const GameContent& content, LoadedLayout& out,
                      std::string& error);

// Binds a builder's fields to a loaded layout. The first missing node or
// component is kept as the error; later look-ups then answer null and the
// builder checks ok() once at its end.
class LayoutBinder {
public:
    LayoutBinder(const LoadedLayout& layout, std::string& error) : layout(layout), error(error) {}

    Node* At(std::string_view path);
    template <class T>
    T* Get(std::string_view path, const char* kind) {
        Node* node = At(path);
        if (!node) return nullptr;
        T* component = node->GetComponent<T>();
        if (!component) Fail(path, std::string("no ") + kind + ", and the code needs one");
        return component;
    }
    bool ok() const { return failed == false; }

private:
    void Fail(std::string_view path, const std::string& what);
    const LoadedLayout& layout;
    std::string& error;
    bool failed = false;
};

}  // namespace sky
