// The box store: opened from the menu's box control, the card labels and
// buttons by box count, buying with gold, the rewarded-video card, the gift
// draws of the rarity windows, what each kind of gift pays, the staged
// reveal and its timing, and that an opening is credited and saved whole the
// moment the box is opened.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ads/yandex_ads.h"
#include "ads/yandex_mobile_ads_rewarded_ad.h"
#include "platform/animation.h"
#include "platform/picture.h"
#include "progression/gift_odds.h"
#include "progression/my_store_controller.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using Item = Item_Controller;
using Kind = MyStore_Controller::Credited::Kind;

// Each test boots the game, sets box counts, gold and the gift table in memory, then taps node
// paths or calls the store controller. It checks the outcome in up to three places: the live
// records, the committed JSON and the nodes on screen. Crediting happens inside the opening call,
// so LastOpening and the records can be read straight after a tap, while the cards follow the
// clock and need Advance. Tests that need a certain gift replace giftsBase; BootAndOpen copies the
// shipped table first, and ItemGift searches that copy.
constexpr const char* kStoreControl = "Canvas/mainMenu/warehouseBtn";
constexpr const char* kWindow = "Canvas/storeWindow";
// These strings are built at start-up in the order written, so each must stay below the one it is
// made from: kCollect needs kGifts, which needs kIn.
const std::string kIn = "Canvas/storeWindow/window/";
const std::string kBoxes = kIn + "boxesPanel";
const std::string kGifts = kIn + "giftsPanel";
const std::string kCollect = kGifts + "/tapToHide";

std::string Card(int i) { return kBoxes + "/Items" + std::to_string(i); }
// The card number is also the box's index in myBoxes: 0 for the small box, 1 for the medium one, 2
// for the one with five gifts.
std::string CardButton(int i) { return Card(i) + "/boxBtn"; }
std::string GiftCard(int i) { return kGifts + "/Gifts" + std::to_string(i); }

// MULTIPLE marks the gift as a currency, where the hangar items looked up by ItemGift are SINGLE.
// No icon is set here, so a test that compares the card's picture must set one itself.
Gift Currency(Item::BuyCurrency currency) {
    Gift gift;
    gift.myItem.myMultiple = Item::MultipleSingle::MULTIPLE;
    gift.myItem.myCurrency = currency;
    gift.myItem.itemName = "gift_money";
    return gift;
}

// The accessors look their objects up on every call, so they can be used again after Quit and
// Boot. A reference kept across a restart would still mean the old game.
class StoreTest : public GameFixture {
protected:
    MyStore_Controller& store() { return *MyStore_Controller::inst; }
    Game_Data& data() { return *gui().myData; }
    PlayerData& pilot() { return *gui().myPlayers.front(); }
    // Reads what was last committed, not the live object, so a change that was credited but not
    // saved shows up as a difference.
    Json Saved(const char* key) { return Json::parse(Committed(key)); }
    // The hangar item `id` as a gift of the shipped table.
    Gift ItemGift(int id) {
        Gift gift;
        for (const Gift& g : shipped)
            if (g.myItem.myMultiple == Item::MultipleSingle::SINGLE && g.myItem.id == id) gift = g;
        // This is EXPECT because the ASSERT macros return nothing and cannot stand in a function
        // that returns a value. ItemGift needs BootAndOpen to have run, since `shipped` is empty
        // until then.
        EXPECT_EQ(gift.myItem.id, id) << "the content's table holds item " << id;
        return gift;
    }
    // Boots, sets the boxes and opens the store through its menu control,
    // past the card sequence.
    void BootAndOpen(std::vector<int> boxes = {3, 1, 0}, int gold = 10) {
        Boot();
        // The copy must be taken before a test overwrites giftsBase. The boxes and gold are set
        // before the tap because opening the store is what labels the cards from them.
        shipped = store().giftsBase;
        data().myBoxes = std::move(boxes);
        data().gold = gold;
        TapAt(kStoreControl);
        // Three cards at 0.55 s each take 1.65 s, so 1.8 s leaves the sequence finished.
        Advance(1.8);
    }
    bool Playing(const std::string& path, const char* clip) {
        return NodeAt(path).GetComponent<Animation>()->IsPlaying(clip);
    }
    // Compares pictures by address, so a match means the very same picture object and not merely
    // an equal one.
    const Picture* Shown(int gift) { return NodeAt(GiftCard(gift) + "/img").GetComponent<Image>()->sprite; }
    bool PanelClickable() { return NodeAt(kGifts).GetComponent<Button>()->interactable; }
    std::vector<Gift> shipped;
};

