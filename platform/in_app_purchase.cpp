/*
 * Decides whether a purchase receipt may be credited and carries the desktop store's requests to
 * the backend client. A receipt must pass format and range checks and match the requested product
 * and account before its Ed25519 signature is checked over text rebuilt from its own fields.
 * SandboxStore counts a request when it is made and uncounts it in the queued callback that
 * delivers the result. Callbacks hold only a weak reference to the `alive` flag, so one that runs
 * after the store is destroyed returns before touching a member.
 */
#include "platform/in_app_purchase.h"

#include <sodium.h>

#include <utility>

#include "platform/backend_client.h"
#include "platform/main_thread_queue.h"

namespace sky {

namespace {

InAppPurchase* installed = nullptr;

constexpr std::size_t kTransactionIdDigits = 32;
constexpr std::size_t kProductIdMaxBytes = 32;
// No pack pays more; a receipt beyond it is no receipt of ours.
constexpr std::int64_t kMaxGold = 1000000;

// `digits` counts characters, two for each byte, so a 32-byte key needs 64. Uppercase fails, which
// is why keys go through LowerCase first.
bool IsLowerHex(const std::string& text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The raw bytes of `hex` (checked lowercase hex of the right length first).
std::string Bytes(const std::string& hex) {
    std::string bytes(hex.size() / 2, '\0');
    std::size_t length = 0;
    // The conversion result is not looked at, so callers must run IsLowerHex first: the verify
    // call takes no length for the key or signature and reads their full fixed sizes.
    sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(), hex.size(), nullptr,
                   &length, nullptr);
    bytes.resize(length);
    return bytes;
}

std::string LowerCase(std::string text) {
    // Only A to F change; a stray "G" stays as it is and is then refused by IsLowerHex.
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool IsStorePublicKey(const std::string& publicKeyHex) {
    return IsLowerHex(LowerCase(publicKeyHex), crypto_sign_PUBLICKEYBYTES * 2);
}

std::string ReceiptSignedBytes(const PurchaseReceipt& receipt) {
    // The signature depends on these exact bytes, so a changed label, order or line break makes
    // receipts signed over this layout fail. A gold of 500 adds the line "gold=500".
    return "skyturret-receipt-v1\ntransactionId=" + receipt.transactionId + "\nproductId=" + receipt.productId +
           "\ngold=" + std::to_string(receipt.gold) + "\naccountId=" + std::to_string(receipt.accountId) +
           "\nissuedAt=" + std::to_string(receipt.issuedAtSec) + "\n";
}

std::string ReceiptProblem(const PurchaseReceipt& receipt, const std::string& productId, std::int64_t accountId,
                           const std::string& publicKeyHex) {
    const std::string key = LowerCase(publicKeyHex);
    if (!IsLowerHex(key, crypto_sign_PUBLICKEYBYTES * 2)) return "this build carries no valid store key";
    if (!IsLowerHex(receipt.transactionId, kTransactionIdDigits)) return "the receipt's transaction id is malformed";
    // The product id goes into the signed bytes one line each: a line break
    // in it could make two receipts' bytes the same.
    if (receipt.productId.empty() || receipt.productId.size() > kProductIdMaxBytes) {
        return "the receipt's product id is malformed";
    }
    for (char c : receipt.productId)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return "the receipt's product id is malformed";
    if (receipt.productId != productId) return "the receipt is for another product";
    if (receipt.gold < 1 || receipt.gold > kMaxGold) return "the receipt's gold is out of range";
    // The test for zero or less matters even when both ids agree: a receipt for account 0 is
    // refused though the caller also passes 0.
    if (receipt.accountId <= 0 || receipt.accountId != accountId) return "the receipt is for another account";
    if (receipt.issuedAtSec <= 0) return "the receipt's time is malformed";
    if (!IsLowerHex(receipt.signatureHex, crypto_sign_BYTES * 2)) return "the receipt's signature is malformed";
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and calling it for each receipt is fine.
    if (sodium_init() < 0) return "the receipt cannot be checked";
    const std::string message = ReceiptSignedBytes(receipt);
    const std::string signature = Bytes(receipt.signatureHex);
    const std::string publicKey = Bytes(key);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                    reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                    reinterpret_cast<const unsigned char*>(publicKey.data())) != 0) {
        return "the receipt's signature does not verify";
    }
    return "";
}

InAppPurchase* InAppPurchase::Instance() { return installed; }
void InAppPurchase::SetInstance(InAppPurchase* service) { installed = service; }

SandboxStore::SandboxStore(BackendClient& b, std::string key, MainThreadQueue& q)
    : backend(b), publicKeyHex(std::move(key)), queue(q), alive(std::make_shared<bool>(true)) {}

// The value is cleared too, since a callback's locked copy can keep the flag itself allocated
// after the store is gone.
SandboxStore::~SandboxStore() { *alive = false; }

void SandboxStore::RequestProduct(const std::string& productId, Done done) {
    // Counted before the checks because a refusal also ends in Finish, which takes the count down
    // again.
    ++inFlight;
    PurchaseResult refused;
    if (!HasKey()) {
        refused.message = "this build carries no valid store key";
    } else if (!backend.currentAccount() || backend.currentAccount()->accountId <= 0) {
        refused.message = "Not logged in";
    }
    if (!refused.message.empty()) return Finish(done, std::move(refused));

    // Read now, so the receipt is checked against the account that asked, even if the login
    // changes before the answer.
    const std::int64_t accountId = backend.currentAccount()->accountId;
    std::weak_ptr<bool> living = alive;
    backend.purchaseProduct(productId, [this, living, productId, accountId, done](const PurchaseResult& answer) {
        auto flag = living.lock();
        if (!flag || !*flag) return;
        PurchaseResult result = answer;
        if (result.outcome == PurchaseOutcome::Confirmed) {
            const std::string problem = ReceiptProblem(result.receipt, productId, accountId, publicKeyHex);
            if (!problem.empty()) {
                // A fresh result has the outcome Failed and an empty receipt, so the caller never
                // sees the one refused.
                result = PurchaseResult{};
                result.message = problem;
            }
        } else if (result.outcome == PurchaseOutcome::Cancelled) {
            result.receipt = PurchaseReceipt{};
        } else if (result.message.empty()) {
            result.message = "the purchase failed";
        }
        Finish(done, std::move(result));
    });
}

void SandboxStore::RequestProducts(ProductsDone done) {
    ++inFlight;
    std::weak_ptr<bool> living = alive;
    auto finish = [this, living, done](std::vector<StoreProduct> products, std::string message) {
        // The flag is tested again inside the drain, because the store can be destroyed between
        // the post and the run.
        queue.Post([this, living, done, products = std::move(products), message = std::move(message)] {
            auto flag = living.lock();
            if (!flag || !*flag) return;
            --inFlight;
            if (done) done(products, message);
        });
    };
    // Prices of a store whose receipts could not be trusted would offer what
    // cannot be bought.
    if (!HasKey()) return finish({}, "this build carries no valid store key");
    backend.fetchStoreProducts([living, finish](const std::vector<StoreProduct>& products, const std::string& error) {
        auto flag = living.lock();
        if (!flag || !*flag) return;
        // An empty list always carries a message: the backend's error if there is one, otherwise
        // this text.
        finish(products, products.empty() && error.empty() ? "the store lists no products" : error);
    });
}

bool SandboxStore::HasKey() const { return IsStorePublicKey(publicKeyHex); }

// Every result goes through the queue, so it runs in a drain, never inside
// RequestProduct, whatever the backend does.
void SandboxStore::Finish(const Done& done, PurchaseResult result) {
    std::weak_ptr<bool> living = alive;
    queue.Post([this, living, done, result = std::move(result)] {
        auto flag = living.lock();
        if (!flag || !*flag) return;
        // Lowered before `done` runs, so RequestsInFlight called from there no longer includes
        // this request.
        --inFlight;
        if (done) done(result);
    });
}

}  // namespace sky
