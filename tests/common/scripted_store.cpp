/*
 * Plays the purchase service by fixing each answer at the moment of the call and posting its
 * delivery to the current world's main-thread queue. Receipts are signed with a key pair made in
 * the constructor, and `inFlight` counts the posted answers that have not run yet. Each posted
 * answer holds a weak reference to `alive`, so one that outlives the store does nothing.
 */
#include "tests/common/scripted_store.h"

#include <sodium.h>

#include <cstdio>
#include <utility>

#include "platform/main_thread_queue.h"
#include "platform/world.h"

namespace sky::test {

std::string LowerHexOf(const std::string& bytes) {
    // sodium_bin2hex also writes a terminating zero, so 2 bytes need 5 characters, and the last is
    // dropped afterwards.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    hex.pop_back();
    return hex;
}

PurchaseReceipt SignedWith(PurchaseReceipt receipt, const std::string& secretKey) {
    // Taken before the signature is replaced. `secretKey` must hold crypto_sign_SECRETKEYBYTES
    // bytes, as its length is not checked.
    const std::string message = ReceiptSignedBytes(receipt);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.data()));
    receipt.signatureHex = LowerHexOf(signature);
    return receipt;
}

namespace {

// Independent of `products`: a list given to ScriptProducts does not change the gold in a receipt.
std::int64_t PackGold(const std::string& productId) {
    if (productId == "40GB") return 40;
    if (productId == "100GB") return 100;
    if (productId == "600GB") return 600;
    return 0;
}

}  // namespace

ScriptedStore::ScriptedStore()
    : publicKey(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey(crypto_sign_SECRETKEYBYTES, '\0') {
    if (sodium_init() >= 0) {
        // The fixed seed gives every store the same key pair, so a receipt signed by one also
        // verifies against another's public key.
        const std::string seed(crypto_sign_SEEDBYTES, '\x5a');
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<unsigned char*>(secretKey.data()),
                                 reinterpret_cast<const unsigned char*>(seed.data()));
    }
    InAppPurchase::SetInstance(this);
}

ScriptedStore::~ScriptedStore() {
    *alive = false;
    // A store created later may have taken the place, and must then stay installed.
    if (InAppPurchase::Instance() == this) InAppPurchase::SetInstance(nullptr);
}

void ScriptedStore::Script(Answer a, std::string text) {
    answer = a;
    failText = std::move(text);
}

void ScriptedStore::ScriptProducts(std::vector<StoreProduct> list) { products = std::move(list); }

void ScriptedStore::RequestProducts(ProductsDone done) {
    World* world = World::Current();
    // Without a running world `done` is never called and nothing counts as in flight.
    if (!world) return;
    ++inFlight;
    std::weak_ptr<bool> living = alive;
    world->mainThread().Post([this, living, done = std::move(done), list = products] {
        auto flag = living.lock();
        if (!flag || !*flag) return;
        // Lowered before the callback, which therefore sees its own request as finished.
        --inFlight;
        if (done) done(list, list.empty() ? "Scripted failure" : "");
    });
}

std::string ScriptedStore::PublicKeyHex() const { return LowerHexOf(publicKey); }

PurchaseReceipt ScriptedStore::SignedReceipt(const std::string& productId, std::int64_t accountId) {
    // Room for 32 hex digits and the terminator; the first id is 31 zeros and a 1.
    char id[33];
    std::snprintf(id, sizeof id, "%032x", nextTransaction++);
    return SignedWith({id, productId, PackGold(productId), accountId, 1798000000, ""}, secretKey);
}

void ScriptedStore::RequestProduct(const std::string& productId, Done done) {
    // Recorded before the script is consulted, so a request that is never answered still shows in
    // Requests().
    requests.push_back(productId);
    if (answer == Answer::Never) return;
    World* world = World::Current();
    if (!world) return;
    PurchaseResult result;
    switch (answer) {
        case Answer::Confirm:
            result.outcome = PurchaseOutcome::Confirmed;
            result.receipt = fixedReceipt ? *fixedReceipt : SignedReceipt(productId);
            break;
        case Answer::Cancel: result.outcome = PurchaseOutcome::Cancelled; break;
        case Answer::Fail:
        case Answer::Never: result.message = failText; break;
    }
    ++inFlight;
    std::weak_ptr<bool> living = alive;
    world->mainThread().Post([this, living, done = std::move(done), result = std::move(result)] {
        auto flag = living.lock();
        if (!flag || !*flag) return;
        --inFlight;
        if (done) done(result);
    });
}

}  // namespace sky::test
