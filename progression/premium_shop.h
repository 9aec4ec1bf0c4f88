// PremiumShop: the premium window, three packs of gold for real money through
// the installed in-app purchase service.
//
// The window itself changes no state: showing or hiding it, and pressing a
// pack's buy control (Buy40GB, Buy100GB, Buy600GB), touch neither the gold
// nor any saved record. A buy control only opens the confirmation dialog
// (product, gold, price). Its Confirm asks the service for the product; its
// Cancel is a cancelled purchase. Then, by the service's one result:
//
//   | result                   | what the player sees                 | what changes                 |
//   |--------------------------|--------------------------------------|------------------------------|
//   | cancelled (dialog/store) | message "Purchase cancelled"         | nothing                      |
//   | failed                   | message with the reason, localized   | nothing                      |
//   | confirmed                | gold counts up, the card flashes,    | receipt kept (PurchaseLedger)|
//   |                          | message "Gold added"                 | then gold + credit, one save |
//   | confirmed, known receipt | message: receipt not accepted        | nothing (a replay)           |
//
// The cards show each pack's gold and the price text of the store's product
// list, asked for when the window opens until it has arrived. Before it
// arrives a card shows "—", and "unavailable" when the list cannot be had
// (no service, a build without a store key, the server unreachable); buying
// is then switched off. One purchase at a time: the buy controls are off
// while one is in flight.
//
// At launch the boot calls CreditPending once the game record is loaded: a
// receipt kept but not credited (the game was killed between the store's
// confirmation and the credit) is credited then, exactly once.
//
// The gold credit is GPS.AddGold; the store's key is `storePublicKey` (the
// build's value; the program sets it before the scene wakes). Published as
// `init` when it wakes.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "meta/localization_labels.h"
#include "platform/in_app_purchase.h"
#include "platform/scene.h"

namespace sky {

class Animation;
class Button;
class Label;
class Window_Controller;

class PremiumShop : public Component, public LocalizedTexts {
public:
    static PremiumShop* init;

    static constexpr const char* GOLD40 = "40GB";
    static constexpr const char* GOLD100 = "100GB";
    static constexpr const char* GOLD600 = "600GB";

    struct Pack {
        const char* productId;
        int gold;
    };
    // The packs in the window's order, card i selling kPacks[i].
    static constexpr std::array<Pack, 3> kPacks{{{GOLD40, 40}, {GOLD100, 100}, {GOLD600, 600}}};

    struct Card {
        Label* goldTxt = nullptr;
        Label* priceTxt = nullptr;
        Button* buyBtn = nullptr;
        Animation* anim = nullptr;  // "GUI_Item_SuccesfulBuy"
    };
    std::array<Card, 3> cards{};
    Label* statusTxt = nullptr;               // why nothing can be bought, or empty
    Window_Controller* confirmWin = nullptr;  // Confirm / Cancel
    Window_Controller* messageWin = nullptr;  // the outcome, one OK control
    std::string storePublicKey;               // 64 hex digits; empty: nothing can be bought

    void Activate(bool value);
    void Buy40GB();
    void Buy100GB();
    void Buy600GB();
    // Credits the receipts kept but not yet credited; how many were.
    int CreditPending();
    // A pack can be bought now: the price is known and nothing is in flight.
    bool CanBuy(int pack) const;

    void RefreshTexts() override;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override {}
    void OnDisable() override {}
    void OnDestroy() override;

private:
    enum class Catalog { NotAsked, Loading, Ready, Unavailable };

    void Buy(int pack);
    void Purchase(int pack);
    void Finish(int pack, const PurchaseResult& result);
    bool Credit(const PurchaseReceipt& receipt);
    void RequestCatalog();
    void ShowCards();
    void ShowMessage(const std::string& titleKey, const std::string& textKey);
    const StoreProduct* ProductOf(int pack) const;
    bool HasStore() const;

    Catalog catalog = Catalog::NotAsked;
    std::string unavailableKey;  // the status text's key while Unavailable
    std::vector<StoreProduct> products;
    bool purchasing = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace sky
