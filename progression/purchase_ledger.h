// The book of gold-pack purchases that makes a purchase pay exactly once.
//
// A confirmed purchase's receipt is kept in the prefs store (key
// "purchases") and committed before any gold moves; its gold is credited
// later, and the credit and the end of the receipt's pending state go to disk
// in one commit, the one that stores the gold. So a game killed between the
// store's confirmation and the credit finds the receipt pending at its next
// launch and credits it then, and a game killed after that commit finds it
// credited and pays nothing more.
//
// States of one transaction id, and what moves it:
//
//   | state    | event                                   | next     | by           |
//   |----------|-----------------------------------------|----------|--------------|
//   | unknown  | a verified receipt arrives              | pending  | Keep         |
//   | pending  | its gold is added and about to commit   | credited | MarkCredited |
//   | credited | the same receipt again (a replay)       | credited | Keep refuses |
//
// A receipt is kept only when its signature verifies with the build's key;
// pending receipts read back from the store are checked again, so one written
// into the file by hand credits nothing. The stored text is read within
// bounds (size, nesting, a count of entries); an entry that is malformed is
// dropped, an unreadable book counts as empty and is kept aside under
// "purchases.unreadable" rather than overwritten.
//
// Threading: main loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/in_app_purchase.h"

namespace sky {

class PrefsStore;

class PurchaseLedger {
public:
    static constexpr const char* kPrefsKey = "purchases";
    // Credited ids kept; a player buys far fewer packs than this.
    static constexpr std::size_t kMaxEntries = 10000;

    PurchaseLedger(PrefsStore& store, std::string publicKeyHex);

    // Keeps a confirmed purchase's receipt as pending and commits it. False,
    // keeping nothing, when the receipt does not verify, was credited
    // already or is pending already, or the commit failed.
    bool Keep(const PurchaseReceipt& receipt);
    // The receipts whose gold is still to be credited, in the order kept;
    // each verified again.
    std::vector<PurchaseReceipt> Pending() const;
    // Records `transactionId` as credited and no longer pending, in the
    // store's memory only: the caller commits it with the gold it added
    // (the save of the game record). False when it is not pending. Past
    // kMaxEntries credited ids the oldest is forgotten.
    bool MarkCredited(const std::string& transactionId);
    bool IsCredited(const std::string& transactionId) const;

private:
    struct Book {
        std::vector<PurchaseReceipt> pending;
        std::vector<std::string> credited;
    };
    Book Read() const;
    void Write(const Book& book);
    bool Verifies(const PurchaseReceipt& receipt) const;

    PrefsStore& store;
    std::string publicKeyHex;
};

}  // namespace sky
