// The premium window through its controls, with a scripted purchase service:
// pressing a buy control only asks to confirm; a confirmed purchase pays its
// pack's gold once and saves it; a cancelled or failed one says so and
// changes nothing; a receipt kept when the game was killed is credited at the
// next launch, once; a replayed or badly signed receipt credits nothing; a
// build without a store key, or no store at all, offers nothing to buy.
#include "progression/premium_shop.h"

#include <gtest/gtest.h>

#include "platform/prefs.h"
#include "platform/ui.h"
#include "progression/purchase_ledger.h"
#include "tests/common/game_fixture.h"
#include "tests/common/scripted_store.h"

namespace sky::test {
namespace {

const std::string kWindow = "Canvas/premiumWindow";
const std::string kConfirm = kWindow + "/confirmWin";
const std::string kMessage = kWindow + "/messageWin";

struct PackCase {
    int card;
    const char* productId;
    int gold;
};
const PackCase kPackCases[] = {{0, "40GB", 40}, {1, "100GB", 100}, {2, "600GB", 600}};

std::string BuyPath(int card) { return kWindow + "/window/pack" + std::to_string(card) + "/buyBtn"; }

class PremiumShopTest : public GameFixture {
protected:
    PremiumShopTest() { options.storePublicKey = store->PublicKeyHex(); }

    // Opens the window from the menu and lets the product list arrive.
    void Open() {
        TapAt("Canvas/mainMenu/premiumBtn");
        Frames(2);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Presses the card's buy control and the dialog's Confirm (btn0) or
    // Cancel (btn1), then lets the result arrive.
    void Buy(int card, bool confirm = true) {
        TapAt(BuyPath(card));
        ASSERT_TRUE(Visible(kConfirm));
        TapAt(kConfirm + "/window/btn" + std::string(confirm ? "0" : "1"));
        Frames(2);
    }
    int SavedGold() { return Json::parse(Committed("gameData"))["gold"].get<int>(); }
    std::string MessageTitle() {
        return Visible(kMessage) ? TextAt(kMessage + "/window/headerTxt") : std::string("(no message)");
    }
    std::string MessageText() { return TextAt(kMessage + "/window/windowTxt"); }
    void CloseMessage() {
        TapAt(kMessage + "/window/btn0");
        EXPECT_FALSE(Visible(kMessage));
    }
    PurchaseLedger Ledger() { return PurchaseLedger(game().prefs(), store->PublicKeyHex()); }

    std::unique_ptr<ScriptedStore> store = std::make_unique<ScriptedStore>();
};

TEST_F(PremiumShopTest, ShowingTheWindowAndPressingABuyControlChangeNoGoldAndNoSavedRecord) {
    Boot();
    const Json records = game().Records();
    const std::string book = Committed(PurchaseLedger::kPrefsKey);
    const int gold = gui().myData->gold;

    Open();
    EXPECT_TRUE(Visible(kWindow));
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.productId);
        EXPECT_EQ(TextAt(kWindow + "/window/pack" + std::to_string(c.card) + "/goldTxt"), std::to_string(c.gold));
        TapAt(BuyPath(c.card));
        // The dialog names the product, its gold and its price.
        ASSERT_TRUE(Visible(kConfirm));
        const std::string asked = TextAt(kConfirm + "/window/windowTxt");
        EXPECT_NE(asked.find(c.productId), std::string::npos) << asked;
        EXPECT_NE(asked.find(std::to_string(c.gold) + " gold"), std::string::npos) << asked;
        Frames(3);
    }
    for (const char* operation : {"PremiumShop.Buy40GB", "PremiumShop.Buy100GB", "PremiumShop.Buy600GB"}) {
        Json result;
        std::string error;
        EXPECT_TRUE(world().operations().Call(operation, {}, result, error)) << error;
    }
    TapAt(kWindow + "/window/closeBtn");
    Frames(3);
    EXPECT_FALSE(Visible(kWindow));
    EXPECT_TRUE(store->Requests().empty());
    EXPECT_EQ(gui().myData->gold, gold);
    EXPECT_EQ(game().Records(), records);
    EXPECT_EQ(Committed(PurchaseLedger::kPrefsKey), book);
}

TEST_F(PremiumShopTest, TheCardsShowTheStoresPricesAndADashUntilTheListArrives) {
    Boot();
    TapAt("Canvas/mainMenu/premiumBtn");
    // The list is asked for now and arrives on the next frame.
    EXPECT_EQ(TextAt(kWindow + "/window/pack0/priceTxt"), "—");
    std::string error;
    EXPECT_FALSE(Tap(NodeAt(BuyPath(0)), error)) << "buying waits for the price";
    EXPECT_FALSE(Visible(kConfirm));
    Frames(2);
    EXPECT_EQ(TextAt(kWindow + "/window/pack0/priceTxt"), "$0.99");
    EXPECT_EQ(TextAt(kWindow + "/window/pack1/priceTxt"), "$1.99");
    EXPECT_EQ(TextAt(kWindow + "/window/pack2/priceTxt"), "$9.99");
    EXPECT_EQ(TextAt(kWindow + "/window/statusTxt"), "");
}

TEST_F(PremiumShopTest, AConfirmedPurchaseOfEachPackAddsExactlyItsGoldAndSavesIt) {
    Boot();
    Open();
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.productId);
        const int before = gui().myData->gold;
        Buy(c.card);
        ASSERT_FALSE(store->Requests().empty());
        EXPECT_EQ(store->Requests().back(), c.productId);
        EXPECT_EQ(MessageTitle(), "Gold added");
        EXPECT_EQ(gui().myData->gold, before + c.gold);
        EXPECT_EQ(SavedGold(), before + c.gold);
        EXPECT_TRUE(Ledger().Pending().empty());
        CloseMessage();
    }
    Advance(1.0);
    EXPECT_EQ(TextAt("Canvas/mainMenu/goldPanel/goldTmp"), std::to_string(gui().myData->gold));

    // The next launch pays nothing more.
    const int saved = SavedGold();
    Boot();
    EXPECT_EQ(gui().myData->gold, saved);
}

