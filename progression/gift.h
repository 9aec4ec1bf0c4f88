// Gift: one entry of the box store's gift table, designer data read from
// content/gifts.json. Its item says how it pays: a MULTIPLE item is an amount
// of the item's currency (money, gold, experience or skill points) with the
// item's icon; a SINGLE item is the hangar item of that id, and a duplicate of
// one the player owns is paid out in money or gold instead.
//
// The table's order is its rarity: a draw of rarity window r picks among the
// first r x 20 % of the entries, so the earlier an entry stands, the more
// often it comes.
#pragma once

#include "shell/definitions.h"

namespace sky {

struct Gift {
    Item_Controller myItem;
};

}  // namespace sky
