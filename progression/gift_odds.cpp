/*
 * Turns the gift table into the chance of each distinct gift for one box. Each gift is handled
 * once, at its first entry, and its misses in windows 1 to giftsInBox are multiplied together.
 * RarityWindowSize must follow the same arithmetic as the store's own draw, or the figures no
 * longer describe it.
 */
#include "progression/gift_odds.h"

#include <algorithm>

#include "platform/saturating.h"

namespace sky {

int RarityWindowSize(int rare, int length) {
    if (length <= 0) return 0;
    // As a float, the way the draw computes it, so the figures shown are
    // those of the draws made.
    float w = static_cast<float>(rare * 20) * (static_cast<float>(length) / 100.0f);
    w = std::min(w, static_cast<float>(length));
    return std::max(TruncateToInt(w), 1);
}

bool SameGift(const Item_Controller& a, const Item_Controller& b) {
    using Multiple = Item_Controller::MultipleSingle;
    if (a.myMultiple != b.myMultiple) return false;
    return a.myMultiple == Multiple::MULTIPLE ? a.myCurrency == b.myCurrency : a.id == b.id;
}

std::vector<GiftOdds> BoxOdds(const std::vector<Gift>& table, int giftsInBox) {
    std::vector<GiftOdds> odds;
    const int length = static_cast<int>(table.size());
    for (int entry = 0; entry < length; ++entry) {
        const Item_Controller& item = table[static_cast<size_t>(entry)].myItem;
        bool seen = false;
        for (int before = 0; before < entry && !seen; ++before)
            seen = SameGift(table[static_cast<size_t>(before)].myItem, item);
        if (seen) continue;
        double none = 1.0;  // no draw of the box gives it
        for (int rare = 1; rare <= giftsInBox; ++rare) {
            const int window = RarityWindowSize(rare, length);
            int hits = 0;
            for (int i = 0; i < window; ++i)
                if (SameGift(table[static_cast<size_t>(i)].myItem, item)) ++hits;
            // In a table of 12 distinct gifts, a box of 2 has windows of 2 and 4 entries: entry 0
            // gets 1 - 1/2 x 3/4 = 0.625, entry 3 gets 0.25, and entry 4 stays at exactly 0.
            none *= 1.0 - static_cast<double>(hits) / static_cast<double>(window);
        }
        odds.push_back({entry, 1.0 - none});
    }
    return odds;
}

}  // namespace sky
