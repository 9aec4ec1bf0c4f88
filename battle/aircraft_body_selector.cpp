/*
 * Start applies the hangar's selection once; Update then reads it each frame but calls Show only
 * when the index differs from `shown`.
 */
#include "battle/aircraft_body_selector.h"

#include "platform/render_data.h"
#include "progression/aerocraft_window_controller.h"

namespace sky {

int AircraftBody_Selector::Selected() {
    const Aerocraft_WindowController* hangar = Aerocraft_WindowController::init;
    return hangar ? hangar->aeroplanSelected : 0;
}

void AircraftBody_Selector::Show(int _index) {
    if (_index < 0 || _index >= static_cast<int>(bodies.size())) _index = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const bool show = static_cast<int>(i) == _index;
        for (MeshRenderer* renderer : bodies[i])
            if (renderer) renderer->visible = show;
        // `roots` may be shorter than `bodies` or hold null; such a body is switched by its
        // renderers alone.
        if (i < roots.size() && roots[i]) roots[i]->SetActive(show);
    }
    shown = _index;
}

void AircraftBody_Selector::Start() { Show(Selected()); }

void AircraftBody_Selector::Update() {
    int selected = Selected();
    // Same fallback as in Show: with 3 bodies a selection of 5 becomes 0 and matches `shown`,
    // where the raw 5 would rerun Show every frame.
    if (selected < 0 || selected >= static_cast<int>(bodies.size())) selected = 0;
    if (selected != shown) Show(selected);
}

}  // namespace sky
