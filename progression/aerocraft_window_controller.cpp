/*
 * Fills the hangar window with item widgets and shows the damage, armor and hit point totals of
 * the selected aircraft. The item states in FlyGUI's data decide which items appear: owned ones go
 * to the inventory, equipped ones to the slot of their type. Each build starts from the aircraft's
 * base values and adds the equipped items' bonuses, so the widgets must be cleared and the totals
 * reset before items are added again. Item ids double as indexes into both myItems and the state
 * list.
 */
#include "progression/aerocraft_window_controller.h"

#include "battle/player_fly_controller.h"
#include "meta/localization.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/ui.h"
#include "progression/draggable.h"
#include "progression/drop_zone.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

// A filter value for SortItems that shows every widget, in place of a slot type's number.
constexpr int kShowAll = 99;
// The totals that fill each slider: 50 damage shows as 0.5, and so does 250 hp.
constexpr float kFullDamage = 100.0f;
constexpr float kFullArmor = 100.0f;
constexpr float kFullHp = 500.0f;

// Null until the interface and its data exist. The pointer leads into data that FlyGUI holds, so
// it is fetched anew for each use.
const std::vector<int>* ItemStates() {
    FlyGUI* gui = FlyGUI::init;
    return gui && gui->myData ? &gui->myData->myItems : nullptr;
}

// An id outside the list, or a missing list, reads as state 0.
int StateOf(int id) {
    const std::vector<int>* states = ItemStates();
    return states && id >= 0 && id < static_cast<int>(states->size()) ? (*states)[static_cast<size_t>(id)] : 0;
}

}  // namespace

Aerocraft_WindowController* Aerocraft_WindowController::init = nullptr;

void Aerocraft_WindowController::Awake() {
    init = this;
    SKY_EXPOSE(Aerocraft_WindowController, Activate);
    SKY_EXPOSE(Aerocraft_WindowController, SwitchAeroplane);
    SKY_EXPOSE(Aerocraft_WindowController, SortItems);
    SKY_EXPOSE(Aerocraft_WindowController, setDefaltSprite);
}

void Aerocraft_WindowController::Start() {
    LoadData();
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
}

void Aerocraft_WindowController::OnDestroy() {
    // Only the window that init points to clears it; a newer window that has taken the pointer
    // over keeps it.
    if (init == this) init = nullptr;
}

// ---------------------------------------------------------------- opening and closing

void Aerocraft_WindowController::Activate(bool value) {
    // Closing hides the window, drops its widgets and then saves the game data.
    if (!value) {
        node().SetActive(false);
        ClearWidgets();
        if (FlyGUI::init) FlyGUI::init->SaveGameData();
        return;
    }
    node().SetActive(true);
    if (allBtn) allBtn->SetIsOn(true);
    // Nobody else says when the hangar's news has been seen: opening it is.
    if (FlyGUI::init && FlyGUI::init->aeroplaneDot) FlyGUI::init->aeroplaneDot->SetActive(false);
    // Rebuilt at each opening, so the widgets follow the item states as they are now.
    ClearWidgets();
    BuildWidgets();
}

void Aerocraft_WindowController::LoadData() {
    ClearWidgets();
    BuildWidgets();
    node().SetActive(false);
}

void Aerocraft_WindowController::BuildWidgets() {
    // Must come before the items: it puts the totals back to the aircraft's base values. With a
    // base damage of 10 and an equipped item of 5, each opening shows 15; without the reset the
    // second would show 20.
    if (!myAerocrafts.empty()) UpdateInfo();
    if (const std::vector<int>* states = ItemStates()) {
        for (size_t i = 0; i < states->size(); ++i) {
            const int id = static_cast<int>(i);
            if ((*states)[i] == kItemEquipped) EquipItem(id);
            else if ((*states)[i] == kItemOwned) AddItem(id);
        }
    }
    // Adds nothing, but draws the sliders and texts even when no item is equipped.
    UpdateStats(0, 0, 0);
}

void Aerocraft_WindowController::ClearWidgets() {
    HideItemInfo();
    for (Draggable* widget : myActiveItems) {
        // Out of its list (and its path) at once; freed at the end of the
        // frame, while the new widgets already stand in its place.
        widget->node().SetActive(false);
        widget->node().name = "(destroyed)";
        Node::Destroy(&widget->node());
    }
    // The nodes live on until the end of the frame, but nothing here may reach them any more.
    myActiveItems.clear();
    for (DropZone* slot : {gunSlot, armorSlot, hpSlot, skinSlot}) {
        if (!slot) continue;
        slot->busy = false;
        slot->currentItem = nullptr;
    }
}

