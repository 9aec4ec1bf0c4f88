// LayoutNotice: the designer's banner that says a layout reload failed.
//
// A reload that fails leaves every screen as it was, so without this the
// window looks as if the edit had been ignored. The banner shows the loader's
// message as it stands (file and node; a designer's tool, so not localized)
// until the next reload that succeeds hides it. Hidden from the start, so the
// shipped game never shows it.
//
// The component sits on the canvas; `banner` is the node it shows and hides,
// `text` the banner's label.
//
// Threading: main loop only.
#pragma once

#include <string>

#include "platform/scene.h"

namespace sky {

class Label;

class LayoutNotice : public Component {
public:
    Node* banner = nullptr;
    Label* text = nullptr;

    void ShowFailure(const std::string& message);
    void Hide();
};

}  // namespace sky
