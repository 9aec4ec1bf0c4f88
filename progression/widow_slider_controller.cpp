#include "progression/widow_slider_controller.h"

#include "platform/ui.h"

namespace sky {

void WidowSlider_Controller::OnEnable() {
    if (!sr) return;
    // Our scroll views count the vertical position from the top (0) down to
    // the end (1): the top is 0 here. The horizontal position stays.
    sr->SetNormalizedPosition({sr->NormalizedPosition().x, 0.0f});
}

}  // namespace sky
