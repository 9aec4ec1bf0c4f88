// The game's purchase service against the real server: the HTTP backend
// client logs an installation in, the sandbox store buys each pack and the
// receipt verifies with the key the server serves; the server's cancel and
// failure settings, and a server gone before the purchase, each end in one
// result of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/backend_client.h"
#include "platform/in_app_purchase.h"
#include "platform/main_thread_queue.h"
#include "tests/common/temp_dir.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"
#include "tests/server/store_servers.h"

namespace sky::test {
namespace {

class GameStore : public ::testing::TestWithParam<ServerDatabase> {
protected:
    void SetUp() override { SKIP_WITHOUT_SERVER_DATABASE(GetParam()); }

    std::unique_ptr<ServerProcess> Serve(std::vector<std::string> extra = {}) { return stores.Serve(std::move(extra)); }

    // An installation's client, its account made on `server` and logged in.
    std::unique_ptr<BackendClient> LoggedIn(const ServerProcess& server) {
        HttpBackendSettings settings;
        settings.baseUrl = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
        auto client = MakeHttpBackendClient(settings, queue);
        BackendAccount account;
        account.accountName = UniqueName("device");
        account.accountPassword = "40715";
        bool saved = false;
        client->saveAccount(account, [&](bool ok, const std::string&) { saved = ok; });
        EXPECT_TRUE(DrainUntil([&] { return client->RequestsInFlight() == 0; }));
        EXPECT_TRUE(saved);
        return client;
    }

    static std::string PublicKey(const ServerProcess& server) { return StoreServers::PublicKey(server); }

    // Requests `productId` and drains until its one result.
    PurchaseResult Buy(InAppPurchase& store, const std::string& productId) {
        int results = 0;
        PurchaseResult result;
        store.RequestProduct(productId, [&](const PurchaseResult& r) {
            ++results;
            result = r;
        });
        EXPECT_EQ(results, 0);
        EXPECT_TRUE(DrainUntil([&] { return results > 0; }));
        for (int i = 0; i < 3; ++i) queue.Drain();
        EXPECT_EQ(results, 1);
        return result;
    }

    // Waits for the replies themselves; the bound is a safety net only.
    template <class Done>
    bool DrainUntil(Done done, double boundSec = 20.0) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            queue.Drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(boundSec)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    StoreServers stores{GetParam()};
    MainThreadQueue queue;
};

TEST_P(GameStore, EachPackIsBoughtWithAReceiptThatVerifiesWithTheServersKey) {
    auto server = Serve();
    auto client = LoggedIn(*server);
    ASSERT_NE(client->currentAccount(), nullptr);
    SandboxStore store(*client, PublicKey(*server), queue);
    std::set<std::string> transactions;
    for (const auto& [productId, gold] :
         std::vector<std::pair<std::string, int>>{{"40GB", 40}, {"100GB", 100}, {"600GB", 600}, {"40GB", 40}}) {
        const PurchaseResult result = Buy(store, productId);
        ASSERT_EQ(result.outcome, PurchaseOutcome::Confirmed) << productId << ": " << result.message;
        EXPECT_EQ(result.receipt.productId, productId);
        EXPECT_EQ(result.receipt.gold, gold);
        EXPECT_EQ(result.receipt.accountId, client->currentAccount()->accountId);
        transactions.insert(result.receipt.transactionId);
    }
    EXPECT_EQ(transactions.size(), 4u);  // the same pack twice is two purchases

    // Another server's key (another build's) refuses this server's receipts.
    auto other = Serve();
    SandboxStore wrongKey(*client, PublicKey(*other), queue);
    const PurchaseResult refused = Buy(wrongKey, "40GB");
    EXPECT_EQ(refused.outcome, PurchaseOutcome::Failed);
    EXPECT_NE(refused.message.find("signature"), std::string::npos) << refused.message;
}

TEST_P(GameStore, ACancelAFailureAndAServerGoneEachEndInTheirOwnResult) {
    struct Case {
        const char* outcome;
        PurchaseOutcome expected;
    };
    for (const Case& c : {Case{"cancel", PurchaseOutcome::Cancelled}, Case{"fail", PurchaseOutcome::Failed}}) {
        auto server = Serve({"--store-outcome", c.outcome});
        auto client = LoggedIn(*server);
        SandboxStore store(*client, PublicKey(*server), queue);
        const PurchaseResult result = Buy(store, "100GB");
        EXPECT_EQ(result.outcome, c.expected) << c.outcome << ": " << result.message;
        EXPECT_TRUE(result.receipt.transactionId.empty()) << c.outcome;
    }

    auto server = Serve();
    auto client = LoggedIn(*server);
    SandboxStore store(*client, PublicKey(*server), queue);
    EXPECT_EQ(server->Terminate(), 0);
    const PurchaseResult result = Buy(store, "40GB");
    EXPECT_EQ(result.outcome, PurchaseOutcome::Failed);
    EXPECT_NE(result.message.find("no reply from the server"), std::string::npos) << result.message;
}

INSTANTIATE_TEST_SUITE_P(Databases, GameStore, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

}  // namespace
}  // namespace sky::test
