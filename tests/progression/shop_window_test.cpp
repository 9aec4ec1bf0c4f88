// The parts shop: opened by the menu's shop control, the part offers and
// their prices at the balance's edges, the offers that go once a part is
// owned, boxes for gold, the gold exchange, the list's scroll controls, and
// that every purchase is saved at once and shows on the menu's balance.
// Purchases go through the controls a player taps, by path.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/log.h"
#include "platform/picture.h"
#include "progression/shop_window_controller.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

// Plays the parts shop in a booted game, mostly by tapping controls by path, and compares the live
// player data, the committed record and the text on screen. A test usually sets balances straight
// in data(), opens the window, taps an offer and then reads those places. The data and the record
// change with the tap itself, but the menu's balance counts up or down over time, so
// SettleDisplays must run before its label is read. Cases in a loop share one game, so each sets
// again the state it depends on.
constexpr const char* kShopControl = "Canvas/mainMenu/shopBtn";
constexpr const char* kWindow = "Canvas/shopWindow";
constexpr const char* kMoneyShown = "Canvas/mainMenu/moneyPanel/moneyTmp";
constexpr const char* kGoldShown = "Canvas/mainMenu/goldPanel/goldTmp";
// kPanel and kList are built from this string at start-up, and constants in one file initialise
// from top to bottom, so it has to stay above them.
const std::string kIn = "Canvas/shopWindow/window/";
const std::string kPanel = kIn + "partsWin";
const std::string kList = kIn + "mySR/viewport/content/";

std::string PanelOffer(int i) { return kPanel + "/part" + std::to_string(i); }
std::string ListOffer(int i) { return kList + "myPart" + std::to_string(i); }
std::string Box(int n) { return kList + "box" + std::to_string(n); }
// The argument is the amount of gold, 1, 10 or 100, and not an index as in the helpers above.
std::string Exchange(int count) { return kList + "gold" + std::to_string(count); }

class ShopTest : public GameFixture {
protected:
    // Looks the data up on each call instead of keeping a reference, so a call after Launch reads
    // the current game's data.
    Game_Data& data() { return *gui().myData; }
    // Parses the committed text anew on each call, so the result is a snapshot of that moment and
    // not a live view.
    Json Saved() { return Json::parse(Committed("gameData")); }
    Shop_WindowController& shop() { return *NodeAt(kWindow).GetComponent<Shop_WindowController>(); }
    void Open() {
        TapAt(kShopControl);
        Frame();
    }
    void Close() { TapAt(kIn + "closeBtn"); }
    // Lets the menu's counters run their 0.2 s to the balance.
    void SettleDisplays() { Advance(0.3); }
    const Picture* Sprite(const std::string& path) { return NodeAt(path).GetComponent<Image>()->sprite; }
    // The currency picture the menu shows beside its balance.
    const Picture* PictureOf(const char* role) {
        // The role appears twice in the path: "money" gives Canvas/mainMenu/moneyPanel/moneyIcon.
        return NodeAt(std::string("Canvas/mainMenu/") + role + "Panel/" + role + "Icon").GetComponent<Image>()->sprite;
    }
};

