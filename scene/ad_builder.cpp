// The card of an ad shown through the game: over every screen, the battle
// included, hidden while no ad is on screen. Its two controls are named in
// the layout.
#include "ads/ad_card.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildAdCard(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("ad.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* root = bind.At("adCard");
    Node* window = bind.At("adCard/window");
    Image* picture = bind.Get<Image>("adCard/window/adPicture", "image");
    Label* title = bind.Get<Label>("adCard/window/adTitle", "label");
    Label* countdown = bind.Get<Label>("adCard/window/adCountdown", "label");
    Node* close = bind.At("adCard/window/closeBtn");
    if (!bind.ok()) return false;
    auto& card = root->AddComponent<AdCard>();
    card.window = window;
    card.adPicture = picture;
    card.adTitle = title;
    card.adCountdown = countdown;
    card.closeBtn = close;
    card.pictures = &content.pictures;
    return true;
}

}  // namespace sky
