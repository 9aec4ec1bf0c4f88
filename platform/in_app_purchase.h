// The in-app purchase service: the platform store that sells a product for
// real money and answers with a receipt.
//
// Provides: RequestProduct, which buys one product by its identifier and
// ends in exactly one result on the main loop, never inside the call:
// confirmed (with the receipt, already verified), cancelled by the player,
// or failed (with a message fit to show). The service keeps nothing: the
// caller keeps a confirmed receipt until its reward is committed.
// RequestProducts lists what the store sells with each product's price text,
// in the store's order, also in one result on the main loop; an empty list
// with a message when the store cannot be reached.
//
// Receipts: every field of a receipt is covered by a detached Ed25519
// signature of the store's server (libsodium crypto_sign) over
// ReceiptSignedBytes, checked against the store's public key, a setting of
// the build. A receipt is refused (the purchase fails) when its signature
// does not verify, when it is for another product than the one asked or
// another account than the logged-in one, or when a field is malformed.
//
// One service serves the running game (SetInstance); without one nothing
// can be bought. The desktop's form is SandboxStore, over the game server's
// sandbox store through the backend client; tests install a scripted double.
//
// Threading: main loop only; results run on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sky {

class BackendClient;
class MainThreadQueue;

struct PurchaseReceipt {
    std::string transactionId;  // 32 lowercase hex digits, unique per purchase
    std::string productId;      // "40GB", ...
    std::int64_t gold = 0;      // what the pack pays
    std::int64_t accountId = 0;
    std::int64_t issuedAtSec = 0;  // seconds since the epoch, UTC
    std::string signatureHex;      // 128 lowercase hex digits
};

// The bytes the signature covers, as docs/server-api.md gives them.
std::string ReceiptSignedBytes(const PurchaseReceipt& receipt);
// True when `publicKeyHex` can be a store's key: 64 hex digits (either case).
bool IsStorePublicKey(const std::string& publicKeyHex);
// Why the receipt is not one to credit, or "" when it is: well formed, for
// `productId` and `accountId`, and signed by the key `publicKeyHex` (64 hex
// digits).
std::string ReceiptProblem(const PurchaseReceipt& receipt, const std::string& productId, std::int64_t accountId,
                           const std::string& publicKeyHex);

// A product as the store lists it; the price is display text only.
struct StoreProduct {
    std::string productId;  // "40GB", ...
    std::int64_t gold = 0;
    std::string price;  // "$0.99"
};

enum class PurchaseOutcome { Confirmed, Cancelled, Failed };

struct PurchaseResult {
    PurchaseOutcome outcome = PurchaseOutcome::Failed;
    PurchaseReceipt receipt;  // with Confirmed
    std::string message;      // with Failed: why
};

class InAppPurchase {
public:
    using Done = std::function<void(const PurchaseResult& result)>;
    // products: empty, with `message` saying why, when the list is not known.
    using ProductsDone = std::function<void(const std::vector<StoreProduct>& products, const std::string& message)>;

    virtual ~InAppPurchase() = default;
    virtual void RequestProduct(const std::string& productId, Done done) = 0;
    virtual void RequestProducts(ProductsDone done) = 0;
    // Requests made whose result has not run yet.
    virtual int RequestsInFlight() const = 0;

    // The installed service, or null.
    static InAppPurchase* Instance();
    static void SetInstance(InAppPurchase* service);
};

// The desktop form: the game server's sandbox store, reached through the
// backend client (which must be logged in), its receipts checked against
// `publicKeyHex`. A build without a key sends no request: every purchase
// fails, since no receipt could be trusted. Results are posted to `queue`.
// Destroying it drops the results still to come (none runs after).
class SandboxStore final : public InAppPurchase {
public:
    SandboxStore(BackendClient& backend, std::string publicKeyHex, MainThreadQueue& queue);
    ~SandboxStore() override;
    SandboxStore(const SandboxStore&) = delete;
    SandboxStore& operator=(const SandboxStore&) = delete;

    void RequestProduct(const std::string& productId, Done done) override;
    void RequestProducts(ProductsDone done) override;
    int RequestsInFlight() const override { return inFlight; }

private:
    bool HasKey() const;
    void Finish(const Done& done, PurchaseResult result);

    BackendClient& backend;
    std::string publicKeyHex;
    MainThreadQueue& queue;
    int inFlight = 0;
    std::shared_ptr<bool> alive;
};

}  // namespace sky
