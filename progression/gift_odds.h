// The odds of the box store's gifts, computed from the gift table and the
// rarity windows the store draws with: what the store shows beside each box.
//
// A box of G gifts draws once from each rarity window 1 to G; the draw of
// window r picks uniformly among the first RarityWindowSize(r, L) entries of
// a table of L. The figure shown for a gift is the probability that one box
// holds it at least once: 1 - product over the draws of (1 - the share of
// that draw's window the gift's entries fill). Entries that pay the same
// (one currency, or one item id) count as one gift.
#pragma once

#include <vector>

#include "progression/gift.h"

namespace sky {

// How many leading entries a draw of rarity window `rare` picks among:
// rare x 20 % of `length` as a float, capped at `length`, truncated; a window
// that truncates to nothing draws entry 0 only, so the size is then 1.
int RarityWindowSize(int rare, int length);

struct GiftOdds {
    int firstEntry = 0;   // the gift's first entry in the table
    double chance = 0.0;  // 0 to 1: at least one in a box
};

// One line per distinct gift in the order of its first entry; empty for an
// empty table.
std::vector<GiftOdds> BoxOdds(const std::vector<Gift>& table, int giftsInBox);

// True when two entries pay the same: the same currency, or the same item.
bool SameGift(const Item_Controller& a, const Item_Controller& b);

}  // namespace sky
