// A shop card on its own: what a stackable item's count line reads, the
// price with at least two digits, the currency picture, the rarity tints,
// and that the card shows the state of the moment it becomes active.
#include <gtest/gtest.h>

#include <string>

#include "platform/picture.h"
#include "progression/shop_item_controller.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

// Builds a shop card by hand under a booted game's canvas, activates it and reads back its labels,
// colours and currency picture. MakeCard returns the card still inactive, so a test can set the
// remaining state first; on activation the card reads its item and, for a stackable one, the
// player's stored state. A later change to the item shows once the card is hidden and shown again.
// Boot must come before MakeCard, which needs the canvas.
class ShopCardTest : public GameFixture {
protected:
    // A card with every line, under the canvas, shown only once filled in
    // (a card refreshes when it becomes active).
    Shop_ItemController& MakeCard(const Item_Controller& item) {
        Node& card = NodeAt("Canvas").CreateChild("testCard");
        card.SetActive(false);
        auto label = [&card](const char* name) -> Label& { return card.CreateChild(name).AddComponent<Label>(); };
        auto image = [&card](const char* name) -> Image& { return card.CreateChild(name).AddComponent<Image>(); };
        auto& shopCard = card.AddComponent<Shop_ItemController>();
        shopCard.windowImg = &card.AddComponent<Image>();
        shopCard.myText = &label("myText");
        shopCard.countHave = &label("countHave");
        shopCard.buyTxt = &label("buyTxt");
        shopCard.iconImg = &image("iconImg");
        shopCard.currencyImg = &image("currencyImg");
        // The card holds the addresses of the fixture's two pictures, so a test tells the currency
        // by comparing pointers.
        shopCard.money = &moneyPicture;
        shopCard.gold = &goldPicture;
        shopCard.myItem = item;
        return shopCard;
    }
    // Rarity 1 tints a single item, so an untouched frame here shows that MULTIPLE is what
    // prevents the tint.
    static Item_Controller Stackable(int id, int price) {
        Item_Controller item;
        item.itemName = "item_" + std::to_string(id);
        item.id = id;
        item.price = price;
        item.rare = 1;
        item.myMultiple = Item_Controller::MultipleSingle::MULTIPLE;
        item.myCurrency = Item_Controller::BuyCurrency::GOLD;
        return item;
    }

    Picture moneyPicture{"money.png", 1, 1};
    Picture goldPicture{"gold.png", 1, 1};
};

TEST_F(ShopCardTest, AStackableItemShowsItsCountFromZeroToTwoHundredFiftyUntinted) {
    Boot();
    struct Case {
        int state;
        const char* shown;
    };
    // The shown count is the stored state minus 3, held within 0 to 250: 10 reads 7, 0 reads 0 and
    // not -3, 253 just reaches the cap and 900 stays at it.
    for (const Case c : {Case{0, "0"}, Case{3, "0"}, Case{10, "7"}, Case{253, "250"}, Case{900, "250"}}) {
        SCOPED_TRACE(c.state);
        // Index 7 is the id given to Stackable below, and it must be set before the card becomes
        // active.
        gui().myData->myItems[7] = c.state;
        Shop_ItemController& card = MakeCard(Stackable(7, 5));
        card.windowImg->color = {0.1f, 0.2f, 0.3f, 1.0f};
        card.node().SetActive(true);
        EXPECT_TRUE(card.countHave->node().activeSelf());
        EXPECT_EQ(card.countHave->Text(), c.shown);
        EXPECT_EQ(card.windowImg->color, glm::vec4(0.1f, 0.2f, 0.3f, 1.0f))
            << "a stackable item's frame keeps its colour";
        EXPECT_EQ(card.buyTxt->Text(), "05 -") << "at least two digits";
        // The number after the name is one above the rarity, so rare 1 reads 2.
        EXPECT_EQ(card.myText->Text(), "Composite armor 2");
        EXPECT_EQ(card.currencyImg->sprite, &goldPicture);
        Node::Destroy(&card.node());
        Frame();
    }
}

TEST_F(ShopCardTest, ASingleItemTintsByRarityHidesItsCountAndRefreshesWhenShownAgain) {
    Boot();
    struct Case {
        int rare;
        glm::vec4 frame;
    };
    const glm::vec4 before{0.1f, 0.2f, 0.3f, 1.0f};
    // Rarities 0 to 4 each have a tint; 5 and -1 lie just outside and must leave the colour set
    // before activation.
    const Case cases[] = {{0, {1.0f, 1.0f, 1.0f, 1.0f}},
                          {1, {0.211f, 0.8f, 0.45f, 1.0f}},
                          {2, {0.223f, 0.568f, 0.737f, 1.0f}},
                          {3, {1.0f, 0.659f, 0.266f, 1.0f}},
                          {4, {1.0f, 0.4f, 0.266f, 1.0f}},
                          {5, before},
                          {-1, before}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rare);
        // The kind is left at its default, so this case relies on an item being SINGLE unless told
        // otherwise.
        Item_Controller item;
        item.itemName = "item_0";
        item.rare = c.rare;
        item.price = 1234567;
        item.myCurrency = Item_Controller::BuyCurrency::EXP;
        Shop_ItemController& card = MakeCard(item);
        card.windowImg->color = before;
        // EXP has no picture on the card, so one is put there first to show that activation
        // neither clears nor swaps it.
        card.currencyImg->sprite = &goldPicture;
        card.node().SetActive(true);
        EXPECT_EQ(card.windowImg->color, c.frame);
        EXPECT_EQ(card.myText->color, c.frame) << "the name takes the frame's colour";
        EXPECT_FALSE(card.countHave->node().activeSelf());
        EXPECT_EQ(card.buyTxt->Text(), "1,234,567 -");
        EXPECT_EQ(card.currencyImg->sprite, &goldPicture) << "neither money nor gold: the icon stays";
        Node::Destroy(&card.node());
        Frame();
    }

    // Shown again, it reads the item as it is now.
    Item_Controller item;
    item.itemName = "item_0";
    item.price = 3000;
    Shop_ItemController& card = MakeCard(item);
    card.node().SetActive(true);
    EXPECT_EQ(card.currencyImg->sprite, &moneyPicture);
    EXPECT_EQ(card.myText->Text(), "Heavy machine gun 1");
    card.HideBtn();
    EXPECT_FALSE(card.node().activeSelf());
    // The edit goes to the card's own myItem while the card is hidden, so the new price can appear
    // only through the next activation.
    card.myItem->price = 4500;
    card.node().SetActive(true);
    EXPECT_EQ(card.buyTxt->Text(), "4,500 -");

    card.myItem.reset();
    card.buyTxt->SetText("kept");
    // The card is still active here, so it has to be hidden first for the next call to count as
    // becoming active.
    card.node().SetActive(false);
    card.node().SetActive(true);
    EXPECT_EQ(card.buyTxt->Text(), "kept") << "a card without an item changes nothing";
}

}  // namespace
}  // namespace sky::test
