// The odds the box store shows: the chance that one box of a kind holds a
// gift at least once, against an exact count over every way the box's draws
// can fall, and the panel a box card's odds control opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progression/gift_odds.h"
#include "progression/my_store_controller.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using Item = Item_Controller;

Gift Money() {
    Gift gift;
    gift.myItem.myMultiple = Item::MultipleSingle::MULTIPLE;
    gift.myItem.myCurrency = Item::BuyCurrency::MONEY;
    gift.myItem.itemName = "gift_money";
    return gift;
}

Gift Piece(int id) {
    Gift gift;
    gift.myItem.myMultiple = Item::MultipleSingle::SINGLE;
    gift.myItem.id = id;
    gift.myItem.itemName = "item_" + std::to_string(id);
    return gift;
}

// Every combination of the box's draws, each as likely as the next (one
// entry of each window): the share of them that hold the gift of `entry`.
double Enumerated(const std::vector<Gift>& table, int gifts, int entry) {
    const int length = static_cast<int>(table.size());
    std::vector<int> windows;
    for (int r = 1; r <= gifts; ++r) windows.push_back(RarityWindowSize(r, length));
    std::vector<int> pick(windows.size(), 0);
    long long all = 0, holding = 0;
    for (;;) {
        bool holds = false;
        for (int p : pick)
            holds = holds || SameGift(table[static_cast<size_t>(p)].myItem, table[static_cast<size_t>(entry)].myItem);
        ++all;
        if (holds) ++holding;
        size_t i = 0;
        while (i < pick.size() && ++pick[i] == windows[i]) pick[i++] = 0;
        if (i == pick.size()) break;
    }
    return static_cast<double>(holding) / static_cast<double>(all);
}

TEST(StoreOdds, EachGiftsChanceMatchesAnExactCountOfTheBoxsDraws) {
    // Ten entries (windows 2, 4, 6, 8, 10) with money three times over: the
    // money counts as one gift.
    const std::vector<Gift> table = {Money(),  Piece(0), Piece(5), Money(),  Piece(1),
                                     Piece(6), Money(),  Piece(2), Piece(7), Piece(3)};
    for (int gifts : {2, 3, 5}) {
        SCOPED_TRACE(std::to_string(gifts) + " gifts");
        const std::vector<GiftOdds> odds = BoxOdds(table, gifts);
        ASSERT_EQ(odds.size(), 8u) << "money once, seven items";
        EXPECT_EQ(odds[0].firstEntry, 0);
        EXPECT_EQ(odds[1].firstEntry, 1);
        EXPECT_EQ(odds[3].firstEntry, 4) << "the second money entry is no line of its own";
        for (const GiftOdds& line : odds) EXPECT_NEAR(line.chance, Enumerated(table, gifts, line.firstEntry), 1e-12);
    }
    // By hand: a small box draws money from window 1 (entries 0, 1) with 1/2
    // and from window 2 (0 to 3) with 2/4: 1 - 1/2 x 1/2.
    EXPECT_DOUBLE_EQ(BoxOdds(table, 2)[0].chance, 0.75);
    // Entry 9 only the big box's fifth draw reaches: 1 in 10.
    EXPECT_DOUBLE_EQ(BoxOdds(table, 5).back().chance, 0.1);
    EXPECT_DOUBLE_EQ(BoxOdds(table, 3).back().chance, 0.0);
    // A table of 4: window 1 truncates to nothing and draws entry 0 only.
    const std::vector<Gift> four = {Piece(0), Piece(1), Piece(2), Piece(3)};
    EXPECT_DOUBLE_EQ(BoxOdds(four, 2)[0].chance, 1.0);
    EXPECT_DOUBLE_EQ(BoxOdds(four, 3)[1].chance, 0.5);
    EXPECT_TRUE(BoxOdds({}, 5).empty());
}

class StoreOddsPanel : public GameFixture {};

TEST_F(StoreOddsPanel, ACardsOddsControlShowsEveryGiftsChanceForThatBox) {
    Boot();
    MyStore_Controller& store = *MyStore_Controller::inst;
    store.giftsBase = {Money(), Piece(0), Piece(5), Money(), Piece(1), Piece(6), Money(), Piece(2), Piece(7), Piece(3)};
    TapAt("Canvas/mainMenu/warehouseBtn");
    const std::string panel = "Canvas/storeWindow/oddsPanel";
    EXPECT_FALSE(Visible(panel));
    TapAt("Canvas/storeWindow/window/boxesPanel/Items0/oddsBtn");
    ASSERT_TRUE(Visible(panel));
    EXPECT_EQ(TextAt(panel + "/window/oddsTitle"), "Small box: chance of at least one per box");
    const std::string text = TextAt(panel + "/window/oddsTxt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "Money: 75.0%");
    EXPECT_NE(text.find("Heavy machine gun: 62.5%"), std::string::npos) << text;  // 1 - 1/2 x 3/4
    EXPECT_EQ(text.find("30 mm autocannon"), std::string::npos) << "only the big box holds it: " << text;
    TapAt(panel + "/window/closeBtn");
    EXPECT_FALSE(Visible(panel));

    TapAt("Canvas/storeWindow/window/boxesPanel/Items2/oddsBtn");
    EXPECT_NE(TextAt(panel + "/window/oddsTxt").find("30 mm autocannon: 10.0%"), std::string::npos);
}

TEST_F(StoreOddsPanel, TheShippedGiftTableIsLongAndRunsFromCommonToRare) {
    Boot();
    const std::vector<Gift>& table = MyStore_Controller::inst->giftsBase;
    ASSERT_GE(table.size(), 20u);
    int currencies = 0;
    std::vector<bool> items(kItemCount, false);
    for (const Gift& gift : table) {
        if (gift.myItem.myMultiple == Item::MultipleSingle::MULTIPLE) {
            ++currencies;
            EXPECT_NE(gift.myItem.icon, nullptr);
        } else {
            items[static_cast<size_t>(gift.myItem.id)] = true;
        }
    }
    EXPECT_GE(currencies, 4);
    for (int id = 0; id < kItemCount; ++id) EXPECT_TRUE(items[static_cast<size_t>(id)]) << "item " << id;
    // The big box's odds fall from the common end to the rare one.
    const std::vector<GiftOdds> odds = BoxOdds(table, 5);
    EXPECT_GT(odds.front().chance, odds.back().chance);
}

}  // namespace
}  // namespace sky::test