TEST_F(StoreTest, TheMenuControlOpensTheStoreWithItsCardsLabelledByTheBoxCounts) {
    Boot();
    EXPECT_FALSE(Visible(kWindow)) << "hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
    // The dot is lit by hand, so finding it dark after the tap proves that opening the store
    // cleared it.
    gui().warehouseDot->SetActive(true);  // boxes won in a battle
    data().myBoxes = {3, 0, 0};
    TapAt(kStoreControl);
    ASSERT_TRUE(Visible(kWindow));
    EXPECT_FALSE(gui().warehouseDot->activeSelf()) << "the boxes have been seen";
    EXPECT_EQ(TextAt(Card(0) + "/boxCount"), "3");
    EXPECT_EQ(TextAt(CardButton(0) + "/boxTxt"), "Open");
    EXPECT_EQ(TextAt(Card(1) + "/boxCount"), "0");
    EXPECT_EQ(TextAt(CardButton(1) + "/boxTxt"), "Buy 5<sprite=0>");
    EXPECT_EQ(TextAt(CardButton(2) + "/boxTxt"), "Buy 20<sprite=0>");

    // The card sequence: one card's pop every 0.55 s, then the cards.
    EXPECT_TRUE(Playing(Card(0), "GUI_Item_SuccesfulBuy"));
    EXPECT_FALSE(Playing(Card(1), "GUI_Item_SuccesfulBuy"));
    // The second card is due at 0.55 s. The checks at 0.5 s and 0.6 s stand on either side of it,
    // so an early or a late pop fails.
    Advance(0.5);
    EXPECT_FALSE(Playing(Card(1), "GUI_Item_SuccesfulBuy"));
    Advance(0.1);
    EXPECT_TRUE(Playing(Card(1), "GUI_Item_SuccesfulBuy"));
    // The clock is now at 1.15 s, just past the third card's 1.10 s; the next step takes it to
    // 1.75 s, past the end at 1.65 s.
    Advance(0.55);
    EXPECT_TRUE(Playing(Card(2), "GUI_Item_SuccesfulBuy"));
    Advance(0.6);
    EXPECT_TRUE(Visible(kBoxes));
    EXPECT_FALSE(Visible(kGifts));

    TapAt(kIn + "closeBtn");
    EXPECT_FALSE(Visible(kWindow));
}

TEST_F(StoreTest, GiftDrawsStayInsideTheirRarityWindow) {
    Boot();
    struct Case {
        int length, rare;
        int drawnFrom;  // entries 0 to drawnFrom - 1, each of them seen
    };
    // The expected sizes follow length x rare / 5, truncated, then held between 1 and the length.
    // For 34 entries and window 1 that is 6.8, so 6; for 4 and 2 it is 1.6, so 1; for 10 and 9 it
    // is 18, cut to 10.
    const Case cases[] = {
        {10, 1, 2}, {10, 3, 6}, {10, 5, 10}, {4, 1, 1},                 // 0.8 truncates to nothing: always entry 0
        {4, 2, 1},  {4, 5, 4},  {34, 1, 6},  {34, 5, 34}, {10, 9, 10},  // capped at the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " entries, window " + std::to_string(c.rare));
        store().giftsBase.assign(static_cast<size_t>(c.length), Currency(Item::BuyCurrency::MONEY));
        std::set<int> drawn;
        // The widest window has 34 entries. With even draws, one given entry stays unseen in 400
        // tries with a chance of (33/34)^400, about 7 in a million, so a chance failure is rare.
        // Fewer draws would make the test unsteady.
        for (int i = 0; i < 400; ++i) drawn.insert(store().GenerateGiftIndex(c.rare));
        // The set is sorted and free of repeats, so the smallest index, the largest index and the
        // count together prove that each index of the window was drawn and none outside it.
        EXPECT_EQ(*drawn.begin(), 0);
        EXPECT_EQ(*drawn.rbegin(), c.drawnFrom - 1);
        EXPECT_EQ(static_cast<int>(drawn.size()), c.drawnFrom);
        EXPECT_EQ(RarityWindowSize(c.rare, c.length), c.drawnFrom);
    }
}

