// Shop_ItemController: one card of the shop. It only shows an item
// definition: the localized name with its rarity as a number from 1 ("Heavy
// machine gun 1"), the price in the interface language's digit grouping with
// at least two digits and a trailing " -" ("3,000 -", "05 -"), the item's
// picture and its currency's icon; a stackable item also shows how many the
// player holds (0 to 250). A single item tints its frame, and its name
// takes the frame's colour, by rarity (the hangar's colours, Draggable::
// RarityColor; another rarity keeps the frame's colour).
//
// The card refreshes each time it becomes active, so it shows the interface
// language and the balances of the moment it is opened. Purchases are the
// window's operations; the card's own buy operations do nothing.
#pragma once

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "meta/localization_labels.h"
#include "platform/scene.h"
#include "shell/definitions.h"

namespace sky {

class Image;
class Label;
struct Picture;

class Shop_ItemController : public Component, public LocalizedTexts {
public:
    Label* myText = nullptr;     // the name line
    Label* countHave = nullptr;  // the count line; may be absent
    Label* buyTxt = nullptr;     // the price line
    Image* windowImg = nullptr;  // the card's frame
    Image* iconImg = nullptr;
    Image* currencyImg = nullptr;
    const Picture* money = nullptr;
    const Picture* gold = nullptr;
    std::optional<Item_Controller> myItem;  // the item shown; none: the card shows nothing

    // The frame colour of a rarity, none for a value outside 0 to 4.

    void Refresh();
    void LoadInfo();
    void HideBtn();
    // The name and the price (in the language's digit grouping) of the item
    // shown, in the current language.
    void RefreshTexts() override;
    // Whether a card sells its item itself is not settled: these do nothing.
    void BuyItem() {}
    void BuyItemMoney(int /*count*/) {}
    void BuyItemBox(int /*id*/) {}

protected:
    void OnEnable() override;
};

}  // namespace sky
