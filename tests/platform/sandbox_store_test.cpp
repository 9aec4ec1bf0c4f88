// The sandbox store's game side over the real HTTP backend client against a
// scripted server: a receipt signed with the build's key is confirmed; a
// forged signature, a receipt for another product or account, a malformed
// reply and no server each fail; a cancel is a cancel. Every request ends
// in exactly one result, in a drain of the main-thread queue, never inside
// the call.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/backend_client.h"
#include "platform/in_app_purchase.h"
#include "platform/json.h"
#include "platform/main_thread_queue.h"
#include "tests/common/scripted_http_server.h"

namespace sky::test {
namespace {

// The scripted log-in hands out this token, and the first test expects it back in the purchase
// request's bearer header, so both sides read the same constant.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Its hex letters are lower case on purpose: the same id in capitals is one of the receipts the
// store must refuse.
constexpr const char* kTransaction = "00112233445566778899aabbccddeeff";

// sodium_bin2hex writes a terminating NUL after the digits and needs room for it, hence the extra
// byte, which pop_back then drops. A 32-byte public key takes a 65-byte buffer and comes back as
// 64 characters.
std::string Hex(const std::string& bytes) {
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    hex.pop_back();
    return hex;
}

// A key pair of a fixed seed, as a store server would hold one.
struct KeyPair {
    // Both strings get their full size here because the constructor body writes straight into
    // their buffers; a shorter string would be overrun.
    std::string publicKey = std::string(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey = std::string(crypto_sign_SECRETKEYBYTES, '\0');
    // Repeats one byte over the whole seed. Ed25519 derivation from a seed is deterministic, so
    // the same byte gives the same pair on every run and two different bytes give keys that don't
    // verify each other's signatures.
    explicit KeyPair(char seedByte) {
        const std::string seed(crypto_sign_SEEDBYTES, seedByte);
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<unsigned char*>(secretKey.data()),
                                 reinterpret_cast<const unsigned char*>(seed.data()));
    }
    // Makes a detached signature, so the message itself isn't part of the result. The length
    // pointer may be null because the signature always has crypto_sign_BYTES bytes; in hex it is
    // 128 characters.
    std::string Sign(const std::string& message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.data()));
        return Hex(signature);
    }
};

// The defaults describe the purchase that Buy makes by default: product 40GB, and account 42, the
// one LoginThen logs in. Change one side alone and well-signed receipts start to fail as another
// product or another account.
PurchaseReceipt Receipt(const std::string& productId = "40GB", std::int64_t gold = 40, std::int64_t accountId = 42) {
    return PurchaseReceipt{kTransaction, productId, gold, accountId, 1798000000, ""};
}

// The server's confirmed reply for `receipt`, signed by `signer`.
std::string Confirmed(const PurchaseReceipt& receipt, const KeyPair& signer) {
    // The signature covers ReceiptSignedBytes of the receipt, not the JSON text, so key order and
    // spacing here don't affect it. The account id travels as a decimal string, while gold and the
    // issue time travel as numbers.
    return Json{{"status", "confirmed"},
                {"receipt",
                 {{"transactionId", receipt.transactionId},
                  {"productId", receipt.productId},
                  {"gold", receipt.gold},
                  {"accountId", std::to_string(receipt.accountId)},
                  {"issuedAt", receipt.issuedAtSec}}},
                {"signature", signer.Sign(ReceiptSignedBytes(receipt))}}
        .dump();
}

// The default status is the one used for a purchase reply with a receipt; the log-in, the cancel
// and the product list pass 200 themselves.
ScriptedReply Reply(std::string body, int status = 201) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

