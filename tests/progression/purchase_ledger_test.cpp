// The purchase book: a confirmed receipt is kept on disk before any gold
// moves, its credit lands in the commit that stores the gold, and a replayed,
// forged or hand-written receipt credits nothing. "A launch" here is a new
// store read from the same file, as the next start of the game reads it.
#include "progression/purchase_ledger.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "platform/prefs.h"
#include "tests/common/game_fixture.h"
#include "tests/common/scripted_store.h"
#include "tests/common/temp_dir.h"

namespace sky::test {
namespace {

class PurchaseLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        const std::string seed(crypto_sign_SEEDBYTES, '\x33');
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<unsigned char*>(secretKey.data()),
                                 reinterpret_cast<const unsigned char*>(seed.data()));
    }

    PurchaseReceipt Signed(const std::string& transactionId, const std::string& productId = "40GB",
                           std::int64_t gold = 40) const {
        return SignedWith({transactionId, productId, gold, 42, 1798000000, ""}, secretKey);
    }

    // The store as the next launch reads it.
    std::unique_ptr<PrefsStore> Launch() const {
        auto store = std::make_unique<PrefsStore>(dir.path() / "prefs.json");
        store->Load();
        return store;
    }

    // What a credit does: the gold into the game record, the book marked,
    // one commit for both.
    static bool Credit(PrefsStore& store, PurchaseLedger& ledger, const PurchaseReceipt& receipt) {
        if (!ledger.MarkCredited(receipt.transactionId)) return false;
        store.SetInt("gold", store.GetInt("gold") + static_cast<int>(receipt.gold));
        return store.Commit();
    }

    TempDir dir{"skyturret-ledger-test"};
    std::string publicKey = std::string(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey = std::string(crypto_sign_SECRETKEYBYTES, '\0');
};

constexpr const char* kFirst = "00112233445566778899aabbccddeeff";
constexpr const char* kSecond = "ffeeddccbbaa99887766554433221100";

TEST_F(PurchaseLedgerTest, AKeptReceiptIsCreditedOnceEvenWhenTheGameIsKilledBeforeTheCredit) {
    {
        auto store = Launch();
        PurchaseLedger ledger(*store, LowerHexOf(publicKey));
        ASSERT_TRUE(ledger.Keep(Signed(kFirst)));
        // Killed here: the gold was never added, nothing more committed.
        ASSERT_TRUE(ledger.MarkCredited(kFirst));
        store->SetInt("gold", 40);
    }
    auto store = Launch();
    PurchaseLedger ledger(*store, LowerHexOf(publicKey));
    EXPECT_EQ(store->GetInt("gold"), 0);
    const std::vector<PurchaseReceipt> pending = ledger.Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].transactionId, kFirst);
    ASSERT_TRUE(Credit(*store, ledger, pending[0]));

    auto next = Launch();
    PurchaseLedger nextLedger(*next, LowerHexOf(publicKey));
    EXPECT_EQ(next->GetInt("gold"), 40);
    EXPECT_TRUE(nextLedger.Pending().empty());
    EXPECT_TRUE(nextLedger.IsCredited(kFirst));
    // The same receipt again, whether replayed by the network or by hand.
    EXPECT_FALSE(nextLedger.Keep(Signed(kFirst)));
    EXPECT_FALSE(nextLedger.MarkCredited(kFirst));
    EXPECT_EQ(next->GetInt("gold"), 40);
}

TEST_F(PurchaseLedgerTest, AForgedReplayedOrHandWrittenReceiptCreditsNothing) {
    auto store = Launch();
    PurchaseLedger ledger(*store, LowerHexOf(publicKey));
    PurchaseReceipt richer = Signed(kFirst);
    richer.gold = 600;  // changed after signing
    EXPECT_FALSE(ledger.Keep(richer));
    PurchaseReceipt unsigned_ = Signed(kSecond);
    unsigned_.signatureHex.clear();
    EXPECT_FALSE(ledger.Keep(unsigned_));
    EXPECT_TRUE(ledger.Keep(Signed(kSecond, "100GB", 100)));
    EXPECT_FALSE(ledger.Keep(Signed(kSecond, "100GB", 100))) << "pending already";

    // An entry written into the file by hand is read but never credited.
    const std::string forged = R"({"pending": [{"transactionId": ")" + std::string(kFirst) +
                               R"(", "productId": "600GB", "gold": 600, "accountId": 42, "issuedAt": 1,)"
                               R"( "signature": "00"}], "credited": []})";
    store->SetString(PurchaseLedger::kPrefsKey, forged);
    EXPECT_TRUE(ledger.Pending().empty());
    EXPECT_FALSE(ledger.MarkCredited(kFirst));
}

TEST_F(PurchaseLedgerTest, AnUnreadableBookCountsAsEmptyAndIsKeptAside) {
    auto store = Launch();
    for (const std::string& text : {std::string("{not json"), std::string(64, '['), std::string("[1, 2]")}) {
        store->DeleteAll();
        store->SetString(PurchaseLedger::kPrefsKey, text);
        PurchaseLedger ledger(*store, LowerHexOf(publicKey));
        EXPECT_TRUE(ledger.Pending().empty()) << text;
        EXPECT_TRUE(ledger.Keep(Signed(kFirst))) << text;
        EXPECT_EQ(ledger.Pending().size(), 1u) << text;
        EXPECT_EQ(store->GetString("purchases.unreadable"), text);
    }
}

}  // namespace
}  // namespace sky::test

namespace sky::test {
namespace {

// The scripted purchase service in a running game: a result arrives on the
// next frame, never inside the call, and a confirmed receipt is one the book
// keeps with the double's key, once.
class ScriptedPurchaseTest : public GameFixture {};

TEST_F(ScriptedPurchaseTest, TheDoublesAnswersArriveOnTheNextFrameAndItsReceiptsAreKeptOnce) {
    Boot();
    ScriptedStore store;
    ASSERT_EQ(InAppPurchase::Instance(), &store);
    PurchaseLedger ledger(*PlayerPrefs::Store(), store.PublicKeyHex());
    std::vector<PurchaseResult> results;
    auto record = [&](const PurchaseResult& result) { results.push_back(result); };

    store.RequestProduct("600GB", record);
    EXPECT_TRUE(results.empty());
    Frame();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].outcome, PurchaseOutcome::Confirmed);
    EXPECT_EQ(results[0].receipt.gold, 600);
    EXPECT_TRUE(ledger.Keep(results[0].receipt));
    EXPECT_FALSE(ledger.Keep(results[0].receipt));
    EXPECT_NE(Committed(PurchaseLedger::kPrefsKey).find(results[0].receipt.transactionId), std::string::npos);

    const std::vector<std::pair<ScriptedStore::Answer, PurchaseOutcome>> answers{
        {ScriptedStore::Answer::Cancel, PurchaseOutcome::Cancelled},
        {ScriptedStore::Answer::Fail, PurchaseOutcome::Failed}};
    for (const auto& [answer, outcome] : answers) {
        store.Script(answer);
        store.RequestProduct("40GB", record);
        Frame();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results.back().outcome, outcome);
        results.pop_back();
    }
    store.Script(ScriptedStore::Answer::Never);
    store.RequestProduct("40GB", record);
    Advance(1.0);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(store.Requests(), (std::vector<std::string>{"600GB", "40GB", "40GB", "40GB"}));
}

}  // namespace
}  // namespace sky::test