TEST_F(ShopTest, TheMenuOpensItCentredWithEveryOfferOfANewPlayer) {
    Boot();
    EXPECT_FALSE(Visible(kWindow)) << "hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
    Open();
    ASSERT_TRUE(Visible(kWindow));
    EXPECT_TRUE(Visible(kPanel));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Visible(PanelOffer(i))) << i;
        EXPECT_TRUE(Visible(ListOffer(i))) << i;
    }
    struct Card {
        int part;
        const char* name;
        const char* price;
        glm::vec4 frame;
    };
    const Card cards[] = {
        {0, "Heavy machine gun 1", "3,000 -", {1.0f, 1.0f, 1.0f, 1.0f}},
        {1, "Steel plates 1", "3,000 -", {1.0f, 1.0f, 1.0f, 1.0f}},
        {2, "Desert camouflage 3", "9,500 -", {0.223f, 0.568f, 0.737f, 1.0f}},
    };
    // Each part is offered twice, in the panel and in the scrolling list, and both cards must read
    // the same.
    for (const Card& c : cards)
        for (const std::string& card : {PanelOffer(c.part), ListOffer(c.part)}) {
            SCOPED_TRACE(card);
            EXPECT_EQ(TextAt(card + "/myText"), c.name);
            EXPECT_EQ(TextAt(card + "/buyTxt"), c.price);
            EXPECT_EQ(NodeAt(card).GetComponent<Image>()->color, c.frame) << "the frame takes the rarity's colour";
            EXPECT_EQ(NodeAt(card + "/myText").GetComponent<Label>()->color, c.frame) << "and the name the frame's";
            // Stops the test here because the next check reads through this pointer.
            ASSERT_NE(Sprite(card + "/iconImg"), nullptr);
            // The picture follows the item id and not the part number: part 1 is item 5, so its
            // card shows item_5.png.
            EXPECT_EQ(Sprite(card + "/iconImg")->path,
                      "Pictures/Items/item_" + std::to_string(Shop_WindowController::kParts[c.part].itemId) + ".png");
            EXPECT_EQ(Sprite(card + "/currencyImg"), PictureOf("money"));
        }
    Close();
    EXPECT_FALSE(Visible(kWindow));
}

TEST_F(ShopTest, APartIsBoughtExactlyWhenTheMoneyReachesItsPriceSavedAndShownAtOnce) {
    Boot();
    struct Case {
        int part;
        int money;
        bool bought;
        bool fromPanel;  // else from the list
    };
    // Each part is tried with one less than its price and with exactly its price, which catches a
    // comparison that is off by one in either direction.
    const Case cases[] = {
        {0, 2999, false, true}, {0, 3000, true, true},  {1, 2999, false, false},
        {1, 3000, true, false}, {2, 9499, false, true}, {2, 9500, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("part " + std::to_string(c.part) + " with " + std::to_string(c.money));
        const int item = Shop_WindowController::kParts[c.part].itemId;
        data().money = c.money;
        // Ownership is reset before Open because the panel's offers are refreshed only when the
        // window opens.
        data().myItems[item] = kItemNotOwned;
        Open();
        TapAt((c.fromPanel ? PanelOffer(c.part) : ListOffer(c.part)) + "/buyBtn");
        // A buyer holds exactly the price, so a purchase leaves 0 and a refusal leaves the balance
        // as it was.
        const int left = c.bought ? 0 : c.money;
        EXPECT_EQ(data().money, left);
        EXPECT_EQ(data().myItems[item], c.bought ? kItemOwned : kItemNotOwned);
        // In the store the moment it is bought, before another frame runs.
        const Json saved = Saved();
        EXPECT_EQ(saved["money"], left);
        EXPECT_EQ(saved["myItems"][item], c.bought ? kItemOwned : kItemNotOwned);
        EXPECT_EQ(Visible(ListOffer(c.part)), !c.bought);
        SettleDisplays();
        EXPECT_EQ(TextAt(kMoneyShown), gui().GetSuffixValue(left)) << "the menu counts to the new balance";
        Close();
    }
}

TEST_F(ShopTest, ABoughtPartLeavesTheListAtOnceAndThePanelOnTheNextOpening) {
    Boot();
    data().money = 3000;
    Open();
    TapAt(ListOffer(1) + "/buyBtn");
    EXPECT_EQ(data().myItems[5], kItemOwned) << "part 1 is item 5, now in the inventory";
    EXPECT_FALSE(Visible(ListOffer(1)));
    EXPECT_TRUE(Visible(PanelOffer(1))) << "the panel is refreshed only when the window opens";
    Close();
    Open();
    EXPECT_FALSE(Visible(PanelOffer(1)));
    EXPECT_TRUE(Visible(PanelOffer(0)));
    EXPECT_TRUE(Visible(kPanel));
    Close();

    // Once every part is owned (one of them equipped) the panel goes too.
    data().myItems[0] = kItemEquipped;
    // Item 5 was bought above, so with items 0 and 15 all three parts are now owned; the equipped
    // one must count as owned too.
    data().myItems[15] = kItemOwned;
    Open();
    EXPECT_FALSE(Visible(kPanel));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Visible(ListOffer(i))) << i;

    // And the purchase outlives the game.
    Close();
    // Items 0 and 15 were written straight into memory, so after the restart the check is on item
    // 5, which was bought through the shop.
    Launch();
    ASSERT_TRUE(game().RunUntilMenu());
    EXPECT_EQ(gui().myData->myItems[5], kItemOwned);
    Open();
    EXPECT_FALSE(Visible(ListOffer(1)));
}