// The caller must have checked the index. The widget is recorded in myActiveItems, which is how
// ClearWidgets and SortItems find it; without a template the result is null.
Draggable* Aerocraft_WindowController::MakeWidget(int _n, Node& parent) {
    if (!baseSlot) return nullptr;
    Draggable& widget = baseSlot->Instantiate(parent, "item" + std::to_string(_n));
    widget.LoadData(myItems[static_cast<size_t>(_n)]);
    myActiveItems.push_back(&widget);
    return &widget;
}

void Aerocraft_WindowController::AddItem(int _n) {
    if (_n < 0 || _n >= static_cast<int>(myItems.size()) || !myInventory) return;
    if (Draggable* widget = MakeWidget(_n, *myInventory)) widget->node().localScale = glm::vec3(1.0f);
}

void Aerocraft_WindowController::EquipItem(int _n) {
    if (_n < 0 || _n >= static_cast<int>(myItems.size())) return;
    const Item_Controller& item = myItems[static_cast<size_t>(_n)];
    DropZone* slot = nullptr;
    switch (item.mySlotType) {
        case Item_Controller::SlotType::WEAPON: slot = gunSlot; break;
        case Item_Controller::SlotType::ARMOR: slot = armorSlot; break;
        case Item_Controller::SlotType::HITPOINTS: slot = hpSlot; break;
        case Item_Controller::SlotType::SKIN: slot = skinSlot; break;
    }
    Draggable* widget = slot ? MakeWidget(_n, slot->node()) : nullptr;
    // A skin's bonus comes from its rarity, not from its own damage, armor and hp fields. The
    // bonuses count even when no slot or widget is there to show the item.
    if (item.mySlotType == Item_Controller::SlotType::SKIN) UpdateSkin(item.mySpriteMat, item.rare, +1);
    else UpdateStats(item.dmg, item.armor, item.hp);
    if (slot) slot->busy = true;
    if (!widget) return;
    // Item 0 alone lends its icon's color to the gun slot's line.
    if (_n == 0 && gunSlot && gunSlot->lineImg && widget->iconImg) gunSlot->lineImg->color = widget->iconImg->color;
    widget->node().localScale = glm::vec3(1.0f);
}

// ---------------------------------------------------------------- aircraft and totals

void Aerocraft_WindowController::SwitchAeroplane(bool next) {
    // The selection stops at both ends instead of wrapping: with three aircraft it stays within 0
    // to 2. With none, last is -1 and stepping forward does nothing.
    const int last = static_cast<int>(myAerocrafts.size()) - 1;
    if (next) {
        if (aeroplanSelected < last) aeroplanSelected += 1;
    } else if (aeroplanSelected > 0) {
        aeroplanSelected -= 1;
    }
    UpdateInfo();
    ShowTotals();
}

std::string Aerocraft_WindowController::getMatByID(int _id) const {
    if (_id < 0 || _id >= static_cast<int>(myItems.size())) return std::string();
    return myItems[static_cast<size_t>(_id)].myAeroplaneMat;
}

// Overwrites the totals instead of adding to them, so bonuses have to be applied afterwards. A
// selection outside the list changes nothing.
void Aerocraft_WindowController::UpdateInfo() {
    if (aeroplanSelected < 0 || aeroplanSelected >= static_cast<int>(myAerocrafts.size())) return;
    const Aerocraft_Base& aircraft = myAerocrafts[static_cast<size_t>(aeroplanSelected)];
    if (aerocraftNameTxt) aerocraftNameTxt->SetText(Localization::getLocalizedString(aircraft.aeroName));
    nameShown = true;
    if (aerocraftImg) aerocraftImg->sprite = aircraft.aeropSprite;
    aerocraftDmg = aircraft.aeroDmgBase;
    aerocraftArmor = aircraft.aeroArmorBase;
    aerocraftHp = aircraft.aeroHpBase;
}

// Takes signed changes, so negative values take an item's bonuses off again.
void Aerocraft_WindowController::UpdateStats(int _p, int _a, int _h) {
    aerocraftDmg += _p;
    aerocraftArmor += _a;
    aerocraftHp += _h;
    ShowTotals();
}

void Aerocraft_WindowController::UpdateSkin(const Picture* _mat, int _level, int _minus) {
    // A skin without a hangar picture of its own shows the aircraft's.
    if (_mat && aerocraftImg) aerocraftImg->sprite = _mat;
    else setDefaltSprite();
    // The same amount goes to all three totals: level 2 gives 5 * 2 + 5 = 15, and a _minus of -1
    // makes it -15. The sign has no effect on the picture, which depends on _mat alone.
    const int delta = _minus * (5 * _level + 5);
    UpdateStats(delta, delta, delta);
}

void Aerocraft_WindowController::setDefaltSprite() {
    if (!aerocraftImg || aeroplanSelected < 0 || aeroplanSelected >= static_cast<int>(myAerocrafts.size())) return;
    aerocraftImg->sprite = myAerocrafts[static_cast<size_t>(aeroplanSelected)].aeropSprite;
}

