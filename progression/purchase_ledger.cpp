/*
 * Stores purchase receipts as one JSON text under a single prefs key, holding pending receipts in
 * full and credited ones by transaction id. A receipt enters through Keep, is listed by Pending
 * and moves to the credited list through MarkCredited. The book is read afresh from the store for
 * each call, so separate ledger objects over one store agree. Keep commits the store, while
 * MarkCredited leaves the commit to its caller.
 */
#include "progression/purchase_ledger.h"

#include <algorithm>

#include "platform/json.h"
#include "platform/prefs.h"

namespace sky {

namespace {

// The book at its largest: every entry well under 512 bytes.
constexpr JsonLimits kBookLimits{PurchaseLedger::kMaxEntries * 512, 4};

// The key names must match those in ReadReceipt; a key changed on one side alone makes stored
// receipts fail to load.
Json ReceiptJson(const PurchaseReceipt& r) {
    return Json{{"transactionId", r.transactionId}, {"productId", r.productId},  {"gold", r.gold},
                {"accountId", r.accountId},         {"issuedAt", r.issuedAtSec}, {"signature", r.signatureHex}};
}

// Stops at the first missing or mistyped field, so out may be partly filled when this returns
// false and must then be dropped.
bool ReadReceipt(const Json& value, PurchaseReceipt& out) {
    if (!value.is_object()) return false;
    auto text = [&](const char* key, std::string& field) {
        auto found = value.find(key);
        // The type is tested before get_ref, which throws on anything but a string.
        if (found == value.end() || !found->is_string() || found->get_ref<const std::string&>().size() > 256)
            return false;
        field = found->get<std::string>();
        return true;
    };
    auto whole = [&](const char* key, std::int64_t& field) {
        auto found = value.find(key);
        // A whole number is required: 40 is read, while 40.0 is refused rather than rounded.
        if (found == value.end() || !found->is_number_integer()) return false;
        field = found->get<std::int64_t>();
        return true;
    };
    return text("transactionId", out.transactionId) && text("productId", out.productId) &&
           text("signature", out.signatureHex) && whole("gold", out.gold) && whole("accountId", out.accountId) &&
           whole("issuedAt", out.issuedAtSec);
}

}  // namespace

PurchaseLedger::PurchaseLedger(PrefsStore& s, std::string key) : store(s), publicKeyHex(std::move(key)) {}

bool PurchaseLedger::Verifies(const PurchaseReceipt& receipt) const {
    // The receipt's own product and account are passed as the expected values, since the ledger
    // has no order to compare with. An empty answer means no problem was found.
    return ReceiptProblem(receipt, receipt.productId, receipt.accountId, publicKeyHex).empty();
}

PurchaseLedger::Book PurchaseLedger::Read() const {
    Book book;
    const std::string text = store.GetString(kPrefsKey, "");
    if (text.empty()) return book;
    Json json;
    std::string problem;
    // Text that does not parse counts as an empty book; Write sets such text aside before
    // replacing it.
    if (!ParseLimitedJson(text, kBookLimits, json, problem) || !json.is_object()) return book;
    if (auto pending = json.find("pending"); pending != json.end() && pending->is_array()) {
        for (const Json& entry : *pending) {
            PurchaseReceipt receipt;
            // A bad entry is skipped alone and the rest still load. Skipped entries do not count
            // towards the limit.
            if (book.pending.size() < kMaxEntries && ReadReceipt(entry, receipt)) book.pending.push_back(receipt);
        }
    }
    if (auto credited = json.find("credited"); credited != json.end() && credited->is_array()) {
        for (const Json& id : *credited)
            if (book.credited.size() < kMaxEntries && id.is_string() && id.get_ref<const std::string&>().size() <= 64)
                book.credited.push_back(id.get<std::string>());
    }
    return book;
}

void PurchaseLedger::Write(const Book& book) {
    // An unreadable book is kept aside once, never lost under a new one.
    const std::string old = store.GetString(kPrefsKey, "");
    Json parsed;
    std::string problem;
    if (!old.empty() && (!ParseLimitedJson(old, kBookLimits, parsed, problem) || !parsed.is_object()) &&
        !store.HasKey("purchases.unreadable")) {
        store.SetString("purchases.unreadable", old);
    }
    Json pending = Json::array();
    for (const PurchaseReceipt& receipt : book.pending) pending.push_back(ReceiptJson(receipt));
    store.SetString(kPrefsKey, Json{{"pending", pending}, {"credited", book.credited}}.dump());
}

bool PurchaseLedger::Keep(const PurchaseReceipt& receipt) {
    if (!Verifies(receipt)) return false;
    Book book = Read();
    const std::string& id = receipt.transactionId;
    // An id may be in neither list: a credited one has been paid, and a pending one is already
    // waiting for payment.
    if (std::find(book.credited.begin(), book.credited.end(), id) != book.credited.end()) return false;
    for (const PurchaseReceipt& kept : book.pending)
        if (kept.transactionId == id) return false;
    // A full list refuses the new receipt rather than dropping an older one, which is still owed
    // its gold.
    if (book.pending.size() >= kMaxEntries) return false;
    book.pending.push_back(receipt);
    Write(book);
    // On a failed commit this returns false although the receipt is already in the store's memory,
    // so Pending can still list it.
    return store.Commit();
}

std::vector<PurchaseReceipt> PurchaseLedger::Pending() const {
    const Book book = Read();
    std::vector<PurchaseReceipt> pending;
    for (const PurchaseReceipt& receipt : book.pending) {
        // An id found in both lists counts as credited, so it is not offered for payment again.
        const bool credited =
            std::find(book.credited.begin(), book.credited.end(), receipt.transactionId) != book.credited.end();
        if (!credited && Verifies(receipt)) pending.push_back(receipt);
    }
    return pending;
}

bool PurchaseLedger::MarkCredited(const std::string& transactionId) {
    Book book = Read();
    auto found = std::find_if(book.pending.begin(), book.pending.end(),
                              [&](const PurchaseReceipt& r) { return r.transactionId == transactionId; });
    // The stored copy is verified again, because the text in prefs may have changed since Keep
    // accepted it.
    if (found == book.pending.end() || !Verifies(*found)) return false;
    if (IsCredited(transactionId)) return false;
    book.pending.erase(found);
    // New ids go to the end, so the front one is the oldest and makes room when the list is full.
    if (book.credited.size() >= kMaxEntries) book.credited.erase(book.credited.begin());
    book.credited.push_back(transactionId);
    Write(book);
    return true;
}

bool PurchaseLedger::IsCredited(const std::string& transactionId) const {
    const Book book = Read();
    return std::find(book.credited.begin(), book.credited.end(), transactionId) != book.credited.end();
}

}  // namespace sky
