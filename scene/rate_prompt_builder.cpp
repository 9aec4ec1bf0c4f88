// The rating prompt, the desktop's in-app review: over the menu, hidden
// until the review flow is launched; its two controls are named in the
// layout.
#include "online/online_settings.h"
#include "online/rate_prompt.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"

namespace sky {

bool BuildRatePrompt(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error) {
    if (!LoadScreenLayout("rate_prompt.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    Node* prompt = bind.At("ratePrompt");
    bind.At("ratePrompt/window/rateBtn");
    bind.At("ratePrompt/window/laterBtn");
    if (!bind.ok()) return false;
    prompt->AddComponent<RatePrompt>().storePageUrl = OnlineSettings{}.storePageUrl;
    return true;
}

}  // namespace sky