// The ratios are not clamped here: a damage of 120 passes 1.2 to the slider.
void Aerocraft_WindowController::ShowTotals() {
    if (powerSlider) powerSlider->SetValue(static_cast<float>(aerocraftDmg) / kFullDamage);
    if (defenceSlider) defenceSlider->SetValue(static_cast<float>(aerocraftArmor) / kFullArmor);
    if (accuritySlider) accuritySlider->SetValue(static_cast<float>(aerocraftHp) / kFullHp);
    WriteTotalTexts();
}

// Kept apart from the sliders so that RefreshTexts can rewrite the labels alone.
void Aerocraft_WindowController::WriteTotalTexts() {
    totalsShown = true;
    if (powerTmp) powerTmp->SetText(Localization::getLocalizedString("dmg") + ": " + std::to_string(aerocraftDmg));
    if (defenceTmp)
        defenceTmp->SetText(Localization::getLocalizedString("armor") + ": " + std::to_string(aerocraftArmor));
    if (accurityTmp) accurityTmp->SetText(Localization::getLocalizedString("hp") + ": " + std::to_string(aerocraftHp));
}

// Looks the localized texts up again, but only those already on show: the two flags and infoItemId
// keep it from filling labels that have not been written yet.
void Aerocraft_WindowController::RefreshTexts() {
    if (nameShown && aerocraftNameTxt && aeroplanSelected >= 0 &&
        aeroplanSelected < static_cast<int>(myAerocrafts.size()))
        aerocraftNameTxt->SetText(
            Localization::getLocalizedString(myAerocrafts[static_cast<size_t>(aeroplanSelected)].aeroName));
    if (totalsShown) WriteTotalTexts();
    if (itemInfoTmp && infoItemId >= 0 && infoItemId < static_cast<int>(myItems.size()))
        itemInfoTmp->SetText(ItemInfoLine(myItems[static_cast<size_t>(infoItemId)]));
}

// ---------------------------------------------------------------- filtering

void Aerocraft_WindowController::SortItems(int id) {
    for (size_t i = 0; i < myActiveItems.size(); ++i) {
        Draggable* widget = myActiveItems[i];
        const Item_Controller* item = widget->myData;
        // Equipped items stay visible under every filter, since their widgets stand in the slots:
        // filtering for weapons does not empty the armor slot. A widget without item data shows
        // only under kShowAll.
        const bool equipped = item && StateOf(item->id) >= kItemEquipped;
        const bool match = item && static_cast<int>(item->mySlotType) == id;
        widget->node().SetActive(id == kShowAll || equipped || match);
        Debug::LogErrorf("Item: {} - {}", i, match ? "True" : "False");
    }
}

// ---------------------------------------------------------------- detail line

void Aerocraft_WindowController::ShowItemInfo(const Item_Controller& item) {
    if (itemInfoTmp) itemInfoTmp->SetText(ItemInfoLine(item));
    // RefreshTexts uses this id as an index into myItems, so an item's id must equal its position
    // there.
    infoItemId = item.id;
}

void Aerocraft_WindowController::HideItemInfo() {
    // Without this, the next RefreshTexts would bring the hidden line back.
    infoItemId = -1;
    if (itemInfoTmp && !itemInfoTmp->Text().empty()) itemInfoTmp->SetText(std::string());
}

std::string Aerocraft_WindowController::ItemInfoLine(const Item_Controller& item) {
    std::string line = Localization::getLocalizedString(item.itemName);
    // Only rarities 0 to 4 have a name to look up; for others the part is left out.
    if (item.rare >= 0 && item.rare <= 4)
        line += " · " + Localization::getLocalizedString("hangar_rare_" + std::to_string(item.rare));
    int dmg = item.dmg;
    int armor = item.armor;
    int hp = item.hp;
    // Must match the formula in UpdateSkin, or the line would promise a different bonus from the
    // one added to the totals.
    if (item.mySlotType == Item_Controller::SlotType::SKIN) dmg = armor = hp = 5 * item.rare + 5;
    std::string bonuses;
    // Zero bonuses are left out, and a negative number brings its own minus sign: 5, 0 and -10
    // give "+5" for damage, nothing for armor and "-10" for hp.
    auto add = [&bonuses](const char* key, int value) {
        if (value == 0) return;
        if (!bonuses.empty()) bonuses += ", ";
        bonuses += Localization::getLocalizedString(key) + (value > 0 ? " +" : " ") + std::to_string(value);
    };
    add("dmg", dmg);
    add("armor", armor);
    add("hp", hp);
    if (!bonuses.empty()) line += " · " + bonuses;
    return line;
}

}  // namespace sky
