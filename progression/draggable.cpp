/*
 * Builds item widgets by copying a template and moves them between containers under the pointer.
 * During a drag a gap stands in the list for the widget, and two pointers steer the outcome:
 * placeHolderParent, the gap's container, and parentToReturnTo, the widget's. OnBeginDrag points
 * both at the source container, DropZone redirects them as the pointer passes or releases, OnDrag
 * moves the gap accordingly and OnEndDrag puts the widget in its place. Taking an item off happens
 * at the start of a drag, putting it on in DropZone::OnDrop.
 */
#include "progression/draggable.h"

#include <algorithm>

#include "battle/player_fly_controller.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/ui_layout.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/drop_zone.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

// The frame colours by rarity, red, green, blue.
constexpr glm::vec4 kRarityColors[] = {
    {1.0f, 1.0f, 1.0f, 1.0f},     {0.211f, 0.8f, 0.45f, 1.0f}, {0.223f, 0.568f, 0.737f, 1.0f},
    {1.0f, 0.659f, 0.266f, 1.0f}, {1.0f, 0.4f, 0.266f, 1.0f},
};

// Copies what a widget template looks like: its rectangle, its graphic and
// its size in a list, and the same of its children, by name.
void CopyWidget(const Node& from, Node& to) {
    to.SetActive(from.activeSelf());
    if (const auto* rect = from.GetComponent<RectTransform>()) {
        auto& copy = to.AddComponent<RectTransform>();
        copy.anchorMin = rect->anchorMin;
        copy.anchorMax = rect->anchorMax;
        copy.pivot = rect->pivot;
        copy.sizeDelta = rect->sizeDelta;
        to.localPosition = from.localPosition;
    }
    to.localScale = from.localScale;
    if (const auto* image = from.GetComponent<Image>()) {
        auto& copy = to.AddComponent<Image>();
        copy.color = image->color;
        copy.raycastTarget = image->raycastTarget;
        copy.sprite = image->sprite;
        copy.type = image->type;
        copy.border = image->border;
        copy.preserveAspect = image->preserveAspect;
    }
    if (const auto* label = from.GetComponent<Label>()) {
        auto& copy = to.AddComponent<Label>();
        copy.color = label->color;
        copy.raycastTarget = label->raycastTarget;
        copy.fontSize = label->fontSize;
        copy.alignment = label->alignment;
        copy.bestFit = label->bestFit;
        copy.minFontSize = label->minFontSize;
        copy.SetText(label->Text());
    }
    if (const auto* element = from.GetComponent<LayoutElement>()) {
        auto& copy = to.AddComponent<LayoutElement>();
        copy.minWidth = element->minWidth;
        copy.minHeight = element->minHeight;
        copy.preferredWidth = element->preferredWidth;
        copy.preferredHeight = element->preferredHeight;
        copy.flexibleWidth = element->flexibleWidth;
        copy.flexibleHeight = element->flexibleHeight;
    }
    // Children keep their names because SameImage finds the copied parts by their path of names.
    for (const auto& child : from.children()) CopyWidget(*child, to.CreateChild(child->name));
}

// Finds the copy's counterpart of an image the template points at. A part named Icon under Frame
// under the template gives the path "Frame/Icon", looked up from the copy's root. Null when the
// template has no such part or the path leads nowhere.
Image* SameImage(const Node& templ, const Image* part, Node& copy) {
    if (!part) return nullptr;
    if (&part->node() == &templ) return copy.GetComponent<Image>();
    // A part is a child of the template, found by its path from it.
    std::string path = part->node().name;
    for (const Node* n = part->node().parent(); n && n != &templ; n = n->parent()) path = n->name + "/" + path;
    Node* found = copy.Find(path);
    return found ? found->GetComponent<Image>() : nullptr;
}

// The saved states, indexed by item id; null while there is no main controller or no loaded data,
// so callers check before indexing.
std::vector<int>* ItemStates() {
    FlyGUI* gui = FlyGUI::init;
    return gui && gui->myData ? &gui->myData->myItems : nullptr;
}

}  // namespace