TEST_F(StoreTest, ACurrencyGiftPaysItsRangeTimesHalfTheBoxsGifts) {
    struct Case {
        Item::BuyCurrency currency;
        int box;
        int low, high;
    };
    // The factor is half the number of gifts in the box. Box 0 holds two, giving 1 and money of
    // 100 to 1000; box 1 holds three, giving 1.5; box 2 holds five, giving 2.5 and money of 250 to
    // 2500.
    const Case cases[] = {
        {Item::BuyCurrency::MONEY, 0, 100, 1000},
        {Item::BuyCurrency::MONEY, 2, 250, 2500},
        {Item::BuyCurrency::GOLD, 1, 1, 4},  // 1.5 x 1 to 1.5 x 3 = 4.5, truncated
        {Item::BuyCurrency::SKILLPOINT, 0, 1, 2},
    };
    BootAndOpen();
    for (const Case& c : cases) {
        SCOPED_TRACE("box " + std::to_string(c.box));
        // With a single entry in the table each draw can only pick index 0, so the kind of gift is
        // certain and only the amount varies.
        store().giftsBase = {Currency(c.currency)};
        // The two start at opposite ends of the range, so the first amount within it can move
        // both.
        int lowest = c.high, highest = c.low;
        for (int i = 0; i < 60; ++i) {
            // Each opening uses up one box, so the count is set again for every round.
            data().myBoxes[static_cast<size_t>(c.box)] = 1;
            const int money = data().money, gold = data().gold, points = pilot().playerFreePoints;
            store().OpenBox(c.box);
            int sum = 0;
            ASSERT_EQ(static_cast<int>(store().LastOpening().size()), MyStore_Controller::GiftsInBox(c.box));
            for (const auto& gift : store().LastOpening()) {
                EXPECT_EQ(gift.kind, Kind::Currency);
                EXPECT_GE(gift.amount, c.low);
                EXPECT_LE(gift.amount, c.high);
                // shownAmount keeps the fraction that the credit drops: 1.5 x 3 is shown from 4.5
                // and credited as 4.
                EXPECT_EQ(gift.amount, static_cast<int>(gift.shownAmount)) << "credited truncated";
                lowest = std::min(lowest, gift.amount);
                highest = std::max(highest, gift.amount);
                sum += gift.amount;
            }
            // All three balances are added up, so a gift paid into a second balance as well as its
            // own would make the sum too large.
            const int paid = data().money - money + data().gold - gold + pilot().playerFreePoints - points;
            EXPECT_EQ(paid, sum);
        }
        // The lowest amount must fall in the lower half and the highest in the upper half. For
        // money of 100 to 1000 that means something below 551 and something above 549 within 120
        // gifts.
        EXPECT_LT(lowest, c.low + (c.high - c.low) / 2 + 1) << "the range is used, not one value";
        EXPECT_GT(highest, c.low + (c.high - c.low) / 2 - 1);
    }
}