TEST_F(PremiumShopTest, ACancelledPurchaseAddsNothingAndSaysSo) {
    Boot();
    Open();
    const Json records = game().Records();
    const std::string book = Committed(PurchaseLedger::kPrefsKey);
    // The dialog's Cancel asks the store nothing; the store's own cancel
    // answers the request.
    Buy(1, /*confirm=*/false);
    EXPECT_TRUE(store->Requests().empty());
    EXPECT_EQ(MessageTitle(), "Purchase cancelled");
    CloseMessage();
    store->Script(ScriptedStore::Answer::Cancel);
    Buy(1);
    EXPECT_EQ(store->Requests().size(), 1u);
    EXPECT_EQ(MessageTitle(), "Purchase cancelled");
    EXPECT_EQ(game().Records(), records);
    EXPECT_EQ(Committed(PurchaseLedger::kPrefsKey), book);
}

TEST_F(PremiumShopTest, AFailedPurchaseShowsItsReasonAndChangesNothing) {
    Boot();
    Open();
    const Json records = game().Records();
    const std::string book = Committed(PurchaseLedger::kPrefsKey);
    struct Case {
        const char* failure;
        const char* reasonStart;
    };
    const Case cases[] = {
        {"Not logged in", "You are not logged in"},
        {"no reply from the server: Couldn't connect to server", "The store cannot be reached"},
        {"The store could not complete the purchase", "The store could not complete"},
        {"the receipt's signature does not verify", "The store's receipt was not accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        store->Script(ScriptedStore::Answer::Fail, c.failure);
        Buy(2);
        EXPECT_EQ(MessageTitle(), "Purchase failed");
        EXPECT_EQ(MessageText().rfind(c.reasonStart, 0), 0u) << MessageText();
        CloseMessage();
        // Buying is open again once the result is in.
        EXPECT_TRUE(NodeAt(BuyPath(2)).GetComponent<Button>()->interactable);
    }
    EXPECT_EQ(game().Records(), records);
    EXPECT_EQ(Committed(PurchaseLedger::kPrefsKey), book);
}

TEST_F(PremiumShopTest, AReceiptKeptWhenTheGameWasKilledIsCreditedOnceAtTheNextLaunch) {
    Boot();
    const int gold = gui().myData->gold;
    // The state a kill leaves between the store's confirmation and the
    // credit: the receipt committed as pending, the gold not added. A
    // receipt written into the file with a broken signature sits beside it.
    const PurchaseReceipt kept = store->SignedReceipt("100GB");
    PurchaseReceipt forged = store->SignedReceipt("600GB");
    forged.signatureHex[0] = forged.signatureHex[0] == '0' ? '1' : '0';
    ASSERT_TRUE(Ledger().Keep(kept));
    Quit();
    {
        // Written by hand into the file: Keep itself refuses it.
        PrefsStore file(dataDir.path() / "prefs.json");
        file.Load();
        Json book = Json::parse(file.GetString(PurchaseLedger::kPrefsKey));
        book["pending"].push_back(Json{{"transactionId", forged.transactionId},
                                       {"productId", forged.productId},
                                       {"gold", forged.gold},
                                       {"accountId", forged.accountId},
                                       {"issuedAt", forged.issuedAtSec},
                                       {"signature", forged.signatureHex}});
        file.SetString(PurchaseLedger::kPrefsKey, book.dump());
        ASSERT_TRUE(file.Commit());
    }

    Boot();
    EXPECT_EQ(gui().myData->gold, gold + 100);
    EXPECT_EQ(SavedGold(), gold + 100);
    EXPECT_TRUE(Ledger().IsCredited(kept.transactionId));
    EXPECT_FALSE(Ledger().IsCredited(forged.transactionId));
    EXPECT_TRUE(Ledger().Pending().empty());

    Boot();
    EXPECT_EQ(gui().myData->gold, gold + 100);
    EXPECT_EQ(PremiumShop::init->CreditPending(), 0);
    EXPECT_EQ(SavedGold(), gold + 100);
}

TEST_F(PremiumShopTest, AReplayedReceiptAndOneWithABadSignatureCreditNothing) {
    Boot();
    Open();
    const PurchaseReceipt receipt = store->SignedReceipt("40GB");
    store->ScriptReceipt(receipt);
    const int gold = gui().myData->gold;
    Buy(0);
    EXPECT_EQ(MessageTitle(), "Gold added");
    EXPECT_EQ(SavedGold(), gold + 40);
    CloseMessage();

    PurchaseReceipt badlySigned = store->SignedReceipt("40GB");
    badlySigned.signatureHex[5] = badlySigned.signatureHex[5] == 'a' ? 'b' : 'a';
    PurchaseReceipt otherGold = store->SignedReceipt("40GB");
    otherGold.gold = 600;  // the signature covers the gold
    for (const PurchaseReceipt& refused : {receipt, badlySigned, otherGold}) {
        SCOPED_TRACE(refused.transactionId);
        store->ScriptReceipt(refused);
        Buy(0);
        EXPECT_EQ(MessageTitle(), "Purchase failed");
        EXPECT_EQ(MessageText().rfind("The store's receipt was not accepted", 0), 0u) << MessageText();
        EXPECT_EQ(gui().myData->gold, gold + 40);
        EXPECT_EQ(SavedGold(), gold + 40);
        CloseMessage();
    }
    EXPECT_TRUE(Ledger().Pending().empty());
}

TEST_F(PremiumShopTest, WithoutAStoreKeyOrAStoreNothingCanBeBoughtAndTheWindowSaysWhy) {
    struct Case {
        const char* label;
        std::string key;
        bool store;
        const char* status;
    };
    const Case cases[] = {
        {"no key", "", true, "Purchases are not available in this version of the game."},
        {"malformed key", std::string(64, 'x'), true, "Purchases are not available in this version of the game."},
        {"no store (offline)", "", false, "The store cannot be reached. Check the connection and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Quit();
        if (c.store) store = std::make_unique<ScriptedStore>();
        else store.reset();
        options.storePublicKey = c.key;
        Boot();
        const Json records = game().Records();
        Open();
        EXPECT_EQ(TextAt(kWindow + "/window/statusTxt"), c.status);
        for (const PackCase& p : kPackCases) {
            EXPECT_EQ(TextAt(kWindow + "/window/pack" + std::to_string(p.card) + "/priceTxt"), "Unavailable");
            std::string error;
            EXPECT_FALSE(Tap(NodeAt(BuyPath(p.card)), error));
            Json result;
            EXPECT_TRUE(world().operations().Call(std::string("PremiumShop.Buy") + p.productId, {}, result, error));
        }
        EXPECT_FALSE(Visible(kConfirm));
        if (store) {
            EXPECT_TRUE(store->Requests().empty());
        }
        EXPECT_EQ(game().Records(), records);
    }
}

TEST_F(PremiumShopTest, AProductListThatCannotBeHadIsAskedForAgainWhenTheWindowOpensAgain) {
    Boot();
    store->ScriptProducts({});
    Open();
    EXPECT_EQ(TextAt(kWindow + "/window/pack1/priceTxt"), "Unavailable");
    EXPECT_FALSE(NodeAt(BuyPath(1)).GetComponent<Button>()->interactable);
    TapAt(kWindow + "/window/closeBtn");
    store->ScriptProducts({{"40GB", 40, "0,99 €"}, {"100GB", 100, "1,99 €"}});
    Open();
    EXPECT_EQ(TextAt(kWindow + "/window/pack1/priceTxt"), "1,99 €");
    EXPECT_TRUE(NodeAt(BuyPath(1)).GetComponent<Button>()->interactable);
    // A pack the store does not list cannot be bought.
    EXPECT_EQ(TextAt(kWindow + "/window/pack2/priceTxt"), "Unavailable");
    EXPECT_FALSE(NodeAt(BuyPath(2)).GetComponent<Button>()->interactable);
}

}  // namespace
}  // namespace sky::test