bool Draggable::RarityColor(int rare, glm::vec4& color) {
    if (rare < 0 || rare >= static_cast<int>(std::size(kRarityColors))) return false;
    color = kRarityColors[rare];
    return true;
}

// Keeps the address of the definition, not a copy: it must outlive the widget and must not move in
// memory while the widget exists.
void Draggable::LoadData(const Item_Controller& iCon) {
    myData = &iCon;
    if (icon) icon->sprite = iCon.icon;
    if (iconImg) RarityColor(iCon.rare, iconImg->color);
}

Draggable& Draggable::Instantiate(Node& parent, const std::string& name) const {
    Node& copy = parent.CreateChild(name);
    CopyWidget(node(), copy);
    copy.name = name;
    // CopyWidget took over the template's active flag, which is off when the template is hidden.
    copy.SetActive(true);
    auto& widget = copy.AddComponent<Draggable>();
    // The template's own pointers lead to its own images, so they are translated into the copy;
    // this needs the children CopyWidget has just made.
    widget.iconImg = SameImage(node(), iconImg, copy);
    widget.icon = SameImage(node(), icon, copy);
    widget.hits = &copy.AddComponent<CanvasGroup>();
    return widget;
}

// ---------------------------------------------------------------- drag

void Draggable::OnBeginDrag(PointerEventData& eventData) {
    Node* current = node().parent();
    if (!current) return;
    if (auto* hangar = Aerocraft_WindowController::init) hangar->HideItemInfo();

    // The gap keeps the widget's place (and size) in its list.
    if (placeHolder) Node::Destroy(placeHolder);
    placeHolder = &current->CreateChild("placeHolder");
    placeHolder->AddComponent<RectTransform>().sizeDelta = node().GetComponent<RectTransform>()->sizeDelta;
    auto& gap = placeHolder->AddComponent<LayoutElement>();
    // The gap asks for the widget's preferred size and, with both flexible sizes 0, does not
    // stretch, so the neighbours stay where they were.
    const glm::vec2 preferred = LayoutGroup::PreferredSizeOf(*node().GetComponent<RectTransform>());
    gap.preferredWidth = preferred.x;
    gap.preferredHeight = preferred.y;
    gap.flexibleWidth = 0.0f;
    gap.flexibleHeight = 0.0f;
    // Read while the widget is still in its list: BringToFront below takes it out and its index
    // there is lost.
    placeHolder->SetSiblingIndex(node().GetSiblingIndex());

    DropZone* zone = current->GetComponent<DropZone>();
    if (zone && zone->mySlotType == DropZone::TypeSlot::equipSlot) {
        // Freed even if the item was not on, so the slot can take a drop again, this same widget
        // included.
        zone->busy = false;
        Debug::Log("busy = false");
        // Only an item that is on comes off: a widget left in a slot by a
        // drag released outside every zone was taken off already.
        auto* states = ItemStates();
        // An id outside the saved states counts as not equipped, which keeps the indexing below
        // within range.
        const bool on = myData && states && myData->id >= 0 && myData->id < static_cast<int>(states->size()) &&
                        (*states)[static_cast<size_t>(myData->id)] == kItemEquipped;
        if (on) {
            Aerocraft_WindowController* hangar = Aerocraft_WindowController::init;
            if (myData->mySlotType == Item_Controller::SlotType::SKIN) {
                if (hangar) {
                    // Reverses the OnDrop call with the same rarity and the opposite sign: rarity
                    // 2 takes 5 x 3 = 15 off each total.
                    hangar->UpdateSkin(myData->mySpriteMat, myData->rare, -1);
                    hangar->setDefaltSprite();
                }
                if (PlayerFly_Controller::init) PlayerFly_Controller::init->SetDefalteMaterial();
                Debug::Log("Switch To Standart Skin");
            } else {
                // The exact negatives of what OnDrop added, so putting an item on and taking it
                // off leaves the totals unchanged.
                if (hangar) hangar->UpdateStats(-myData->dmg, -myData->armor, -myData->hp);
                Debug::Log("Decrease Stats");
            }
            // Saved at once: a game closed mid-drag keeps the item owned,
            // never equipped twice nor lost.
            (*states)[static_cast<size_t>(myData->id)] = kItemOwned;
            // No null check is needed: the item can only be found equipped if ItemStates reached
            // its data through FlyGUI::init.
            FlyGUI::init->SaveGameData();
        }
    }

    // Until a zone accepts the widget, both lead back to the source, so a release anywhere else
    // returns it there.
    parentToReturnTo = current;
    placeHolderParent = current;
    BringToFront(node());
    FollowPointer(eventData.position);
    if (hits) hits->blocksRaycasts = false;
}