class SandboxStoreTest : public ::testing::Test {
protected:
    // sodium_init returns 0 the first time, 1 when the library is already initialised and -1 on
    // failure, so later tests in the same process must accept 1 as well.
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }

    // Logs in against `baseUrl`, whose server answers the log-in, and buys
    // `productId` through a store with the build's key; the one result.
    PurchaseResult Buy(const std::string& baseUrl, const std::string& productId = "40GB",
                       const std::string& publicKeyHex = "") {
        // The client is created before the store that refers to it, so it is destroyed after the
        // store when this function returns.
        HttpBackendSettings settings;
        settings.baseUrl = baseUrl;
        settings.connectTimeoutSec = 5.0;
        auto client = MakeHttpBackendClient(settings, queue);
        bool loggedIn = false;
        client->logIn("DEVICE0001", "12345", [&](bool success, const std::string&) { loggedIn = success; });
        // The purchase must not start until the log-in has ended either way. A failed log-in
        // doesn't stop here, because the case with no server needs to see how the store answers
        // without one.
        DrainUntil([&] { return client->RequestsInFlight() == 0; });
        // An empty publicKeyHex selects the build's key, so a test of a store with an empty key
        // can't go through Buy and has to construct the store itself.
        SandboxStore store(*client, publicKeyHex.empty() ? Hex(buildKey.publicKey) : publicKeyHex, queue);
        int results = 0;
        PurchaseResult result;
        store.RequestProduct(productId, [&](const PurchaseResult& r) {
            // draining is true just while DrainUntil runs the queue, so a result delivered inside
            // RequestProduct, or from outside such a drain, fails here.
            EXPECT_TRUE(draining);
            ++results;
            result = r;
        });
        EXPECT_EQ(results, 0) << "a result inside the call";
        // This holds even for a purchase refused before anything is sent, such as one with a bad
        // key: it counts as in flight until a drain delivers its failure.
        EXPECT_EQ(store.RequestsInFlight(), 1);
        EXPECT_TRUE(DrainUntil([&] { return results > 0; }));
        // Later drains bring nothing more.
        for (int i = 0; i < 3; ++i) queue.Drain();
        EXPECT_EQ(results, 1);
        EXPECT_EQ(store.RequestsInFlight(), 0);
        // A purchase may go without a log-in when it fails, which covers the case with no server.
        // A confirmed or cancelled result without a log-in is an error.
        EXPECT_TRUE(loggedIn || result.outcome == PurchaseOutcome::Failed);
        return result;
    }

    // The main loop: drains until `done` holds. Waits for the replies
    // themselves; the bound is a safety net only.
    template <class Done>
    bool DrainUntil(Done done, double boundSec = 10.0) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            draining = true;
            queue.Drain();
            draining = false;
            if (done()) return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(boundSec)) return false;
            // The short pause keeps the loop from spinning at full speed while a reply is on its
            // way.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Belongs to the fixture so that it outlives the clients and stores, which are locals of the
    // tests and are given this queue.
    MainThreadQueue queue;
    bool draining = false;
    KeyPair buildKey{'\x11'};
};

// A server that answers the log-in (account 42) and then `purchase`.
ScriptedHttpServer::Handler LoginThen(ScriptedReply purchase) {
    // Copies the reply into the handler, which the server goes on calling after this function has
    // returned. Any target other than the log-in gets the purchase reply, so a test that cares
    // about the path must check the recorded requests.
    return [purchase](const ScriptedRequest& request) {
        if (request.target == "/api/v1/login")
            return Reply(std::string(R"({"account": {"accountId": "42", "name": "DEVICE0001", "profileData": {}},)") +
                             R"( "token": ")" + kToken + R"(", "expiresInSec": 100})",
                         200);
        return purchase;
    };
}

TEST_F(SandboxStoreTest, AReceiptSignedWithTheBuildsKeyIsConfirmedAfterOneAuthenticatedRequest) {
    ScriptedHttpServer server(LoginThen(Reply(Confirmed(Receipt("100GB", 100), buildKey))));
    ASSERT_TRUE(server.Listening());
    const PurchaseResult result = Buy(server.BaseUrl(), "100GB");
    ASSERT_EQ(result.outcome, PurchaseOutcome::Confirmed) << result.message;
    EXPECT_EQ(result.receipt.transactionId, kTransaction);
    EXPECT_EQ(result.receipt.productId, "100GB");
    EXPECT_EQ(result.receipt.gold, 100);
    EXPECT_EQ(result.receipt.accountId, 42);

    const auto requests = server.Requests();
    // Stops the test before requests[1] is read if the purchase never arrived. Index 0 is the
    // log-in and index 1 the purchase.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/v1/store/purchases");
    EXPECT_EQ(requests[1].Header("authorization"), std::string("Bearer ") + kToken);
    // Comparing parsed JSON ignores spacing but not extra fields: the game names the product and
    // nothing else, and gold and account come from the server's receipt.
    EXPECT_EQ(Json::parse(requests[1].body), (Json{{"productId", "100GB"}}));
}

