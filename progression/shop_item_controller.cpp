/*
 * Fills a shop card from the item definition it holds and from the player's count in the live game
 * record. Enabling the card runs the whole chain: Refresh settles the tint and the count line,
 * then LoadInfo sets the texts and pictures. RefreshTexts stands apart so that the words can be
 * redone alone. The widget pointers are optional, and a missing one only skips its own part.
 */
#include "progression/shop_item_controller.h"

#include <algorithm>

#include "meta/localization.h"
#include "platform/number_format.h"
#include "platform/ui.h"
#include "progression/draggable.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

// What a stackable item's count line reads: its stored state held to 3 to
// 253, less 3, so 0 to 250.
int StackCount(int itemId) {
    const FlyGUI* gui = FlyGUI::init;
    int state = 0;
    if (gui && gui->myData && itemId >= 0 && itemId < static_cast<int>(gui->myData->myItems.size()))
        state = gui->myData->myItems[static_cast<size_t>(itemId)];
    // The clamp comes before the subtraction, so a missing record (state 0) reads 0, state 10
    // reads 7 and state 300 reads 250.
    return std::clamp(state, 3, 253) - 3;
}

}  // namespace

void Shop_ItemController::OnEnable() { Refresh(); }

void Shop_ItemController::Refresh() {
    if (!myItem) return;
    if (myItem->myMultiple == Item_Controller::MultipleSingle::SINGLE) {
        if (windowImg) {
            Draggable::RarityColor(myItem->rare, windowImg->color);
            // Copied after RarityColor has written the frame's colour; earlier it would take the
            // previous tint.
            if (myText) myText->color = windowImg->color;
        }
        if (countHave) countHave->node().SetActive(false);
    } else if (countHave) {
        countHave->node().SetActive(true);
        countHave->SetText(std::to_string(StackCount(myItem->id)));
    }
    LoadInfo();
}

void Shop_ItemController::LoadInfo() {
    if (!myItem) return;
    RefreshTexts();
    if (iconImg) iconImg->sprite = myItem->icon;
    if (currencyImg) {
        if (myItem->myCurrency == Item_Controller::BuyCurrency::GOLD) currencyImg->sprite = gold;
        if (myItem->myCurrency == Item_Controller::BuyCurrency::MONEY) currencyImg->sprite = money;
    }
}

void Shop_ItemController::RefreshTexts() {
    if (!myItem) return;
    if (myText)
        myText->SetText(Localization::getLocalizedString(myItem->itemName) + " " + std::to_string(myItem->rare + 1));
    if (buyTxt) buyTxt->SetText(FormatNumber(myItem->price, "0,0", InterfaceCulture()) + " -");
}

void Shop_ItemController::HideBtn() { node().SetActive(false); }

}  // namespace sky