void Draggable::OnDrag(PointerEventData& eventData) {
    FollowPointer(eventData.position);
    if (!placeHolder || !placeHolderParent) return;
    // DropZone only names the new container; the gap itself moves here, at the next pointer move.
    if (placeHolder->parent() != placeHolderParent) placeHolder->SetParent(placeHolderParent, false);

    // The gap goes before the first child to the right of the widget.
    const float x = node().Position().x;
    const int count = placeHolderParent->childCount();
    // Stays at the count, the last place, when no child lies to the right.
    int newIndex = count;
    for (int i = 0; i < count; ++i) {
        if (placeHolderParent->GetChild(i)->Position().x > x) {
            newIndex = i;
            // The gap is itself a child, and taking it out shifts later ones left by one. With
            // children at x 100, 200 (the gap), 300 and 400 and the widget at 350, the first to
            // the right has index 3, and the gap goes to 2, between 300 and 400.
            if (placeHolder->GetSiblingIndex() < newIndex) newIndex -= 1;
            break;
        }
    }
    placeHolder->SetSiblingIndex(newIndex);
}

void Draggable::OnEndDrag(PointerEventData& /*eventData*/) {
    if (parentToReturnTo) {
        node().SetParent(parentToReturnTo, true);
        // Keeping the world position while changing parent can alter the local scale.
        node().localScale = glm::vec3(1.0f);
        if (placeHolder) {
            // The gap may sit in another container than the accepted one, as the inventory takes
            // items whose type shows no gap in it. Its index is then limited to the last place: 7
            // becomes 2 in a container of three, the widget included.
            const int index = placeHolder->parent() == parentToReturnTo
                                  ? placeHolder->GetSiblingIndex()
                                  : std::min(placeHolder->GetSiblingIndex(), parentToReturnTo->childCount() - 1);
            node().SetSiblingIndex(index);
        }
    }
    DropPlaceHolder();
}

void Draggable::OnDisable() { DropPlaceHolder(); }

void Draggable::DropPlaceHolder() {
    // Restored before the gap is checked, so the widget catches hits again even without a gap; a
    // second call, as when it is hidden after a drag, changes nothing more.
    if (hits) hits->blocksRaycasts = true;
    if (!placeHolder) return;
    placeHolder->SetActive(false);  // out of its list now; freed at the end of the frame
    Node::Destroy(placeHolder);
    placeHolder = nullptr;
}

void Draggable::FollowPointer(glm::vec2 screenPx) {
    // Under the screen canvas a widget's world position is its screen
    // position in pixels; depth 0.
    node().SetPosition(glm::vec3(screenPx, 0.0f));
}

// ---------------------------------------------------------------- detail line

void Draggable::OnPointerEnter(PointerEventData& eventData) {
    // No details while anything is being dragged; OnBeginDrag has cleared the line already.
    if (eventData.dragging || eventData.pointerDrag || !myData) return;
    if (auto* hangar = Aerocraft_WindowController::init) hangar->ShowItemInfo(*myData);
}

void Draggable::OnPointerExit(PointerEventData& eventData) {
    if (eventData.dragging || eventData.pointerDrag) return;
    if (auto* hangar = Aerocraft_WindowController::init) hangar->HideItemInfo();
}

}  // namespace sky
