#include "meta/localization_labels.h"

#include <vector>

#include "meta/localization.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {

void Localization_Tmp::Start() {
    Invoke([this] { UpdateFontsDelay(); }, 0.1f);
}

void Localization_Tmp::UpdateFontsDelay() {
    if (t) t->SetText(Localization::getLocalizedString(key));
}

void Localization_Tmp::RefreshActive(World* world, bool immediately) {
    if (!world) return;
    std::vector<Localization_Tmp*> labels;
    world->Root().GetComponentsInChildren<Localization_Tmp>(labels, /*includeInactive=*/false);
    for (Localization_Tmp* label : labels) {
        if (!label->IsActiveAndEnabled()) continue;
        if (immediately) {
            label->UpdateFontsDelay();
        } else {
            label->Invoke([label] { label->UpdateFontsDelay(); }, 0.1f);
        }
    }
}

void Translate_Text::OnEnable() {
    if (text) text->SetText(Localization::getLocalizedString(nameT));
}

}  // namespace sky
