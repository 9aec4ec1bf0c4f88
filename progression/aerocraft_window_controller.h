// Aerocraft_WindowController: the hangar window.
//
// What stands here so far is what the battle needs from it: the static
// instance, the item and aircraft definitions, the skin texture lookup, and
// the aircraft's totals (damage, armor, hit points), computed on the first
// frame from the selected aircraft's base values and the equipped items even
// if the player never opens the window. A skin of rarity r adds 5 x (r + 1)
// to each total. The widgets, slots and drag and drop join it with the
// hangar.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"
#include "shell/definitions.h"

namespace sky {

struct Picture;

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
    // Totals back to the selected aircraft's base values.
    void UpdateInfo();
    void UpdateStats(int _p, int _a, int _h);
    void UpdateSkin(const Picture* _mat, int _level, int _minus);
    // The totals from the base values and the items equipped now.
    void ComputeTotals();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace sky
