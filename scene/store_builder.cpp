// The box store: the three box cards (count, button label, button, pop
// animation, odds control), the gifts panel with five gift cards and the
// collect control, the money and gold pictures a duplicate's pay shows, the
// odds panel, and the close control. The gift table comes from the content.
// The cards' buttons change with the box count, so the component sets them;
// the controls that only run an operation name it in the layout.
#include "platform/animation.h"
#include "progression/my_store_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

namespace {

constexpr int kGiftCards = 5;  // a big box's gifts

}  // namespace

bool BuildStore(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("store.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    const std::string base = "storeWindow/window/";
    Node* window = bind.At("storeWindow");
    Node* boxesPanel = bind.At(base + "boxesPanel");
    Node* giftsPanel = bind.At(base + "giftsPanel");
    Button* giftPanelBtn = bind.Get<Button>(base + "giftsPanel", "button");
    Node* tapToHide = bind.At(base + "giftsPanel/tapToHide");
    Image* moneyIcon = bind.Get<Image>(base + "moneyIcon", "image");
    Image* goldIcon = bind.Get<Image>(base + "goldIcon", "image");
    Node* oddsPanel = bind.At("storeWindow/oddsPanel");
    Label* oddsTitle = bind.Get<Label>("storeWindow/oddsPanel/window/oddsTitle", "label");
    Label* oddsTxt = bind.Get<Label>("storeWindow/oddsPanel/window/oddsTxt", "label");
    bind.Get<Animation>(base + "giftsPanel/tapToHide", "animation");
    struct CardParts {
        Node* node;
        Label* boxTxt;
        Label* boxCount;
        Node* boxBtn;
        Animation* anim;
    };
    std::vector<CardParts> cards;
    for (int i = 0; i < kBoxKindCount; ++i) {
        const std::string card = base + "boxesPanel/Items" + std::to_string(i);
        cards.push_back({bind.At(card), bind.Get<Label>(card + "/boxBtn/boxTxt", "label"),
                         bind.Get<Label>(card + "/boxCount", "label"), bind.At(card + "/boxBtn"),
                         bind.Get<Animation>(card, "animation")});
        bind.Get<Button>(card + "/boxBtn", "button");
    }
    struct GiftParts {
        Node* node;
        Image* img;
        Label* count;
        Animation* anim;
    };
    std::vector<GiftParts> gifts;
    for (int i = 0; i < kGiftCards; ++i) {
        const std::string card = base + "giftsPanel/Gifts" + std::to_string(i);
        gifts.push_back({bind.At(card), bind.Get<Image>(card + "/img", "image"),
                         bind.Get<Label>(card + "/count", "label"), bind.Get<Animation>(card, "animation")});
    }
    if (!bind.ok()) return false;

    auto& store = window->AddComponent<MyStore_Controller>();
    store.boxesPanel = boxesPanel;
    store.giftsPanel = giftsPanel;
    store.giftPanelBtn = giftPanelBtn;
    store.tapToHide = tapToHide;
    store.moneyIcon = moneyIcon->sprite;
    store.goldIcon = goldIcon->sprite;
    store.oddsPanel = oddsPanel;
    store.oddsTitle = oddsTitle;
    store.oddsTxt = oddsTxt;
    store.giftsBase = content.gifts;
    for (const CardParts& parts : cards) {
        auto& card = parts.node->AddComponent<GUIItem>();
        card.boxTxt = parts.boxTxt;
        card.boxCount = parts.boxCount;
        card.boxBtn = parts.boxBtn;
        card.anim = parts.anim;
        store.Items.push_back(&card);
    }
    for (const GiftParts& parts : gifts) {
        auto& card = parts.node->AddComponent<GiftGUI>();
        card.img = parts.img;
        card.count = parts.count;
        card.anim = parts.anim;
        store.Gifts.push_back(&card);
    }
    return true;
}

}  // namespace sky
