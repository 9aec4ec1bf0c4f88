/*
 * Decides where a dragged widget may go by writing two of its pointers: placeHolderParent, read by
 * Draggable::OnDrag for the gap, and parentToReturnTo, read by OnEndDrag for the widget. Entering
 * and leaving change only the first of them; an accepted drop sets the second, so the drop must be
 * handled before the drag ends.
 */
#include "progression/drop_zone.h"

#include "battle/player_fly_controller.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/draggable.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

Draggable* Dragged(const PointerEventData& eventData) {
    return eventData.pointerDrag ? eventData.pointerDrag->GetComponent<Draggable>() : nullptr;
}

}  // namespace

void DropZone::OnPointerEnter(PointerEventData& eventData) {
    if (!eventData.pointerDrag) return;
    if (busy) {
        Debug::Log("This Slot already taked");
        return;
    }
    Draggable* dragged = Dragged(eventData);
    if (!dragged) return;
    // A widget that holds no item passes the type check.
    if (dragged->myData && dragged->myData->mySlotType != myDropSlotType) {
        Debug::Log("My Slots now equil");
        return;
    }
    dragged->placeHolderParent = &node();
}

void DropZone::OnPointerExit(PointerEventData& eventData) {
    if (!eventData.pointerDrag) return;
    if (lineImg) lineImg->color = glm::vec4(1.0f);
    Draggable* dragged = Dragged(eventData);
    if (dragged && (dragged->placeHolderParent == &node() || busy))
        dragged->placeHolderParent = dragged->parentToReturnTo;
}

void DropZone::OnDrop(PointerEventData& eventData) {
    Draggable* dragged = Dragged(eventData);
    if (!dragged) return;
    // An early return leaves parentToReturnTo as it was, so OnEndDrag takes the widget back to
    // where the drag began.
    if (busy) {
        Debug::Log("This Slot already taked");
        return;
    }
    const Item_Controller* item = dragged->myData;
    // A drop on the inventory skips this block: if the item came from a slot, OnBeginDrag has
    // already taken it off and set its state.
    if (mySlotType == TypeSlot::equipSlot && item) {
        if (item->mySlotType != myDropSlotType) {
            Debug::Log("My Slots now equil");
            return;
        }
        if (lineImg && dragged->iconImg) lineImg->color = dragged->iconImg->color;
        Aerocraft_WindowController* hangar = Aerocraft_WindowController::init;
        if (item->mySlotType == Item_Controller::SlotType::SKIN) {
            if (hangar) hangar->UpdateSkin(item->mySpriteMat, item->rare, +1);
            if (PlayerFly_Controller::init) PlayerFly_Controller::init->SwitchSkin(item->myAeroplaneMat);
            Debug::Log("UpdateSkin");
        } else {
            // OnBeginDrag subtracts these same three values; change both places together or the
            // totals drift with each swap.
            if (hangar) hangar->UpdateStats(item->dmg, item->armor, item->hp);
            Debug::Log("UpdateStats");
        }
        if (FlyGUI* gui = FlyGUI::init;
            gui && gui->myData && item->id >= 0 && item->id < static_cast<int>(gui->myData->myItems.size()))
            gui->myData->myItems[static_cast<size_t>(item->id)] = kItemEquipped;
        busy = true;
    }
    Debug::Logf("{} dropped on {}", dragged->node().name, node().name);
    currentItem = dragged;
    dragged->parentToReturnTo = &node();
    // Saved at every accepted drop, not only when the hangar closes: a game
    // that ends with the hangar open keeps what the player equipped.
    if (FlyGUI* gui = FlyGUI::init) gui->SaveGameData();
}

}  // namespace sky