TEST_F(ShopTest, BoxesCostTwoFiveAndTwentyGoldAndOneGoldBuysNoneButExchangesForAThousand) {
    Boot();
    // 27 is the sum of the three prices, 2 + 5 + 20, so the last box empties the balance exactly.
    data().gold = 27;
    data().myBoxes = {0, 0, 0};
    Open();
    struct Step {
        int box;
        int goldLeft;
        const char* line;
    };
    // Capturing starts before the first tap; each expected line names the box kind and then its
    // price.
    LogCapture log;
    for (const Step s : {Step{0, 25, "Buy - 0 for: 2"}, Step{1, 20, "Buy - 1 for: 5"}, Step{2, 0, "Buy - 2 for: 20"}}) {
        SCOPED_TRACE(s.box);
        TapAt(Box(s.box) + "/buyBtn");
        EXPECT_TRUE(log.Contains(s.line));
        EXPECT_EQ(data().gold, s.goldLeft);
        EXPECT_EQ(data().myBoxes[s.box], 1);
        EXPECT_EQ(Saved()["gold"], s.goldLeft);
        EXPECT_EQ(Saved()["myBoxes"][s.box], 1);
    }
    SettleDisplays();
    EXPECT_EQ(TextAt(kGoldShown), "0");

    data().gold = 1;
    data().money = 0;
    // The last record holds 0 gold while memory now holds 1, so even a save without a purchase
    // would change this text.
    const std::string before = Committed("gameData");
    TapAt(Box(1) + "/buyBtn");
    EXPECT_EQ(data().gold, 1) << "a medium box costs 5";
    EXPECT_EQ(data().myBoxes[1], 1);
    EXPECT_EQ(Committed("gameData"), before) << "a refused box saves nothing";
    TapAt(Exchange(1) + "/buyBtn");
    EXPECT_EQ(data().gold, 0);
    EXPECT_EQ(data().money, 1000);
    EXPECT_EQ(Saved()["gold"], 0);
    EXPECT_EQ(Saved()["money"], 1000);
    SettleDisplays();
    EXPECT_EQ(TextAt(kGoldShown), "0");
    EXPECT_EQ(TextAt(kMoneyShown), "1K");
}

TEST_F(ShopTest, GoldExchangesAtOneThousandElevenHundredAndTwelveHundredFiftyAGold) {
    Boot();
    struct Case {
        int gold;
        int count;
        int money;  // after, from 0
    };
    // The rate grows with the amount: 1 x 1,000, 10 x 1,100 and 100 x 1,250. The last two cases
    // are one gold short and must pay nothing.
    const Case cases[] = {{1, 1, 1000}, {10, 10, 11000}, {100, 100, 125000}, {9, 10, 0}, {99, 100, 0}};
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.gold));
        data().gold = c.gold;
        data().money = 0;
        TapAt(Exchange(c.count) + "/buyBtn");
        // An exchange is whole or refused: 9 gold on the offer for 10 stays 9, with no partial
        // payment.
        const bool exchanged = c.gold >= c.count;
        EXPECT_EQ(data().gold, exchanged ? c.gold - c.count : c.gold);
        EXPECT_EQ(data().money, c.money);
        // The balances above were set in memory only, so the record is compared only after an
        // exchange has saved it.
        if (exchanged) {
            EXPECT_EQ(Saved()["money"], c.money);
            SettleDisplays();
            EXPECT_EQ(TextAt(kMoneyShown), gui().GetSuffixValue(c.money));
        }
    }
}