TEST_F(StoreTest, ExperienceLevelsThePilotUpWithPointsCountedOnTheNewLevel) {
    struct Case {
        int level, experience, gift;
        int wantLevel, wantExperience, wantPoints;
    };
    // Leaving level n costs n x 100. In the third case 50 + 300 = 350 pays 100 for level 1 and 200
    // for level 2, which leaves 50 on level 3. In the last, 800 + 100 = 900 is exactly the price
    // of level 9, so an exact match is enough to level up.
    const Case cases[] = {
        {2, 0, 250, 3, 50, 1},    // 250 / 200 = 1; 50 / 300 = 0 stops
        {1, 0, 99, 1, 99, 0},     // short of a level
        {1, 50, 300, 3, 50, 2},   // 350: two levels
        {9, 800, 100, 10, 0, 2},  // entering level 10 pays 2
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " / " + std::to_string(c.experience) + " + " + std::to_string(c.gift));
        // Level, experience, points and dot are all reset, so no case depends on the one before
        // it. The store need not be open for CreditExperience.
        pilot().playerLevel = c.level;
        pilot().playerExpirience = c.experience;
        pilot().playerFreePoints = 0;
        gui().playerDot->SetActive(false);
        store().CreditExperience(c.gift);
        EXPECT_EQ(pilot().playerLevel, c.wantLevel);
        EXPECT_EQ(pilot().playerExpirience, c.wantExperience);
        EXPECT_EQ(pilot().playerFreePoints, c.wantPoints);
        EXPECT_EQ(gui().playerDot->activeSelf(), c.wantLevel > c.level);
    }
}

TEST_F(StoreTest, AnExperienceGiftFromABoxIsCreditedWithItsLevelUpsAndSaved) {
    BootAndOpen({0, 0, 40});
    store().giftsBase = {Currency(Item::BuyCurrency::EXP)};
    for (int i = 0; i < 40; ++i) {
        // Packs level and experience into one number that compares by level first. This holds
        // while experience stays below 100000, and the check against level x 100 further down
        // keeps it there up to level 1000.
        const long long before = static_cast<long long>(pilot().playerLevel) * 100000 + pilot().playerExpirience;
        // This must be a copy, not a reference: OpenBox changes the live pilot, and the old level
        // and experience are needed afterwards.
        const PlayerData old = pilot();
        store().OpenBox(2);
        long long total = 0;
        for (const auto& gift : store().LastOpening()) total += gift.amount;
        // What the pilot holds is the old experience plus the gifts, less
        // what the levels gained cost.
        long long spent = 0;
        // Adds the price of each level passed: going from 3 to 5 costs 300 + 400 = 700.
        for (int level = old.playerLevel; level < pilot().playerLevel; ++level) spent += level * 100;
        EXPECT_EQ(pilot().playerExpirience, old.playerExpirience + total - spent);
        // The rest must be less than the next level's price; otherwise a level-up was left undone.
        EXPECT_LT(pilot().playerExpirience, pilot().playerLevel * 100);
        EXPECT_GE(static_cast<long long>(pilot().playerLevel) * 100000 + pilot().playerExpirience, before);
        const Json saved = Saved("player_0");
        EXPECT_EQ(saved["playerLevel"], pilot().playerLevel);
        EXPECT_EQ(saved["playerExpirience"], pilot().playerExpirience);
        EXPECT_EQ(saved["playerFreePoints"], pilot().playerFreePoints);
    }
}

