// The two label components that fill a label from a localization key.
//
// Localization_Tmp (rich text labels): on its first frame it schedules
// UpdateFontsDelay 0.1 s later, which sets the label to the key's text. A
// language change does not reach it by itself: RefreshActive re-runs the
// refresh of every one that is active in the scene (the settings window does
// so after a language switch, the boot after it applies the saved language).
// One on a hidden object refreshes only on its own first frame.
//
// Translate_Text (plain labels): sets its text each time it becomes active.
#pragma once

#include <string>

#include "platform/scene.h"

namespace sky {

class Label;

class Localization_Tmp : public Component {
public:
    Label* t = nullptr;
    std::string key;

    void UpdateFontsDelay();

    // Refreshes every active Localization_Tmp of the world: at once, or with
    // the usual 0.1 s delay.
    static void RefreshActive(World* world, bool immediately);

protected:
    void Start() override;
};

class Translate_Text : public Component {
public:
    Label* text = nullptr;
    std::string nameT;

protected:
    void OnEnable() override;
};

}  // namespace sky
