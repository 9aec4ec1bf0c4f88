// Draggable: an item widget of the hangar. It holds one item definition,
// shows the item's picture in a frame tinted by rarity, and is dragged
// between the inventory list and the equip slots (DropZone).
//
// A drag, in the order the interface reports it:
//   begin  a placeholder keeps the widget's place in its container; leaving
//          an equip slot takes the item off (totals down, state 1, saved);
//          the widget moves to the front of the canvas, follows the pointer
//          and stops catching pointer hits, so the zones under it hear the
//          pointer (DropZone: enter, leave, drop).
//   move   the widget follows the pointer; the placeholder moves into the
//          zone chosen on entering and to the index under the pointer.
//   end    after the zone's drop: the widget goes into parentToReturnTo at
//          the placeholder's index, catches hits again, the placeholder goes.
// A widget is in exactly one container at a time.
//
// Outside a drag, the pointer resting on a widget shows the item's detail
// line in the hangar.
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "platform/scene.h"
#include "platform/ui_input.h"
#include "shell/definitions.h"

namespace sky {

class CanvasGroup;
class Image;

class Draggable : public Component,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler,
                  public IPointerEnterHandler,
                  public IPointerExitHandler {
public:
    Node* parentToReturnTo = nullptr;         // where the widget goes when released
    Node* placeHolderParent = nullptr;        // where the gap sits now
    Node* placeHolder = nullptr;              // the gap, only while dragged
    const Item_Controller* myData = nullptr;  // the hangar's definition; null: holds no item
    Image* iconImg = nullptr;                 // the frame, tinted by rarity
    Image* icon = nullptr;                    // the item picture
    CanvasGroup* hits = nullptr;              // lets pointer hits through while dragged

    // The frame colour of rarity `rare`; false for a rarity outside 0 to 4
    // (the frame keeps its colour).
    static bool RarityColor(int rare, glm::vec4& color);

    // Remembers the item, shows its picture and tints the frame.
    void LoadData(const Item_Controller& iCon);

    // A new widget like this one (a template), named `name`, under `parent`:
    // its rectangle, frame, picture and size in a list, holding no item.
    Draggable& Instantiate(Node& parent, const std::string& name) const;

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;

    bool IsDragged() const { return placeHolder != nullptr; }

protected:
    void OnDisable() override;

private:
    void FollowPointer(glm::vec2 screenPx);
    // Ends a drag that cannot finish (the widget hidden or destroyed
    // mid-drag): the gap goes, hits come back.
    void DropPlaceHolder();
};

}  // namespace sky