TEST_F(StoreTest, ANewItemGoesToTheHangarAndADuplicatePaysMoneyOrGoldByItsRarity) {
    struct Case {
        int item;  // its rarity in the content
        int money, gold;
        const char* caption;
        bool gold_;
    };
    const Case cases[] = {
        {2, 3000, 0, "Duplicate:\n3000", false},  // rarity 2
        {3, 0, 400, "Duplicate:\n400", true},     // rarity 3
        {0, 1000, 0, "Duplicate:\n1000", false},  // rarity 0
        {4, 0, 500, "Duplicate:\n500", true},     // rarity 4
    };
    BootAndOpen({0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item));
        // With one item in the table both gifts of the small box are that item, so a single
        // opening covers the new item and its duplicate.
        store().giftsBase = {ItemGift(c.item)};
        data().myItems[static_cast<size_t>(c.item)] = kItemNotOwned;
        data().myBoxes[0] = 1;
        // The count was changed directly in the data, so the card has to be refreshed before its
        // button is tapped.
        store().UpdateBox(0);
        // An earlier case has already lit the dot; it is put out so that this case has to light it
        // itself.
        gui().aeroplaneDot->SetActive(false);
        const int money = data().money, gold = data().gold;
        TapAt(CardButton(0));
        // The first gift gives the item; the second finds it owned.
        ASSERT_EQ(store().LastOpening().size(), 2u);
        EXPECT_EQ(store().LastOpening()[0].kind, Kind::NewItem);
        EXPECT_EQ(store().LastOpening()[1].kind, Kind::Duplicate);
        EXPECT_EQ(data().myItems[static_cast<size_t>(c.item)], kItemOwned);
        EXPECT_TRUE(gui().aeroplaneDot->activeSelf());
        EXPECT_EQ(data().money - money, c.money);
        EXPECT_EQ(data().gold - gold, c.gold);
        // The reveal of a new item and a duplicate is over by about 2.4 s, so at 3 s both cards
        // show their final state.
        Advance(3.0);
        EXPECT_EQ(Shown(0), store().giftsBase[0].myItem.icon);
        EXPECT_FALSE(Visible(GiftCard(0) + "/count"));
        EXPECT_EQ(Shown(1), c.gold_ ? store().goldIcon : store().moneyIcon);
        EXPECT_TRUE(Visible(GiftCard(1) + "/count"));
        EXPECT_EQ(TextAt(GiftCard(1) + "/count"), c.caption);
        // Collecting brings the box cards back; the next case taps one of them, which it could not
        // do with the gift panel still up.
        TapAt(kCollect);
    }
    // These guard the picture checks above: if the icons were null or the same object, comparing
    // them would prove nothing.
    EXPECT_NE(store().moneyIcon, nullptr);
    EXPECT_NE(store().goldIcon, nullptr);
    EXPECT_NE(store().moneyIcon, store().goldIcon);
}

TEST_F(StoreTest, TheRevealShowsEachGiftInTurnWithItsWaitsThenTheCollectControl) {
    // A small box gives two gifts, so one item not yet owned runs both paths. The second card is
    // due at 0.55 s and its "Hide" at about 1.55 s; "Show" follows when that clip ends, and the
    // collect control 0.55 s after that. Each Advance below lands just before or just after one of
    // these moments.
    BootAndOpen({1, 0, 0});
    store().giftsBase = {ItemGift(0)};
    data().myItems[0] = kItemNotOwned;
    TapAt(CardButton(0));  // a new item (0.55 s), then its duplicate (1 s, "Hide", "Show", 0.55 s)
    EXPECT_FALSE(Visible(kBoxes));
    EXPECT_TRUE(Visible(kGifts));
    EXPECT_FALSE(PanelClickable()) << "not while gifts are being revealed";
    EXPECT_TRUE(Visible(GiftCard(0)));
    EXPECT_FALSE(Visible(GiftCard(1)));
    for (int i = 2; i < 5; ++i) EXPECT_FALSE(Visible(GiftCard(i)));
    EXPECT_TRUE(Playing(GiftCard(0), "GUI_Item_SuccesfulBuy"));
    EXPECT_FALSE(Visible(GiftCard(0) + "/count"));
    // The label is already up to date while its panel is hidden, so the cards are right as soon as
    // they return.
    EXPECT_EQ(TextAt(Card(0) + "/boxCount"), "0") << "the card shows the box taken";
    EXPECT_EQ(TextAt(CardButton(0) + "/boxTxt"), "Watch<sprite=2>");

    Advance(0.5);
    EXPECT_FALSE(Visible(GiftCard(1)));
    Advance(0.1);  // 0.6 s
    ASSERT_TRUE(Visible(GiftCard(1)));
    EXPECT_EQ(Shown(1), store().giftsBase[0].myItem.icon) << "first the item";
    EXPECT_FALSE(Visible(GiftCard(1) + "/count"));
    Advance(1.05);  // 1.65 s: 1 s after the card showed, "Hide" plays
    EXPECT_TRUE(Playing(GiftCard(1), "Hide"));
    EXPECT_EQ(Shown(1), store().giftsBase[0].myItem.icon);
    Advance(0.25);  // 1.9 s: "Hide" is over, "Show" brings the pay
    EXPECT_TRUE(Playing(GiftCard(1), "Show"));
    EXPECT_EQ(Shown(1), store().moneyIcon);
    EXPECT_EQ(TextAt(GiftCard(1) + "/count"), "Duplicate:\n1000");
    EXPECT_FALSE(Visible(kCollect));
    EXPECT_FALSE(PanelClickable());
    Advance(0.5);  // 2.4 s: 0.55 s after the pay showed
    EXPECT_TRUE(Visible(kCollect));
    EXPECT_TRUE(Playing(kCollect, "TapToHide"));
    EXPECT_TRUE(PanelClickable());

    TapAt(kCollect);
    EXPECT_FALSE(Visible(kCollect));
    EXPECT_TRUE(Visible(kBoxes));
    EXPECT_FALSE(Visible(kGifts));
}

