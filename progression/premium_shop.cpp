#include "progression/premium_shop.h"

#include <limits>

#include "meta/localization.h"
#include "online/gps.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "progression/purchase_ledger.h"
#include "progression/window_controller.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

std::string Text(const std::string& key) { return Localization::getLocalizedString(key); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The localized reason of a failed purchase. The services' messages are
// their own texts in English (platform/in_app_purchase.h, the HTTP backend
// client); the player is shown one of a few reasons in their language.
std::string ReasonKey(const std::string& message) {
    if (message == "Not logged in") return "premium_reason_login";
    if (StartsWith(message, "this build carries no")) return "premium_reason_unavailable";
    if (StartsWith(message, "no reply from the server") || StartsWith(message, "the client is not running") ||
        StartsWith(message, "the server address"))
        return "premium_reason_offline";
    if (StartsWith(message, "the receipt")) return "premium_reason_receipt";
    return "premium_reason_store";
}

}  // namespace

PremiumShop* PremiumShop::init = nullptr;

void PremiumShop::Awake() {
    init = this;
    SKY_EXPOSE(PremiumShop, Activate);
    SKY_EXPOSE(PremiumShop, Buy40GB);
    SKY_EXPOSE(PremiumShop, Buy100GB);
    SKY_EXPOSE(PremiumShop, Buy600GB);
    SKY_EXPOSE(PremiumShop, CreditPending);
    SKY_EXPOSE(PremiumShop, CanBuy);
}

void PremiumShop::Start() {
    // Present in the scene at load: centre the window and hide it until the
    // menu's premium control opens it.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    if (confirmWin) confirmWin->HideWindow();
    if (messageWin) messageWin->HideWindow();
    node().SetActive(false);
}

void PremiumShop::OnDestroy() {
    *alive = false;
    if (init == this) init = nullptr;
}

void PremiumShop::Activate(bool value) {
    node().SetActive(value);
    if (!value) return;
    if (catalog == Catalog::NotAsked || catalog == Catalog::Unavailable) RequestCatalog();
    ShowCards();
}

void PremiumShop::Buy40GB() { Buy(0); }
void PremiumShop::Buy100GB() { Buy(1); }
void PremiumShop::Buy600GB() { Buy(2); }

bool PremiumShop::HasStore() const { return InAppPurchase::Instance() && IsStorePublicKey(storePublicKey); }

const StoreProduct* PremiumShop::ProductOf(int pack) const {
    if (pack < 0 || pack >= static_cast<int>(kPacks.size())) return nullptr;
    for (const StoreProduct& product : products)
        if (product.productId == kPacks[static_cast<size_t>(pack)].productId) return &product;
    return nullptr;
}

bool PremiumShop::CanBuy(int pack) const {
    return catalog == Catalog::Ready && !purchasing && HasStore() && ProductOf(pack);
}

void PremiumShop::RequestCatalog() {
    if (!HasStore()) {
        // No service: the game plays offline; a service but no key: this
        // build cannot trust any receipt.
        catalog = Catalog::Unavailable;
        unavailableKey = InAppPurchase::Instance() ? "premium_reason_unavailable" : "premium_reason_offline";
        return;
    }
    catalog = Catalog::Loading;
    std::weak_ptr<bool> living = alive;
    InAppPurchase::Instance()->RequestProducts(
        [this, living](const std::vector<StoreProduct>& list, const std::string& message) {
            auto flag = living.lock();
            if (!flag || !*flag) return;
            products = list;
            catalog = list.empty() ? Catalog::Unavailable : Catalog::Ready;
            unavailableKey = list.empty() ? ReasonKey(message) : "";
            if (list.empty()) Debug::Logf("PremiumShop: no product list: {}", message);
            ShowCards();
        });
}

void PremiumShop::ShowCards() {
    for (size_t i = 0; i < cards.size(); ++i) {
        const Card& card = cards[i];
        const StoreProduct* product = ProductOf(static_cast<int>(i));
        if (card.goldTxt) card.goldTxt->SetText(std::to_string(kPacks[i].gold));
        if (card.priceTxt) {
            if (catalog == Catalog::Ready && product) card.priceTxt->SetText(product->price);
            else if (catalog == Catalog::Loading) card.priceTxt->SetText(Text("premium_price_wait"));
            else card.priceTxt->SetText(Text("premium_unavailable"));
        }
        if (card.buyBtn) card.buyBtn->interactable = CanBuy(static_cast<int>(i));
    }
    if (!statusTxt) return;
    if (catalog == Catalog::Unavailable) statusTxt->SetText(Text(unavailableKey));
    else if (catalog == Catalog::Loading) statusTxt->SetText(Text("premium_loading"));
    else statusTxt->SetText("");
}

