// The sandbox store through HTTP against the real server: the product
// table, purchases recorded and signed, the signature checked with the key
// the server serves and prints, and what a purchase refuses.
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "server/sandbox_store.h"
#include "tests/common/run_program.h"
#include "tests/common/temp_dir.h"
#include "tests/server/http_test_client.h"
#include "tests/server/server_process.h"
#include "tests/server/store_servers.h"

namespace sky::test {
namespace {

// Decodes with no characters to ignore, so a stray character or an odd number of digits makes
// libsodium fail and the result is empty. A good input of 128 digits gives 64 bytes.
std::string Unhex(const std::string& hex) {
    std::string bytes(hex.size() / 2, '\0');
    std::size_t length = 0;
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(), hex.size(), nullptr,
                       &length, nullptr) != 0)
        return {};
    bytes.resize(length);
    return bytes;
}

// Whether `reply`'s receipt carries a signature of the server's key over its
// canonical bytes.
bool SignatureHolds(const Json& reply, const std::string& publicKeyHex) {
    // `reply` must hold both `receipt` and `signature`: a const Json does not add an absent key on
    // lookup. The callers check for status 201 before they come here.
    const Json& receipt = reply["receipt"];
    // The account id travels as decimal text in the JSON and is turned back into an integer here;
    // gold and the time of issue are JSON numbers already.
    server::ReceiptFields fields{receipt["transactionId"].get<std::string>(), receipt["productId"].get<std::string>(),
                                 receipt["gold"].get<std::int64_t>(),
                                 std::stoll(receipt["accountId"].get<std::string>()),
                                 receipt["issuedAt"].get<std::int64_t>()};
    // The message is rebuilt from the parsed values and not cut out of the reply's text, so the
    // spacing and key order of the JSON play no part in the check.
    const std::string message = server::ReceiptSignedBytes(fields);
    const std::string signature = Unhex(reply["signature"].get<std::string>());
    const std::string key = Unhex(publicKeyHex);
    // libsodium takes both through bare pointers and reads a fixed 64 and 32 bytes, so the lengths
    // must be right before the call. This also turns a failed Unhex, which is empty, into a plain
    // false.
    if (signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// Runs each TEST_P once per database kind, with a fresh server process for each test. Tests talk
// to it over HTTP through its port, and may call Start again to replace it with one that has other
// options.
class HttpStore : public ::testing::TestWithParam<ServerDatabase> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER_DATABASE(GetParam());
        // sodium_init gives 1 when the library was already initialised, as it is from the second
        // test in one process on, so that counts as success too.
        ASSERT_GE(sodium_init(), 0);
        // A fatal failure inside Start returns from Start alone. As the last step of SetUp that is
        // enough, since gtest does not run the test body after a fatal failure in SetUp.
        Start();
    }

    // A PostgreSQL server has no data folder of its own: it is given a key
    // file; a SQLite one makes its key beside its file.
    std::vector<std::string> StoreArgs(std::vector<std::string> extra = {}) const {
        // The path is the same on each call within a test, which is what lets a second PostgreSQL
        // process find the key of the first.
        if (GetParam() == ServerDatabase::Postgres) {
            extra.push_back("--store-key");
            extra.push_back((keyDir.path() / "store.key").string());
        }
        return extra;
    }

    void Start(std::vector<std::string> extra = {}) {
        // Destroys the old process object before the new one is built; a bare assignment would
        // construct the new server while the old one still existed.
        server.reset();
        server = std::make_unique<ServerProcess>(GetParam(), StoreArgs(std::move(extra)));
        ASSERT_TRUE(server->Listening()) << server->FirstLine() << server->Err();
    }

    std::string PublicKey() const { return StoreServers::PublicKey(*server); }

    // An empty token sends no Authorization header at all, since RequestBytes leaves it out.
    std::optional<HttpReply> Buy(const std::string& token, const Json& body) const {
        return Fetch(server->Port(), "POST", "/api/v1/store/purchases", body.dump(), token);
    }

    // Declared before `server`, so it is destroyed after it: the folder with the key file outlives
    // the process that was given its path.
    TempDir keyDir{"skyturret-store-test"};
    std::unique_ptr<ServerProcess> server;
};