TEST_F(StoreTest, ACurrencyCardShowsItsAmountRoundedAfterItsShowClip) {
    BootAndOpen({1, 0, 0});
    store().giftsBase = {Currency(Item::BuyCurrency::MONEY)};
    // The gift made by Currency has no icon; the money picture is set here so that the card has
    // something definite to show.
    store().giftsBase[0].myItem.icon = store().moneyIcon;
    TapAt(CardButton(0));
    EXPECT_TRUE(Playing(GiftCard(0), "Show"));
    EXPECT_FALSE(Visible(GiftCard(0) + "/count"));
    EXPECT_EQ(Shown(0), store().moneyIcon);
    // The checks at 0.25 s and 0.35 s stand on either side of the clip's end at 0.3 s.
    Advance(0.25);
    EXPECT_FALSE(Visible(GiftCard(0) + "/count"));
    Advance(0.1);  // past the 0.3 s clip
    ASSERT_TRUE(Visible(GiftCard(0) + "/count"));
    const auto& first = store().LastOpening()[0];
    EXPECT_EQ(TextAt(GiftCard(0) + "/count"), std::to_string(static_cast<int>(std::lround(first.shownAmount))));
    EXPECT_FALSE(Visible(GiftCard(1)));
    // The second card is due at 0.3 s for the clip plus 0.55 s, so 0.85 s; the clock now stands at
    // 0.9 s.
    Advance(0.55);  // 0.85 s
    EXPECT_TRUE(Visible(GiftCard(1)));
}

TEST_F(StoreTest, TheLastMediumBoxRelabelsItsCardToBuyAndTheButtonThenBuys) {
    BootAndOpen({0, 1, 0}, 10);
    EXPECT_EQ(TextAt(CardButton(1) + "/boxTxt"), "Open");
    TapAt(CardButton(1));
    EXPECT_EQ(data().myBoxes[1], 0);
    // The shipped gift table is in use here, so the gifts vary. Three duplicates, the slowest
    // case, take about 1.8 s each, or 5.4 s in all, which 6 s covers.
    Advance(6.0);
    TapAt(kCollect);
    EXPECT_EQ(TextAt(Card(1) + "/boxCount"), "0");
    EXPECT_EQ(TextAt(CardButton(1) + "/boxTxt"), "Buy 5<sprite=0>");
    // Gold is read only now because the opened box may have paid some; the 10 set at the start may
    // no longer be the balance.
    const int gold = data().gold;
    TapAt(CardButton(1));
    EXPECT_EQ(data().gold, gold - 5);
    EXPECT_EQ(data().myBoxes[1], 1);
    EXPECT_EQ(Saved("gameData")["myBoxes"][1], 1);
    EXPECT_EQ(Saved("gameData")["gold"], gold - 5);
    EXPECT_EQ(TextAt(Card(1) + "/boxCount"), "1");
    EXPECT_EQ(TextAt(CardButton(1) + "/boxTxt"), "Open");
    TapAt(CardButton(1));
    EXPECT_EQ(data().myBoxes[1], 0) << "the button opens the box it bought";
    EXPECT_TRUE(store().Revealing());
}