void PremiumShop::RefreshTexts() {
    if (catalog != Catalog::NotAsked) ShowCards();
}

void PremiumShop::Buy(int pack) {
    if (!CanBuy(pack) || !confirmWin) return;
    const Pack& offer = kPacks[static_cast<size_t>(pack)];
    const std::string body = std::string(offer.productId) + "\n" + std::to_string(offer.gold) + " " +
                             Text("premium_gold") + "\n" + ProductOf(pack)->price;
    confirmWin->LoadInfo(Text("premium_confirm_title"), body, {Text("premium_confirm"), Text("premium_cancel")},
                         {[this, pack] { Purchase(pack); },
                          [this] { ShowMessage("premium_cancelled_title", "premium_cancelled_text"); }});
    confirmWin->node().SetActive(true);
}

void PremiumShop::Purchase(int pack) {
    if (!CanBuy(pack)) return;
    purchasing = true;
    ShowCards();
    std::weak_ptr<bool> living = alive;
    InAppPurchase::Instance()->RequestProduct(kPacks[static_cast<size_t>(pack)].productId,
                                              [this, living, pack](const PurchaseResult& result) {
                                                  auto flag = living.lock();
                                                  if (!flag || !*flag) return;
                                                  Finish(pack, result);
                                              });
}

void PremiumShop::Finish(int pack, const PurchaseResult& result) {
    purchasing = false;
    ShowCards();
    switch (result.outcome) {
        case PurchaseOutcome::Cancelled: return ShowMessage("premium_cancelled_title", "premium_cancelled_text");
        case PurchaseOutcome::Failed:
            Debug::Logf("PremiumShop: purchase failed: {}", result.message);
            return ShowMessage("premium_failed_title", ReasonKey(result.message));
        case PurchaseOutcome::Confirmed: break;
    }
    PrefsStore* store = PlayerPrefs::Store();
    if (!store) return ShowMessage("premium_failed_title", "premium_reason_store");
    PurchaseLedger ledger(*store, storePublicKey);
    // The receipt goes to disk before any gold moves. A refused Keep is a
    // receipt credited or kept already (a replay), or one that does not
    // verify; but when only its commit failed, the receipt is pending in
    // the store's memory and is credited now: the save of the gold retries
    // that commit with both in it.
    const std::string& id = result.receipt.transactionId;
    bool pending = ledger.Keep(result.receipt);
    if (!pending) {
        for (const PurchaseReceipt& kept : ledger.Pending()) pending = pending || kept.transactionId == id;
    }
    if (!pending || !Credit(result.receipt)) return ShowMessage("premium_failed_title", "premium_reason_receipt");
    if (Animation* anim = cards[static_cast<size_t>(pack)].anim) anim->Play("GUI_Item_SuccesfulBuy");
    ShowMessage("premium_bought_title", "premium_bought_text");
}

// The credit and the end of the receipt's pending state are one commit:
// MarkCredited changes the prefs store in memory only, and AddGold's save of
// the game record (SaveGameData) is the next commit of that store, which
// writes every key at once by replacing the file (platform/prefs.h). A game
// killed before that commit finds neither the gold nor the credit on disk
// and the receipt still pending, so the next launch credits it; one killed
// after finds both, and the receipt credited pays nothing more. Nothing
// else commits between the two calls: both run here, on the main loop.
// So MarkCredited is called only once AddGold is sure to save.
bool PremiumShop::Credit(const PurchaseReceipt& receipt) {
    GPS* gps = GPS::init;
    const FlyGUI* gui = FlyGUI::init;
    PrefsStore* store = PlayerPrefs::Store();
    if (!gps || !gui || !gui->myData || !store) return false;
    if (receipt.gold < 1 || receipt.gold > std::numeric_limits<int>::max()) return false;
    PurchaseLedger ledger(*store, storePublicKey);
    if (!ledger.MarkCredited(receipt.transactionId)) return false;
    gps->AddGold(static_cast<int>(receipt.gold));
    Debug::Logf("PremiumShop: credited {} gold of {}", receipt.gold, receipt.productId);
    return true;
}

int PremiumShop::CreditPending() {
    PrefsStore* store = PlayerPrefs::Store();
    // Without the build's key no receipt can be checked: they stay pending,
    // for a launch that has it.
    if (!store || !IsStorePublicKey(storePublicKey)) return 0;
    int credited = 0;
    for (const PurchaseReceipt& receipt : PurchaseLedger(*store, storePublicKey).Pending())
        if (Credit(receipt)) ++credited;
    return credited;
}

void PremiumShop::ShowMessage(const std::string& titleKey, const std::string& textKey) {
    if (!messageWin) return;
    messageWin->LoadInfo(Text(titleKey), Text(textKey), {Text("premium_ok")}, {{}});
    messageWin->node().SetActive(true);
}

}  // namespace sky
