#include "progression/shop_window_controller.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/log.h"
#include "platform/operations.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

// The item state of a special part, or "owned" when the record cannot say,
// so that nothing is offered that a purchase could not store.
bool Owned(const Game_Data& data, int itemId) {
    if (itemId < 0 || itemId >= static_cast<int>(data.myItems.size())) return true;
    return data.myItems[static_cast<size_t>(itemId)] > kItemNotOwned;
}

Game_Data* LiveData() {
    FlyGUI* gui = FlyGUI::init;
    return gui && gui->myData ? gui->myData.get() : nullptr;
}

}  // namespace

int Shop_WindowController::BoxPrice(int _n) {
    switch (_n) {
        case 0: return 2;
        case 1: return 5;
        default: return 20;
    }
}

int Shop_WindowController::ExchangeMoney(int count) {
    const std::int64_t rate = count == 1 ? 1000 : count == 10 ? 1100 : 1250;
    const std::int64_t money = static_cast<std::int64_t>(count) * rate;
    return static_cast<int>(
        std::clamp<std::int64_t>(money, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void Shop_WindowController::Awake() {
    SKY_EXPOSE(Shop_WindowController, Activate);
    SKY_EXPOSE(Shop_WindowController, BuyParts);
    SKY_EXPOSE(Shop_WindowController, BuyChest);
    SKY_EXPOSE(Shop_WindowController, ChangeGold);
    SKY_EXPOSE(Shop_WindowController, MoveScroll);
    SKY_EXPOSE(Shop_WindowController, UpdateParts);
}

void Shop_WindowController::Start() {
    // Present in the scene at load: centre the window and hide it until the
    // menu's shop control opens it.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void Shop_WindowController::Activate(bool value) {
    node().SetActive(value);
    if (!value) return;
    UpdateParts();
    ShowUnowned(partsObj);
    if (!partsWin) return;
    partsWin->SetActive(false);
    const bool anyOffer =
        std::any_of(partsObj.begin(), partsObj.end(), [](const Node* offer) { return offer && offer->activeSelf(); });
    if (anyOffer) partsWin->SetActive(true);
}

void Shop_WindowController::UpdateParts() { ShowUnowned(myParts); }

void Shop_WindowController::ShowUnowned(const std::array<Node*, 3>& offers) {
    const Game_Data* data = LiveData();
    if (!data) return;
    for (size_t i = 0; i < offers.size(); ++i)
        if (offers[i]) offers[i]->SetActive(!Owned(*data, kParts[i].itemId));
}

void Shop_WindowController::BuyParts(int id) {
    // The index comes from a control or the driver: only the three parts.
    if (id < 0 || id >= static_cast<int>(kParts.size())) return;
    FlyGUI* gui = FlyGUI::init;
    Game_Data* data = LiveData();
    if (!gui || !data) return;
    const Part& part = kParts[static_cast<size_t>(id)];
    // An owned part is not sold twice: that would take the money and could
    // turn an equipped part back into an inventory one.
    if (data->money >= part.price && !Owned(*data, part.itemId)) {
        data->money -= part.price;
        data->myItems[static_cast<size_t>(part.itemId)] = kItemOwned;
    }
    gui->SaveGameData();
    gui->UpdateMoney();
    UpdateParts();
}

void Shop_WindowController::BuyChest(int _n) {
    FlyGUI* gui = FlyGUI::init;
    Game_Data* data = LiveData();
    // Only the box kinds the record counts.
    if (!gui || !data || _n < 0 || _n >= static_cast<int>(data->myBoxes.size())) return;
    const int price = BoxPrice(_n);
    if (data->gold < price) return;
    data->gold -= price;
    int& boxes = data->myBoxes[static_cast<size_t>(_n)];
    boxes = boxes < std::numeric_limits<int>::max() ? boxes + 1 : boxes;
    gui->SaveGameData();
    Debug::Logf("Buy - {} for: {}", _n, price);
    gui->UpdateGold();
}

void Shop_WindowController::ChangeGold(int count) {
    FlyGUI* gui = FlyGUI::init;
    Game_Data* data = LiveData();
    // A count of zero or less would turn the exchange around (money out of
    // nothing, or gold for nothing).
    if (!gui || !data || count <= 0 || data->gold < count) return;
    data->gold -= count;
    const std::int64_t money = static_cast<std::int64_t>(data->money) + ExchangeMoney(count);
    data->money = static_cast<int>(std::min<std::int64_t>(money, std::numeric_limits<int>::max()));
    gui->SaveGameData();
    gui->UpdateGold();
    gui->UpdateMoney();
}

void Shop_WindowController::MoveScroll(float value) {
    if (!mySR) return;
    // Normalized positions run from 0 (left) to 1 (right); anything else
    // (or NaN from outside) is held to that range.
    const float x = value == value ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    mySR->ScrollTo({x, mySR->NormalizedPosition().y}, kScrollSec);
}

}  // namespace sky
