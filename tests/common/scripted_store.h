// An in-app purchase service for tests, whose every request records the
// product asked and answers as the test scripts it: confirmed with a receipt
// signed by the double's own key (so the game's checks pass with
// PublicKeyHex()), cancelled, failed with a text, or never. Answers go
// through the running world's main-thread queue like the real service's, so
// a result runs at the start of the next frame, never inside the call.
//
// Installs itself as InAppPurchase::Instance() while it lives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/in_app_purchase.h"

namespace sky::test {

// Bytes in lowercase hex, as keys and signatures travel.
std::string LowerHexOf(const std::string& bytes);
// Signs `receipt` with the Ed25519 `secretKey` (raw bytes), as the store's
// server does, and returns it with its signature.
PurchaseReceipt SignedWith(PurchaseReceipt receipt, const std::string& secretKey);

class ScriptedStore : public InAppPurchase {
public:
    enum class Answer { Confirm, Cancel, Fail, Never };

    ScriptedStore();
    ~ScriptedStore() override;
    ScriptedStore(const ScriptedStore&) = delete;
    ScriptedStore& operator=(const ScriptedStore&) = delete;

    // How requests answer from now on (Confirm until told).
    void Script(Answer answer, std::string failText = "Scripted failure");
    // The next confirmed requests answer with this very receipt instead of a
    // fresh one (a replay, or one whose signature is broken), until cleared.
    void ScriptReceipt(std::optional<PurchaseReceipt> receipt) { fixedReceipt = std::move(receipt); }
    // What RequestProducts answers from now on: the three packs at "$0.99",
    // "$1.99" and "$9.99" until told; an empty list fails with "Scripted
    // failure".
    void ScriptProducts(std::vector<StoreProduct> list);
    // The key the double signs with, as a build would carry it.
    std::string PublicKeyHex() const;
    // A receipt for `productId` signed with the double's key (the packs' gold;
    // 0 for an unknown product), with a fresh transaction id.
    PurchaseReceipt SignedReceipt(const std::string& productId, std::int64_t accountId = 1);
    const std::vector<std::string>& Requests() const { return requests; }

    void RequestProduct(const std::string& productId, Done done) override;
    void RequestProducts(ProductsDone done) override;
    int RequestsInFlight() const override { return inFlight; }

private:
    Answer answer = Answer::Confirm;
    std::string failText;
    std::string publicKey;
    std::string secretKey;
    std::vector<std::string> requests;
    std::optional<PurchaseReceipt> fixedReceipt;
    std::vector<StoreProduct> products{{"40GB", 40, "$0.99"}, {"100GB", 100, "$1.99"}, {"600GB", 600, "$9.99"}};
    int nextTransaction = 1;
    int inFlight = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace sky::test