TEST_F(StoreTest, BoxesAreSoldOnlyForEnoughGoldAndTheSmallBoxNever) {
    struct Case {
        int box, gold;
        bool sold;
        int goldLeft;
    };
    // Each price is tried one short and exactly met: 4 and 5 for box 1, 19 and 20 for box 2. Boxes
    // 0 and 3 are refused although the gold would be ample.
    const Case cases[] = {
        {1, 4, false, 4}, {1, 5, true, 0},      {2, 19, false, 19},
        {2, 20, true, 0}, {0, 100, false, 100}, {3, 100, false, 100},  // no such box
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.box) + " for " + std::to_string(c.gold));
        data().myBoxes = {0, 0, 0};
        data().gold = c.gold;
        // The boxes and gold set above live only in memory, so a save made by a refused purchase
        // would carry them into this text.
        const std::string saved = Committed("gameData");
        store().BuyBox(c.box);
        EXPECT_EQ(data().gold, c.goldLeft);
        // myBoxes has three entries, so box 3 must not be used as an index here.
        const int bought = c.box < 3 ? data().myBoxes[static_cast<size_t>(c.box)] : 0;
        EXPECT_EQ(bought, c.sold ? 1 : 0);
        if (c.sold) {
            EXPECT_EQ(Saved("gameData")["gold"], c.goldLeft);
        } else {
            EXPECT_EQ(Committed("gameData"), saved) << "a refusal saves nothing";
        }
    }
}

TEST_F(StoreTest, TheEmptySmallBoxCardAsksForVideo10AndAWatchedVideoGivesABox) {
    BootAndOpen({0, 0, 0});
    EXPECT_EQ(TextAt(CardButton(0) + "/boxTxt"), "Watch<sprite=2>");
    YandexAds& ads = *YandexAds::init;
    TapAt(CardButton(0));
    EXPECT_EQ(ads.curVideoId, 10);
    ASSERT_NE(ads.rew, nullptr);
    EXPECT_EQ(ads.rew->ShownCount(), 0) << "no video is ready without an ad network";
    EXPECT_EQ(data().myBoxes[0], 0) << "no box before a video completes";
    EXPECT_TRUE(Visible(kBoxes));

    // Finishing the video pays by the id that was last asked for, so the tap that set it to 10 has
    // to come first.
    ads.FinishRewardVideo();
    EXPECT_EQ(data().myBoxes[0], 1);
    EXPECT_EQ(Saved("gameData")["myBoxes"][0], 1);
    EXPECT_EQ(TextAt(Card(0) + "/boxCount"), "1");
    EXPECT_EQ(TextAt(CardButton(0) + "/boxTxt"), "Open");
    TapAt(CardButton(0));
    EXPECT_TRUE(store().Revealing()) << "the button now opens the box";

    // The box from the first video has just been opened, so the count is 0 and any box paid for id
    // 12 would be seen.
    ads.ShowRewardedVideo(12);
    ads.FinishRewardVideo();
    EXPECT_EQ(data().myBoxes[0], 0) << "another video id pays no box";
}

TEST_F(StoreTest, AnOpeningIsCreditedAndSavedWholeBeforeTheRevealShowsAnything) {
    BootAndOpen({0, 0, 1});
    // The order of the table matters. With five entries the window of rarity 1 holds 5 x 1 / 5 = 1
    // entry, so the first gift is always the skill points. The other draws may reach further down,
    // so the checks compare whole records and not fixed amounts.
    store().giftsBase = {Currency(Item::BuyCurrency::SKILLPOINT), Currency(Item::BuyCurrency::EXP),
                         Currency(Item::BuyCurrency::MONEY), Currency(Item::BuyCurrency::GOLD), ItemGift(7)};
    data().myItems[7] = kItemNotOwned;
    const int points = pilot().playerFreePoints;
    TapAt(CardButton(2));
    // Nothing of the reveal has run: every gift is in the records on disk.
    const Json game = Saved("gameData");
    const Json saved = Saved("player_0");
    EXPECT_EQ(game["myBoxes"][2], 0);
    EXPECT_EQ(game["money"], data().money);
    EXPECT_EQ(game["gold"], data().gold);
    EXPECT_EQ(game["myItems"], Json(data().myItems));
    EXPECT_EQ(saved["playerFreePoints"], pilot().playerFreePoints);
    EXPECT_EQ(saved["playerExpirience"], pilot().playerExpirience);
    EXPECT_EQ(saved["playerLevel"], pilot().playerLevel);
    EXPECT_EQ(store().LastOpening()[0].kind, Kind::Currency) << "the first window is the skill points";
    EXPECT_GE(pilot().playerFreePoints, points + 1);

    // A game closed at any moment of the reveal comes back with that result.
    Advance(1.3);
    // Makes sure the game is closed in the middle of the reveal: five gifts need at least 5 x 0.55
    // = 2.75 s, and only 1.3 s have passed.
    ASSERT_TRUE(store().Revealing());
    Quit();
    Boot();
    // The whole record is compared, so paying a gift again at boot, or giving the box back, would
    // fail here.
    EXPECT_EQ(Saved("gameData"), game);
    EXPECT_EQ(data().myBoxes[2], 0);
    EXPECT_EQ(pilot().playerFreePoints, saved["playerFreePoints"].get<int>());
    EXPECT_EQ(pilot().playerExpirience, saved["playerExpirience"].get<int>());
}