TEST_P(HttpStore, TheProductsAreTheThreeGoldPacksWithTheirPrices) {
    // Sent without a token: the price list can be read before there is an account.
    const auto reply = Fetch(server->Port(), "GET", "/api/v1/store/products");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    const Json products = reply->JsonBody()["products"];
    // Must be fatal, because the loop below indexes the array by position, and an index past the
    // end of a const Json array is undefined.
    ASSERT_EQ(products.size(), 3u) << reply->body;
    const std::vector<std::pair<std::string, int>> expected{{"40GB", 40}, {"100GB", 100}, {"600GB", 600}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(products[i]["productId"], expected[i].first);
        EXPECT_EQ(products[i]["gold"], expected[i].second);
        // The price is text whose wording is left open; the test just asks that there is some.
        EXPECT_FALSE(products[i]["price"].get<std::string>().empty());
    }
}

TEST_P(HttpStore, APurchaseIsStoredAndItsReceiptVerifiesWithTheServedKey) {
    const HttpAccount account = CreateHttpAccount(server->Port());
    ASSERT_FALSE(account.token.empty());
    const std::string publicKey = PublicKey();
    // 64 hex digits are the 32 bytes of an Ed25519 public key, the length SignatureHolds insists
    // on.
    ASSERT_EQ(publicKey.size(), 64u);

    for (const auto& [productId, gold] : std::vector<std::pair<std::string, int>>{{"40GB", 40}, {"600GB", 600}}) {
        const auto reply = Buy(account.token, {{"productId", productId}});
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 201) << reply->body;
        const Json body = reply->JsonBody();
        EXPECT_EQ(body["status"], "confirmed");
        EXPECT_EQ(body["receipt"]["productId"], productId);
        EXPECT_EQ(body["receipt"]["gold"], gold);
        // Both sides are decimal text, so this compares strings and not numbers.
        EXPECT_EQ(body["receipt"]["accountId"], account.id);
        EXPECT_EQ(body["receipt"]["transactionId"].get<std::string>().size(), 32u);
        EXPECT_GT(body["receipt"]["issuedAt"].get<std::int64_t>(), 0);
        EXPECT_TRUE(SignatureHolds(body, publicKey)) << reply->body;

        // A receipt changed in any field no longer verifies.
        Json forged = body;
        // 6000 matches neither pack bought here, so the rebuilt message differs from the signed
        // one while the signature itself is left as it was.
        forged["receipt"]["gold"] = 6000;
        EXPECT_FALSE(SignatureHolds(forged, publicKey));
    }

    // The key is kept: a restart on the same data signs with the same key,
    // and the command that prints it for the game's build prints it too.
    const std::string database = server->Database();
    // The first server has to end, with exit code 0, before another process opens the same
    // database. Its name was read beforehand for that restart.
    EXPECT_EQ(server->Terminate(), 0);
    {
        // Passing the database name makes this a restart on the old data, and StoreArgs names the
        // same key file for PostgreSQL. The block ends this process before the print command below
        // opens the database.
        ServerProcess again(GetParam(), StoreArgs(), database);
        ASSERT_TRUE(again.Listening()) << again.Err();
        const auto reply = Fetch(again.Port(), "GET", "/api/v1/store/public-key");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->JsonBody()["publicKey"], publicKey) << reply->body;
        // The key is served on request but must not turn up in what the server writes to stderr.
        EXPECT_EQ(again.Err().find(publicKey), std::string::npos);
    }
    // The command is given just the database, which is enough for SQLite, where the key lies
    // beside the file.
    if (GetParam() == ServerDatabase::Sqlite) {
        const ProgramResult printed =
            RunProgram(SKYTURRET_SERVER_BINARY, {"--db", database, "--print-store-public-key"});
        EXPECT_EQ(printed.exitCode, 0) << printed.err;
        // Standard output must be the key and one newline exactly, so that a build can capture it
        // without trimming other text.
        EXPECT_EQ(printed.out, publicKey + "\n");
        EXPECT_EQ(printed.err.find(publicKey), std::string::npos);
    }
}

TEST_P(HttpStore, TheSameRequestTwiceIsTwoPurchasesWithTheirOwnTransactions) {
    const HttpAccount account = CreateHttpAccount(server->Port());
    // A set drops duplicates, so a transaction id used twice would leave one entry and fail the
    // size check after the loop.
    std::set<std::string> transactions;
    for (int i = 0; i < 2; ++i) {
        const auto reply = Buy(account.token, {{"productId", "100GB"}});
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 201) << reply->body;
        transactions.insert(reply->JsonBody()["receipt"]["transactionId"].get<std::string>());
    }
    EXPECT_EQ(transactions.size(), 2u);
}