TEST_F(ShopTest, ArgumentsFromOutsideTheControlsChangeNothingAndBalancesDoNotWrap) {
    Boot();
    data().money = 100000;
    data().gold = 100;
    data().myItems[0] = kItemEquipped;
    // Taken after the edits above, which are not saved yet, so a save by one of the refused calls
    // would write them and show up here.
    const std::string before = Committed("gameData");
    // Called directly because these values lie outside what the controls use: boxes run from 0 to
    // 2, so 3 and -1 are the nearest wrong ones.
    shop().BuyChest(3);
    shop().BuyChest(-1);
    shop().ChangeGold(0);
    // A plain balance check would let -50 through, since 100 covers it, and subtracting it would
    // raise the gold to 150.
    shop().ChangeGold(-50);
    EXPECT_EQ(data().gold, 100);
    EXPECT_EQ(data().money, 100000);
    EXPECT_EQ(Committed("gameData"), before);
    shop().BuyParts(3);
    shop().BuyParts(-1);
    shop().BuyParts(0);
    EXPECT_EQ(data().money, 100000) << "an owned part is not sold again";
    EXPECT_EQ(data().myItems[0], kItemEquipped) << "and an equipped one stays equipped";

    // Only 10 below the largest int, so the 125,000 paid for 100 gold cannot fit; the balance
    // stops at the maximum and the full 100 gold is still taken.
    data().money = std::numeric_limits<int>::max() - 10;
    shop().ChangeGold(100);
    EXPECT_EQ(data().money, std::numeric_limits<int>::max());
    EXPECT_EQ(data().gold, 0);
    // The conversion has to hold the limit by itself too: even at 1,000 a gold this product is far
    // beyond an int.
    EXPECT_EQ(Shop_WindowController::ExchangeMoney(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
}

TEST_F(ShopTest, TheScrollControlsMoveTheListToItsEndsInATenthOfASecond) {
    Boot();
    Open();
    auto* list = NodeAt(kIn + "mySR").GetComponent<ScrollView>();
    ASSERT_NE(list, nullptr);
    EXPECT_FLOAT_EQ(list->NormalizedPosition().x, 0.0f);
    TapAt(kIn + "nextBtn");
    // Half of the tenth of a second; the wide bounds ask only that the list is under way, not how
    // it eases.
    Advance(0.05);
    EXPECT_GT(list->NormalizedPosition().x, 0.05f);
    EXPECT_LT(list->NormalizedPosition().x, 0.95f);
    // Brings the total to 0.11 s, just past the end of the move, where the position must be
    // exactly 1.
    Advance(0.06);
    EXPECT_FLOAT_EQ(list->NormalizedPosition().x, 1.0f);
    TapAt(kIn + "prevBtn");
    Advance(0.11);
    EXPECT_FLOAT_EQ(list->NormalizedPosition().x, 0.0f);
}

// A steady frame with the shop open allocates nothing.
TEST_F(ShopTest, AFrameWithTheShopOpenAllocatesNothing) {
    Boot();
    Open();
    TapAt(kIn + "nextBtn");
    // Gives the scroll time to finish, so that the frames counted below are steady ones.
    Advance(1.0);
    // A counter that sees nothing would also report 0, so it first has to catch one known
    // allocation.
    ASSERT_EQ(CountOneProbeAllocation(), 1) << "the counter must see this program's allocations";
    // Counting begins here, after opening and scrolling, and ends at Stop, so the Visible lookup
    // that follows is not counted.
    AllocationCounter counter;
    game().Frames(240);
    EXPECT_EQ(counter.Stop(), 0);
    EXPECT_TRUE(Visible(kWindow));
}

class ShopInRussianTest : public ShopTest {
protected:
    // Set in the constructor, which runs before the test body and so before Boot starts the game.
    ShopInRussianTest() { options.language = SystemLanguage::Russian; }
};

TEST_F(ShopInRussianTest, PricesGroupDigitsWithANoBreakSpace) {
    Boot();
    Open();
    // Where English has a comma, Russian has U+00A0; an ordinary space looks the same on screen
    // but would fail this comparison.
    EXPECT_EQ(TextAt(PanelOffer(0) + "/buyTxt"), "3\u00A0000 -");
    EXPECT_EQ(TextAt(ListOffer(2) + "/buyTxt"), "9\u00A0500 -");
    EXPECT_EQ(TextAt(PanelOffer(0) + "/myText"), "Крупнокалиберный пулемёт 1");
}

}  // namespace
}  // namespace sky::test