TEST_F(SandboxStoreTest, EveryReceiptThatIsNotTheServersForThisPurchaseFails) {
    const KeyPair otherKey{'\x22'};
    PurchaseReceipt forgedGold = Receipt();
    std::string forgedGoldReply = Confirmed(forgedGold, buildKey);
    // The signature was made for 40 gold and stays as it was, while the text now says 600. The 9
    // is the length of "gold":40 with its quotes; the key is part of the search so that the 40 in
    // the product id isn't hit.
    forgedGoldReply.replace(forgedGoldReply.find("\"gold\":40"), 9, "\"gold\":600");
    struct Case {
        const char* what;
        ScriptedReply reply;
        const char* message;  // a part of the failure's message
    };
    // The expected fragment shows which check stopped the reply, not merely that one did. The
    // receipts for 600GB and for account 7 are signed with the build's key, so a valid signature
    // alone must not be enough. In the case of gold as text the id and signature are no good
    // either, yet the message must name receipt.gold.
    const std::vector<Case> cases{
        {"signed by another key", Reply(Confirmed(Receipt(), otherKey)), "signature does not verify"},
        {"a field changed after signing", Reply(forgedGoldReply), "signature does not verify"},
        {"another product, well signed", Reply(Confirmed(Receipt("600GB", 600), buildKey)), "another product"},
        {"another account, well signed", Reply(Confirmed(Receipt("40GB", 40, 7), buildKey)), "another account"},
        {"a transaction id in capitals",
         Reply(
             Confirmed(PurchaseReceipt{"00112233445566778899AABBCCDDEEFF", "40GB", 40, 42, 1798000000, ""}, buildKey)),
         "transaction id"},
        {"a signature that is not hex",
         Reply(R"({"status": "confirmed", "receipt": {"transactionId": ")" + std::string(kTransaction) +
               R"(", "productId": "40GB", "gold": 40, "accountId": "42",)"
               R"( "issuedAt": 1798000000}, "signature": "zz"})"),
         "signature is malformed"},
        {"no receipt", Reply(R"({"status": "confirmed", "signature": ""})"), "receipt is missing"},
        {"gold as text",
         Reply(R"({"status": "confirmed", "receipt": {"transactionId": "a", "productId": "40GB",)"
               R"( "gold": "40", "accountId": "42", "issuedAt": 1}, "signature": ""})"),
         "receipt.gold"},
        {"an unknown status", Reply(R"({"status": "maybe"})"), "status"},
        {"not JSON", Reply("<html>"), "the server's reply"},
        {"a refusal", Reply(R"({"error": "productId: no such product"})", 404), "no such product"},
        {"no reply",
         [] {
             // Reply sets just status and body, so this lambda, called on the spot, builds the one
             // entry that needs another kind: a connection closed with no answer.
             ScriptedReply closed;
             closed.kind = ScriptedReply::Kind::Close;
             return closed;
         }(),
         "no reply from the server"},
        {"the store's failure", Reply(R"({"error": "The store could not complete the purchase"})", 503),
         "could not complete"},
    };
    // A new server, client and store per case keep one reply from reaching the next; the shared
    // queue has been drained by the time Buy returns.
    for (const Case& c : cases) {
        ScriptedHttpServer server(LoginThen(c.reply));
        ASSERT_TRUE(server.Listening());
        const PurchaseResult result = Buy(server.BaseUrl());
        EXPECT_EQ(result.outcome, PurchaseOutcome::Failed) << c.what;
        EXPECT_NE(result.message.find(c.message), std::string::npos) << c.what << ": " << result.message;
        // A failure hands over no receipt, not even one that parsed well, so a caller can't credit
        // gold from it by mistake.
        EXPECT_TRUE(result.receipt.transactionId.empty()) << c.what;
    }
}

TEST_F(SandboxStoreTest, ACancelIsACancelAndNoServerOrNoKeyIsAFailure) {
    {
        ScriptedHttpServer server(LoginThen(Reply(R"({"status": "cancelled"})", 200)));
        EXPECT_EQ(Buy(server.BaseUrl()).outcome, PurchaseOutcome::Cancelled);
    }
    {
        // With nothing listening, the log-in fails first, so the purchase is refused for lack of a
        // log-in rather than with a connection error.
        const PurchaseResult result = Buy("http://127.0.0.1:" + std::to_string(ScriptedHttpServer::UnusedPort()) + "/");
        EXPECT_EQ(result.outcome, PurchaseOutcome::Failed);
        EXPECT_NE(result.message.find("Not logged in"), std::string::npos) << result.message;
    }
    {
        // A build without the store's key sends nothing: no receipt could be trusted.
        ScriptedHttpServer server(LoginThen(Reply(Confirmed(Receipt(), buildKey))));
        const PurchaseResult result = Buy(server.BaseUrl(), "40GB", "not a key");
        EXPECT_EQ(result.outcome, PurchaseOutcome::Failed);
        EXPECT_NE(result.message.find("store key"), std::string::npos) << result.message;
        EXPECT_EQ(server.Requests().size(), 1u);  // the log-in only
    }
}

