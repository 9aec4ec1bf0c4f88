// The parts shop: the parts panel with its three offers, the scrolling list
// with the second set of part offers, the box offers and the gold exchange,
// the list's scroll controls and the close control. Every control only runs
// an operation and names it in the layout. Each part offer is an item card:
// the builder gives it the item of its part (from the item definitions) and
// the two currency pictures.
#include <array>
#include <string>

#include "progression/shop_item_controller.h"
#include "progression/shop_window_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {
namespace {

const Picture* Art(const GameContent& content, const char* role) {
    const auto found = content.widgetArt.find(role);
    return found == content.widgetArt.end() ? nullptr : found->second.picture;
}

// Binds the card at `path` to item `itemId`; null once the binder failed.
Node* BindCard(LayoutBinder& bind, const GameContent& content, const std::string& path, int itemId) {
    Node* card = bind.At(path);
    Image* frame = bind.Get<Image>(path, "image");
    Label* name = bind.Get<Label>(path + "/myText", "label");
    Label* price = bind.Get<Label>(path + "/buyTxt", "label");
    Image* icon = bind.Get<Image>(path + "/iconImg", "image");
    Image* currency = bind.Get<Image>(path + "/currencyImg", "image");
    if (!bind.ok()) return nullptr;
    auto& item = card->AddComponent<Shop_ItemController>();
    item.windowImg = frame;
    item.myText = name;
    item.buyTxt = price;
    item.iconImg = icon;
    item.currencyImg = currency;
    item.money = Art(content, "money");
    item.gold = Art(content, "gold");
    if (itemId >= 0 && itemId < static_cast<int>(content.items.size()))
        item.myItem = content.items[static_cast<size_t>(itemId)];
    return card;
}

}  // namespace

bool BuildShop(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("shop.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    const std::string base = "shopWindow/window/";
    Node* window = bind.At("shopWindow");
    ScrollView* list = bind.Get<ScrollView>(base + "mySR", "scroll view");
    Node* panel = bind.At(base + "partsWin");
    std::array<Node*, 3> panelOffers{};
    std::array<Node*, 3> listOffers{};
    for (size_t i = 0; i < Shop_WindowController::kParts.size(); ++i) {
        const int itemId = Shop_WindowController::kParts[i].itemId;
        panelOffers[i] = BindCard(bind, content, base + "partsWin/part" + std::to_string(i), itemId);
        listOffers[i] = BindCard(bind, content, base + "mySR/viewport/content/myPart" + std::to_string(i), itemId);
    }
    if (!bind.ok()) return false;

    auto& shop = window->AddComponent<Shop_WindowController>();
    shop.mySR = list;
    shop.partsWin = panel;
    shop.partsObj = panelOffers;
    shop.myParts = listOffers;
    return true;
}

}  // namespace sky
