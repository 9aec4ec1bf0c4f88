// Aerocraft_WindowController: the hangar window.
//
// What stands here so far is what the player aircraft needs at boot: the
// static instance, the item definitions and the skin texture lookup. The
// window itself (totals, drag and drop, slots) joins it with the hangar.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"
#include "shell/definitions.h"

namespace sky {

class Aerocraft_WindowController : public Component {
public:
    static Aerocraft_WindowController* init;

    std::vector<Item_Controller> myItems;  // entry i has id i
    std::vector<Aerocraft_Base> myAerocrafts;
    int aerocraftDmg = 0;
    int aerocraftArmor = 0;
    int aerocraftHp = 0;
    int aeroplanSelected = 0;

    // The 3D texture of item `_id` ("" for an id without one).
    std::string getMatByID(int _id) const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace sky