TEST_F(StoreTest, SkillPointsFromAGiftAreKeptAfterARestart) {
    BootAndOpen({1, 0, 0});
    store().giftsBase = {Currency(Item::BuyCurrency::SKILLPOINT)};
    TapAt(CardButton(0));
    Advance(3.0);
    TapAt(kCollect);
    const int points = pilot().playerFreePoints;
    // The small box's factor is 1, so each of its two gifts is worth at least one point.
    EXPECT_GE(points, 2) << "two gifts of 1 or 2 points";
    Quit();
    Boot();
    EXPECT_EQ(pilot().playerFreePoints, points);
}

TEST_F(StoreTest, ASecondOpeningDuringARevealKeepsTheFirstAndPaysEachBoxOnce) {
    BootAndOpen({2, 0, 0});
    store().giftsBase = {Currency(Item::BuyCurrency::MONEY)};
    const int money = data().money;
    TapAt(CardButton(0));
    int paid = 0;
    // The sum is taken before the next OpenBox, which replaces LastOpening with its own gifts.
    for (const auto& gift : store().LastOpening()) paid += gift.amount;
    Advance(0.4);
    store().OpenBox(0);  // the cards are hidden: only an operation can do this
    for (const auto& gift : store().LastOpening()) paid += gift.amount;
    EXPECT_EQ(data().myBoxes[0], 0);
    EXPECT_EQ(data().money, money + paid);
    EXPECT_EQ(Saved("gameData")["money"], money + paid);
    EXPECT_EQ(Saved("gameData")["myBoxes"][0], 0);
    EXPECT_FALSE(Visible(GiftCard(1))) << "the second reveal starts again from its first gift";
    Advance(3.0);
    EXPECT_TRUE(Visible(kCollect));
    // Both boxes are gone by now, so this call must change no money and start no sequence.
    store().OpenBox(0);
    EXPECT_EQ(data().money, money + paid) << "no box left, nothing drawn";
    EXPECT_EQ(store().RunningSequenceCount(), 0);
}

TEST_F(StoreTest, HidingTheStoreStopsTheRevealAndReopeningShowsTheCards) {
    BootAndOpen({1, 0, 0});
    TapAt(CardButton(0));
    const std::string game = Committed("gameData");
    Advance(0.3);
    TapAt(kIn + "closeBtn");
    EXPECT_EQ(store().RunningSequenceCount(), 0);
    // Longer than the whole reveal, so one that had survived the closing would have had time to
    // run to its end.
    Advance(5.0);
    EXPECT_FALSE(Visible(kWindow));
    TapAt(kStoreControl);
    // A count of 2 would mean that the old reveal was still running beside the new card sequence.
    EXPECT_EQ(store().RunningSequenceCount(), 1) << "the card sequence alone";
    Advance(1.8);
    EXPECT_TRUE(Visible(kBoxes));
    EXPECT_FALSE(Visible(kGifts));
    EXPECT_EQ(Committed("gameData"), game) << "nothing paid again";
    EXPECT_EQ(TextAt(CardButton(0) + "/boxTxt"), "Watch<sprite=2>");
}

}  // namespace
}  // namespace sky::test
