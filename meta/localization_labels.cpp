#include "meta/localization_labels.h"

#include <vector>

#include "meta/localization.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {

void Localization_Tmp::Start() {
    Invoke([this] { UpdateFontsDelay(); }, 0.1f);
}

void Localization_Tmp::OnEnable() {
    if (!languageStale) return;
    languageStale = false;
    UpdateFontsDelay();
}

void Localization_Tmp::UpdateFontsDelay() {
    if (t) t->SetText(Localization::getLocalizedString(key));
}

int Localization_Tmp::RefreshActive(World* world, bool immediately) {
    if (!world) return 0;
    int refreshed = 0;
    std::vector<Localization_Tmp*> labels;
    world->Root().GetComponentsInChildren<Localization_Tmp>(labels, /*includeInactive=*/true);
    for (Localization_Tmp* label : labels) {
        if (!label->IsActiveAndEnabled()) {
            label->languageStale = true;
            continue;
        }
        ++refreshed;
        if (immediately) {
            label->UpdateFontsDelay();
        } else {
            label->Invoke([label] { label->UpdateFontsDelay(); }, 0.1f);
        }
    }
    // After the labels, so that at the same moment a text a component writes
    // over a label's own key wins, as it does when its window is filled.
    // A delayed call survives the node's deactivation, so a window closed
    // within the tenth of a second still follows; a writer that has never
    // woken may still have been filled by its window.
    std::vector<LocalizedTexts*> writers;
    world->Root().GetComponentsInChildren<LocalizedTexts>(writers, /*includeInactive=*/true);
    for (LocalizedTexts* writer : writers) {
        auto* component = dynamic_cast<Component*>(writer);
        if (!component) continue;
        ++refreshed;
        if (immediately) {
            writer->RefreshTexts();
        } else {
            component->Invoke([writer] { writer->RefreshTexts(); }, 0.1f);
        }
    }
    return refreshed;
}

void Translate_Text::OnEnable() {
    if (text) text->SetText(Localization::getLocalizedString(nameT));
}

}  // namespace sky