TEST_F(SandboxStoreTest, AStoreDestroyedBeforeItsReplyRunsNoResult) {
    ScriptedHttpServer server(LoginThen(Reply(Confirmed(Receipt(), buildKey))));
    HttpBackendSettings settings;
    settings.baseUrl = server.BaseUrl();
    auto client = MakeHttpBackendClient(settings, queue);
    client->logIn("DEVICE0001", "12345", [](bool, const std::string&) {});
    // The log-in must be complete first. Otherwise the purchase below could be refused without a
    // request, and the test would no longer cover a reply that outlives its store.
    ASSERT_TRUE(DrainUntil([&] { return client->RequestsInFlight() == 0; }));
    int results = 0;
    {
        // The inner scope destroys the store straight after the request, with no drain in between,
        // while the client still has the request to finish. `results` lives outside it, so a late
        // callback would be counted.
        SandboxStore store(*client, Hex(buildKey.publicKey), queue);
        store.RequestProduct("40GB", [&](const PurchaseResult&) { ++results; });
    }
    // Waits on the client, since the store is gone. Checking at once would prove nothing, as the
    // reply might not have come yet; the further drains run whatever it may have queued.
    ASSERT_TRUE(DrainUntil([&] { return client->RequestsInFlight() == 0; }));
    for (int i = 0; i < 3; ++i) queue.Drain();
    EXPECT_EQ(results, 0);
}

// The product list needs no log-in; a reply that is not a short list of
// bounded products is no list, and a build without a key asks for none.
TEST_F(SandboxStoreTest, TheProductListIsTheServersOrEmptyWithItsReasonAndComesInADrain) {
    const std::string packs = R"({"products": [{"productId": "40GB", "gold": 40, "price": "$0.99"},)"
                              R"( {"productId": "100GB", "gold": 100, "price": "$1.99"}]})";
    std::string many = R"({"products": [)";
    // Every entry is valid by itself, so 17 of them can fail on their number alone. The comma goes
    // before each entry but the first, which keeps the text valid JSON.
    for (int i = 0; i < 17; ++i) many += std::string(i ? "," : "") + R"({"productId": "p", "gold": 1, "price": "1"})";
    many += "]}";
    struct Case {
        const char* what;
        std::string body;
        std::string key;
        std::size_t products;
        const char* message;  // a part of the failure's message
    };
    const std::vector<Case> cases{
        {"the packs", packs, Hex(buildKey.publicKey), 2, ""},
        {"no key in the build", packs, "", 0, "store key"},
        {"too many products", many, Hex(buildKey.publicKey), 0, "too many"},
        {"a price past its bound",
         R"({"products": [{"productId": "40GB", "gold": 40, "price": ")" + std::string(33, '9') + R"("}]})",
         Hex(buildKey.publicKey), 0, "price"},
        {"gold of 0", R"({"products": [{"productId": "40GB", "gold": 0, "price": "$1"}]})", Hex(buildKey.publicKey), 0,
         "gold"},
        {"an empty list", R"({"products": []})", Hex(buildKey.publicKey), 0, "no products"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No log-in is made in this test, so one body can answer whatever is asked. The handler
        // refers to `c`, which outlives the server within the loop.
        ScriptedHttpServer server([&](const ScriptedRequest&) { return Reply(c.body, 200); });
        ASSERT_TRUE(server.Listening());
        HttpBackendSettings settings;
        settings.baseUrl = server.BaseUrl();
        auto client = MakeHttpBackendClient(settings, queue);
        SandboxStore store(*client, c.key, queue);
        int results = 0;
        std::vector<StoreProduct> products;
        std::string message;
        store.RequestProducts([&](const std::vector<StoreProduct>& list, const std::string& why) {
            EXPECT_TRUE(draining);
            ++results;
            products = list;
            message = why;
        });
        EXPECT_EQ(results, 0) << "a result inside the call";
        ASSERT_TRUE(DrainUntil([&] { return results > 0; }));
        EXPECT_EQ(store.RequestsInFlight(), 0);
        // Must stop the case on a mismatch, because products[1] is read below. The failures expect
        // a count of 0, so a list with one bad product is dropped whole rather than trimmed.
        ASSERT_EQ(products.size(), c.products) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        if (c.products == 2) {
            EXPECT_EQ(products[1].productId, "100GB");
            EXPECT_EQ(products[1].gold, 100);
            EXPECT_EQ(products[1].price, "$1.99");
            ASSERT_EQ(server.Requests().size(), 1u);
            EXPECT_EQ(server.Requests()[0].target, "/api/v1/store/products");
            EXPECT_EQ(server.Requests()[0].Header("authorization"), "");
        }
        // The store refuses before anything goes out, yet the checks above still require its
        // answer to come through a drain like a server's.
        if (c.key.empty()) {
            EXPECT_TRUE(server.Requests().empty());
        }
    }
}

}  // namespace
}  // namespace sky::test