TEST_P(HttpStore, APurchaseIsRefusedWithoutAnAccountOrForAProductThatIsNotSold) {
    const HttpAccount account = CreateHttpAccount(server->Port());
    // Each row spoils one thing about a good purchase. A missing or unknown token gives 401, a
    // well-formed id that is not sold gives 404, and a body of the wrong shape gives 400.
    struct Case {
        const char* what;
        std::string token;
        std::string body;
        int status;
    };
    const std::vector<Case> cases{
        {"no token", "", R"({"productId":"40GB"})", 401},
        {"a token no one was given", std::string(64, 'a'), R"({"productId":"40GB"})", 401},
        {"an unknown product", account.token, R"({"productId":"1000GB"})", 404},
        {"a product id in another case", account.token, R"({"productId":"40gb"})", 404},
        {"no product id", account.token, R"({})", 400},
        {"a number for the product id", account.token, R"({"productId":40})", 400},
        {"a body that is not an object", account.token, R"(["40GB"])", 400},
    };
    for (const Case& c : cases) {
        // Goes through Fetch and not Buy because the bodies are raw text.
        const auto reply = Fetch(server->Port(), "POST", "/api/v1/store/purchases", c.body, c.token);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what << ": " << reply->body;
        EXPECT_TRUE(reply->JsonBody()["error"].is_string()) << c.what << ": " << reply->body;
    }
}

TEST_P(HttpStore, TheOutcomeSettingAnswersCancelledOrFailedPurchasesThatPayNothing) {
    for (const auto& [outcome, status] : std::vector<std::pair<std::string, int>>{{"cancel", 200}, {"fail", 503}}) {
        // The outcome is an option of the process, so each one needs its own server. The account
        // is made after the restart, on the server that will answer the purchase.
        Start({"--store-outcome", outcome});
        const HttpAccount account = CreateHttpAccount(server->Port());
        const auto reply = Buy(account.token, {{"productId", "40GB"}});
        ASSERT_TRUE(reply) << outcome;
        EXPECT_EQ(reply->status, status) << outcome << ": " << reply->body;
        // Without a receipt there is nothing signed to show for the purchase, which is how the
        // test sees that it paid nothing.
        EXPECT_FALSE(reply->JsonBody().contains("receipt")) << outcome << ": " << reply->body;
        if (outcome == "cancel") {
            EXPECT_EQ(reply->JsonBody()["status"], "cancelled");
        }
    }
}

// Processes of one PostgreSQL database must share one key, so with no key
// given the store is closed rather than signing with a key of its own; the
// rest of the server serves as ever.
TEST(HttpStoreKeyless, WithPostgresAndNoKeyGivenTheStoreIsClosedAndTheRestServes) {
    SKIP_WITHOUT_SERVER_DATABASE(ServerDatabase::Postgres);
    // Built without StoreArgs, so no `--store-key` reaches the server.
    ServerProcess keyless(ServerDatabase::Postgres);
    ASSERT_TRUE(keyless.Listening()) << keyless.Err();
    EXPECT_TRUE(keyless.WaitForErr("the store is closed")) << keyless.Err();
    // Making an account shows that the rest of the server works, and its token rules out a 401 as
    // the reason for the refusal below.
    const HttpAccount account = CreateHttpAccount(keyless.Port());
    ASSERT_FALSE(account.token.empty());
    const auto key = Fetch(keyless.Port(), "GET", "/api/v1/store/public-key");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->status, 503) << key->body;
    const auto bought =
        Fetch(keyless.Port(), "POST", "/api/v1/store/purchases", R"({"productId":"40GB"})", account.token);
    ASSERT_TRUE(bought);
    EXPECT_EQ(bought->status, 503) << bought->body;
    // The product list needs no signature, so it still answers 200 while the key and the purchase
    // answer 503.
    const auto products = Fetch(keyless.Port(), "GET", "/api/v1/store/products");
    ASSERT_TRUE(products);
    EXPECT_EQ(products->status, 200);
}

// Without this the TEST_P bodies above would have no parameter to run with. The label function
// puts the database's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, HttpStore, ::testing::ValuesIn(ServerDatabases()),
                         [](const auto& info) { return ServerDatabaseLabel(info.param); });

}  // namespace
}  // namespace sky::test
