// AircraftBody_Selector: shows, on the player's aircraft, the 3D body of the
// aircraft model the hangar has selected (`aeroplanSelected` of
// Aerocraft_WindowController) and hides the others'.
//
// Every model's body is built once with the aircraft. The battle's player
// model is always active (its hit parts "Player" and "Player_Top", the gun
// and the camera anchor serve every body), so its body is hidden by its
// renderers' visibility; a body-only model has a root of its own, switched
// off while another body shows (it wakes the first time it is shown, so an
// unused body takes nothing from the scene at load). Switching allocates
// nothing. The selection is read every frame, so
// a change in the hangar shows on the next frame in the menu, and a battle
// flies the body that was selected when it began (the hangar cannot change
// it during a battle). Without a hangar, or with a selection outside
// `bodies`, body 0 shows.
#pragma once

#include <vector>

#include "platform/scene.h"

namespace sky {

class MeshRenderer;

class AircraftBody_Selector : public Component {
public:
    // One list of mesh renderers per aircraft model, in the hangar's order,
    // and beside it the body's own root (null for the battle's player model).
    std::vector<std::vector<MeshRenderer*>> bodies;
    std::vector<Node*> roots;
    int shown = -1;  // the index whose body is visible; -1 before the first frame

    // Shows body `_index` (0 for an index outside `bodies`) and hides the rest.
    void Show(int _index);

protected:
    void Start() override;
    void Update() override;

private:
    static int Selected();
};

}  // namespace sky
