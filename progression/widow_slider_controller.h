// WidowSlider_Controller: brings its list back to the top each time it
// becomes active, so a window opens at its first rows however far it was
// scrolled when it closed. winTr is kept for the designers; nothing reads it.
#pragma once

#include "platform/scene.h"

namespace sky {

class RectTransform;
class ScrollView;

class WidowSlider_Controller : public Component {
public:
    ScrollView* sr = nullptr;
    RectTransform* winTr = nullptr;

protected:
    void OnEnable() override;
};

}  // namespace sky
