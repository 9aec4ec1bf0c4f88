// The sandbox store's purchases in both storage back ends: kept across a
// reopening in the order made, a taken transaction id or an unknown account
// refused with nothing stored; and through the operations, a confirmed
// purchase is the row its receipt describes.
#include <gtest/gtest.h>

#include "tests/server/api_fixture.h"

namespace sky::test {
namespace {

using server::PurchaseRow;
using server::StorageError;

// Checks the stored purchases twice over in each back end: written straight through a connection,
// then through the API operation. The fixture gives the shared server state a store key built from
// a fixed seed, so a purchase needs no key file. Storage is read back through new connections,
// which shows what the database holds rather than what one connection remembers. The last test
// leaves the databases aside and covers how the store key itself is loaded.
class StoreStorageTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // A skip in the base SetUp only returns from that function; without this check the rest
        // would run on a fixture that was never set up.
        if (IsSkipped()) return;
        ASSERT_GE(sodium_init(), 0);
        std::string problem;
        keys = server::LoadStoreKeys(std::string(64, '7'), "", problem);
        ASSERT_TRUE(keys) << problem;
        shared->storeKeys = keys;
    }
    std::optional<server::StoreKeys> keys;
};

TEST_P(StoreStorageTest, PurchasesAreKeptInOrderAndATakenIdOrUnknownAccountStoresNothing) {
    const TestAccount buyer = Create("device-buyer");
    {
        auto storage = database->Connect();
        // The first two rows share the time 100, so ordering by time alone would not settle which
        // comes first.
        storage->RecordPurchase(PurchaseRow{"aa", buyer.id, "40GB", 40, 100});
        storage->RecordPurchase(PurchaseRow{"bb", buyer.id, "600GB", 600, 100});
        storage->RecordPurchase(PurchaseRow{"cc", buyer.id, "100GB", 100, 101});
        // Only the id repeats here; product, gold and time all differ. The later checks on rows[0]
        // (40GB, 40 gold) show that the first row was not overwritten.
        EXPECT_THROW(storage->RecordPurchase(PurchaseRow{"aa", buyer.id, "600GB", 600, 102}), StorageError);
        EXPECT_THROW(storage->RecordPurchase(PurchaseRow{"dd", buyer.id + 1000, "40GB", 40, 102}), StorageError);
    }
    // The block above has ended the scope of its connection, so the rows below come from the
    // reopened database.
    Open();
    const std::vector<PurchaseRow> rows = database->Connect()->PurchasesOf(buyer.id);
    // This must stop the test on a mismatch, because the loop indexes `expected`, which has three
    // entries, by the row count.
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected{{"aa", "40GB"}, {"bb", "600GB"}, {"cc", "100GB"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].transactionId, expected[i].first);
        EXPECT_EQ(rows[i].productId, expected[i].second);
        EXPECT_EQ(rows[i].accountId, buyer.id);
    }
    EXPECT_EQ(rows[0].gold, 40);
    EXPECT_EQ(rows[2].issuedAtSec, 101);
    EXPECT_TRUE(database->Connect()->PurchasesOf(buyer.id + 1000).empty());
}

TEST_P(StoreStorageTest, AConfirmedPurchaseIsStoredAsItsReceiptSays) {
    const TestAccount buyer = Create("device-buyer");
    const server::ApiResult bought = api->Purchase(buyer.caller, {{"productId", "100GB"}});
    ASSERT_EQ(bought.status, 201) << bought.body.dump();
    const std::vector<PurchaseRow> rows = database->Connect()->PurchasesOf(buyer.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transactionId, bought.body["receipt"]["transactionId"]);
    EXPECT_EQ(rows[0].productId, "100GB");
    EXPECT_EQ(rows[0].gold, 100);
    EXPECT_EQ(rows[0].issuedAtSec, nowSec);

    // A refused, cancelled or failed purchase stores nothing.
    EXPECT_EQ(api->Purchase(buyer.caller, {{"productId", "7GB"}}).status, 404);
    EXPECT_EQ(api->Purchase(Anonymous(), {{"productId", "40GB"}}).status, 401);
    // The outcome stays in the shared settings until it is changed again, so each of the two
    // purchases below sets its own first.
    shared->settings.storeOutcome = server::StoreOutcome::Cancel;
    EXPECT_EQ(api->Purchase(buyer.caller, {{"productId", "40GB"}}).body["status"], "cancelled");
    shared->settings.storeOutcome = server::StoreOutcome::Fail;
    EXPECT_EQ(api->Purchase(buyer.caller, {{"productId", "40GB"}}).status, 503);
    EXPECT_EQ(database->Connect()->PurchasesOf(buyer.id).size(), 1u);
}

TEST(StoreKeys, AKeyFileIsMadeOnceAndAMalformedKeyIsRefusedWithoutShowingIt) {
    TempDir dir("skyturret-store-key-test");
    const std::string file = (dir.path() / "store.key").string();
    std::string problem;
    const auto made = server::LoadStoreKeys("", file, problem);
    ASSERT_TRUE(made) << problem;
    // The same path again: equal public keys mean the second call read the stored key instead of
    // making another.
    const auto again = server::LoadStoreKeys("", file, problem);
    ASSERT_TRUE(again) << problem;
    EXPECT_EQ(again->publicKey, made->publicKey);
    EXPECT_EQ(made->publicKey.size(), crypto_sign_PUBLICKEYBYTES);

    // As long as the accepted seed in SetUp, 2 + 62 = 64 characters, so only the letters can be
    // the reason for refusal. The other two seeds are digits of the wrong length.
    const std::string bad = "zz" + std::string(62, '1');
    for (const std::string& seed : {bad, std::string(63, '1'), std::string(66, '1')}) {
        problem.clear();
        EXPECT_FALSE(server::LoadStoreKeys(seed, file, problem)) << seed;
        EXPECT_NE(problem.find("SKYTURRET_STORE_SIGNING_KEY"), std::string::npos) << problem;
        EXPECT_EQ(problem.find(seed), std::string::npos) << problem;
    }
    problem.clear();
    // With no seed given the file is used, and it cannot be made in a folder that does not exist.
    EXPECT_FALSE(server::LoadStoreKeys("", (dir.path() / "no-folder" / "store.key").string(), problem));
    EXPECT_NE(problem.find("store key file"), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreStorageTest, ::testing::ValuesIn(TestDatabases()), DatabaseName);

}  // namespace
}  // namespace sky::test
