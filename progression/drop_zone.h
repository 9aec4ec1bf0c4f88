// DropZone: a container item widgets (Draggable) are dropped on: the
// hangar's inventory list (`slot`) or one of its four equip slots
// (`equipSlot`). An equip slot accepts an item of its own slot type while it
// is not busy; dropping puts the item on (totals up, the skin shown, state
// 2, saved at once). The inventory accepts every item.
//
// Entering a zone while dragging moves the dragged widget's gap there when
// the zone is free and the item's slot type is the one it accepts (also for
// the inventory: its accepted type decides which items show a gap in it);
// leaving gives the gap back to the container the widget came from.
//
// busy: set by an accepted drop on an equip slot and by the hangar equipping
// an item into it while building; cleared when a drag begins from it and
// when the hangar closes.
#pragma once

#include "platform/scene.h"
#include "platform/ui_input.h"
#include "shell/definitions.h"

namespace sky {

class Draggable;
class Image;

class DropZone : public Component, public IDropHandler, public IPointerEnterHandler, public IPointerExitHandler {
public:
    enum class TypeSlot { slot = 0, equipSlot = 1 };

    bool busy = false;
    Draggable* currentItem = nullptr;  // the last widget dropped here
    Image* lineImg = nullptr;          // the slot's coloured line, optional
    TypeSlot mySlotType = TypeSlot::slot;
    Item_Controller::SlotType myDropSlotType = Item_Controller::SlotType::WEAPON;

    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnDrop(PointerEventData& eventData) override;
};

}  // namespace sky
