// Aerocraft_WindowController: the hangar window. The selected aircraft's
// picture, name and totals (damage, armor, hit points, with their sliders at
// damage / 100, armor / 100, hit points / 500), the inventory of owned
// items, the four equip slots (weapon, armor, hit points, skin) and the
// filter tabs. Items are dragged between the inventory and the slots
// (Draggable, DropZone); equipping adds an item's bonuses to the totals, a
// skin of rarity r adds 5 x (r + 1) to each and changes the aircraft's
// picture and the 3D aircraft's texture.
//
// The totals are what the player aircraft starts a battle with, so the
// window builds itself on its first frame (present and active at load) even
// if the player never opens it, then centres and hides itself.
//
// States:
//   hidden  first frame: LoadData builds the widgets and totals, hides.
//           Activate(true) -> shown.
//   shown   Activate(true) shows, switches allBtn on and builds again from
//           the saved states; Activate(false) hides, destroys the widgets,
//           frees the slots and saves -> hidden. The totals keep their
//           values for the next battle.
// Every build clears the widgets first, so however the opening and closing
// are sequenced no item shows twice. Item states (Game_Data.myItems: 1 in
// the inventory, 2 equipped) are saved at every accepted drop and every
// take-off, so a game closed with the hangar open loses no change.
#pragma once

#include <string>
#include <vector>

#include "meta/localization_labels.h"
#include "platform/scene.h"
#include "shell/definitions.h"

namespace sky {

class Camera;
class Draggable;
class DropZone;
class Image;
class Label;
class Slider;
class Toggle;
struct Picture;

class Aerocraft_WindowController : public Component, public LocalizedTexts {
public:
    static Aerocraft_WindowController* init;

    // Null for the screen canvas, where a widget's world position is its
    // screen position in pixels.
    Camera* uiCam = nullptr;
    Toggle* allBtn = nullptr;       // the filter tab that shows everything
    Image* aerocraftImg = nullptr;  // the default picture or the equipped skin's
    std::vector<Aerocraft_Base> myAerocrafts;
    Slider* powerSlider = nullptr;     // damage / 100
    Slider* defenceSlider = nullptr;   // armor / 100
    Slider* accuritySlider = nullptr;  // hit points / 500
    Label* aerocraftNameTxt = nullptr;
    Label* powerTmp = nullptr;
    Label* defenceTmp = nullptr;
    Label* accurityTmp = nullptr;
    Node* myInventory = nullptr;  // the inventory list, a DropZone of kind slot
    DropZone* gunSlot = nullptr;
    DropZone* armorSlot = nullptr;
    DropZone* hpSlot = nullptr;
    DropZone* skinSlot = nullptr;
    Draggable* baseSlot = nullptr;          // the template item widgets are made from
    std::vector<Item_Controller> myItems;   // entry i has id i
    std::vector<Draggable*> myActiveItems;  // the widgets made now
    int aerocraftDmg = 0;
    int aerocraftArmor = 0;
    int aerocraftHp = 0;
    int aeroplanSelected = 0;      // index into myAerocrafts, not saved
    Label* itemInfoTmp = nullptr;  // the detail line of the item under the pointer

    void Activate(bool value);
    void SwitchAeroplane(bool next);
    // Shows the widgets of slot type `id` and the equipped ones; 99 shows all.
    void SortItems(int id);
    // The 3D texture of item `_id` ("" for an id without one).
    std::string getMatByID(int _id) const;
    // Name, picture and totals back to the selected aircraft's base values.
    void UpdateInfo();
    void UpdateStats(int _p, int _a, int _h);
    // A skin put on (_minus +1) or taken off (-1): picture `_mat` (the
    // aircraft's default one when null), 5 x (_level + 1) on every total.
    void UpdateSkin(const Picture* _mat, int _level, int _minus);
    void setDefaltSprite();
    // The start-up build: widgets and totals from the saved states, then hidden.
    void LoadData();
    void AddItem(int _n);
    void EquipItem(int _n);

    // The detail line: localized name, rarity and bonuses; HideItemInfo
    // clears it.
    void ShowItemInfo(const Item_Controller& item);
    void HideItemInfo();
    static std::string ItemInfoLine(const Item_Controller& item);
    // The aircraft's name, the three totals and the detail line, as last
    // written, in the current language.
    void RefreshTexts() override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Steps 2 to 4 of a build, after the old widgets are gone.
    void BuildWidgets();
    void ClearWidgets();
    Draggable* MakeWidget(int _n, Node& parent);
    void ShowTotals();
    void WriteTotalTexts();
    bool nameShown = false;    // UpdateInfo has written the name
    bool totalsShown = false;  // ShowTotals has written the totals
    int infoItemId = -1;       // the item of the detail line; -1 while it is empty
};

}  // namespace sky
