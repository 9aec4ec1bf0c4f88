// The premium window: three pack cards (gold, price, buy control), the status
// line, the close control, and its two dialogs, the confirmation and the
// message of a purchase's outcome, each a message window whose buttons the
// component fills. The buy and close controls name their operation in the
// layout; the dialogs' buttons get theirs from the component.
#include <string>

#include "platform/animation.h"
#include "progression/premium_shop.h"
#include "progression/window_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {
namespace {

// The message window at `path` with `buttons` buttons; null once the binder failed.
Window_Controller* BindDialog(LayoutBinder& bind, const std::string& path, int buttons) {
    Node* dialog = bind.At(path);
    Label* header = bind.Get<Label>(path + "/window/headerTxt", "label");
    Label* text = bind.Get<Label>(path + "/window/windowTxt", "label");
    std::vector<Button*> btns;
    std::vector<Label*> captions;
    for (int i = 0; i < buttons; ++i) {
        const std::string btn = path + "/window/btn" + std::to_string(i);
        btns.push_back(bind.Get<Button>(btn, "button"));
        captions.push_back(bind.Get<Label>(btn + "/label", "label"));
    }
    if (!bind.ok()) return nullptr;
    auto& window = dialog->AddComponent<Window_Controller>();
    window.headerTxt = header;
    window.windowTxt = text;
    window.btns = btns;
    window.btnTxt = captions;
    return &window;
}

}  // namespace

bool BuildPremium(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("premium.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    const std::string base = "premiumWindow/window/";
    Node* window = bind.At("premiumWindow");
    bind.Get<Button>(base + "closeBtn", "button");
    std::array<PremiumShop::Card, 3> cards{};
    for (size_t i = 0; i < cards.size(); ++i) {
        const std::string card = base + "pack" + std::to_string(i);
        cards[i] = {bind.Get<Label>(card + "/goldTxt", "label"), bind.Get<Label>(card + "/priceTxt", "label"),
                    bind.Get<Button>(card + "/buyBtn", "button"), bind.Get<Animation>(card, "animation")};
    }
    Label* status = bind.Get<Label>(base + "statusTxt", "label");
    if (!bind.ok()) return false;
    Window_Controller* confirm = BindDialog(bind, "premiumWindow/confirmWin", 2);
    Window_Controller* message = BindDialog(bind, "premiumWindow/messageWin", 1);
    if (!bind.ok()) return false;

    auto& shop = window->AddComponent<PremiumShop>();
    shop.cards = cards;
    shop.statusTxt = status;
    shop.confirmWin = confirm;
    shop.messageWin = message;
    return true;
}

}  // namespace sky
