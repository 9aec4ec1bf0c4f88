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
//
// LocalizedTexts: a component that writes texts of its own from keys (a
// quest's description, a calendar day, a price in the language's digit
// grouping) implements it, and the same RefreshActive rewrites them at the
// moment the active labels change, whether its window is shown or hidden:
// a hidden window that was filled once reads in the new language when it is
// shown again. RefreshTexts rewrites only the texts the component has written
// and leaves everything else as it is (no sound, tween, save or listener).
#pragma once

#include <string>

#include "platform/scene.h"

namespace sky {

class Label;

class LocalizedTexts {
public:
    // Writes again, in the current language, every text this component has
    // written from a key or a number format; one it has not written yet
    // stays untouched.
    virtual void RefreshTexts() = 0;

protected:
    LocalizedTexts() = default;
    ~LocalizedTexts() = default;
    LocalizedTexts(const LocalizedTexts&) = default;
    LocalizedTexts& operator=(const LocalizedTexts&) = default;
};

class Localization_Tmp : public Component {
public:
    Label* t = nullptr;
    std::string key;

    void UpdateFontsDelay();

    // Refreshes every active Localization_Tmp of the world and every
    // LocalizedTexts component, shown or hidden: at once, or with the usual
    // 0.1 s delay. Returns how many of the two were refreshed or scheduled.
    // A hidden label keeps its text while hidden and takes the language
    // when it is next shown, so a window opened after a switch never mixes
    // two languages.
    static int RefreshActive(World* world, bool immediately);

protected:
    void Start() override;
    void OnEnable() override;

private:
    bool languageStale = false;  // hidden during a switch; refreshed when shown
};

class Translate_Text : public Component {
public:
    Label* text = nullptr;
    std::string nameT;

protected:
    void OnEnable() override;
};

}  // namespace sky
