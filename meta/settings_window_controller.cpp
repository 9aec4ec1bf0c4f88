/*
 * Moves the player's choices between the window's controls, the settings record and the running
 * game. Opening loads the controls from the records. Toggles and buttons take effect and are saved
 * at once, while slider moves wait for UpdateSettings, which closing runs before it saves. The
 * choice of controls is kept apart from the record, in PlayerPrefs under kConnKey. Systems that
 * may be absent, such as the player or the world canvas, are updated only if present; the record
 * holds the value either way.
 */
#include "meta/settings_window_controller.h"

#include <algorithm>
#include <cmath>

#include "battle/markers_palette.h"
#include "battle/player_fly_controller.h"
#include "battle/world_canvas_controller.h"
#include "meta/localization.h"
#include "meta/localization_labels.h"
#include "platform/device.h"
#include "platform/engine_settings.h"
#include "platform/operations.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "shell/fly_gui.h"
#include "shell/records.h"
#include "shell/save_notice.h"

namespace sky {

void Settings_WindowController::Awake() {
    SKY_EXPOSE(Settings_WindowController, Activate);
    SKY_EXPOSE(Settings_WindowController, SelectControlls);
    SKY_EXPOSE(Settings_WindowController, UpdateSettings);
    SKY_EXPOSE(Settings_WindowController, SwitchLanguage);
    SKY_EXPOSE(Settings_WindowController, OpenUrl);
    SKY_EXPOSE(Settings_WindowController, SetInvertY);
    SKY_EXPOSE(Settings_WindowController, SetFullscreen);
    SKY_EXPOSE(Settings_WindowController, SetMarkersPalette);
    SKY_EXPOSE(Settings_WindowController, SetFrameCap);
    SKY_EXPOSE(Settings_WindowController, SetVsync);
    SKY_EXPOSE(Settings_WindowController, SetAnalytics);
}

void Settings_WindowController::Start() {
    // Present in the scene at load: centre the window and hide it until the
    // menu's settings control opens it.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

// ---------------------------------------------------------------- showing

void Settings_WindowController::Activate(bool value) {
    node().SetActive(value);
    if (!value) {
        // Must come before the save, because slider values reach the record only here; the other
        // way round, the save would hold the old ones.
        UpdateSettings();
        if (FlyGUI* gui = FlyGUI::init) gui->SaveSettings();
        return;
    }
    // Loading the controls must not run their listeners: that would store
    // "conn" again on every opening.
    const bool touchpad = PlayerPrefs::GetInt(kConnKey, 0) != 0;
    if (jToggle) jToggle->SetIsOnWithoutNotify(!touchpad);
    if (tToggle) tToggle->SetIsOnWithoutNotify(touchpad);
    FlyGUI* gui = FlyGUI::init;
    // The controls choice above does not need the record, so its toggles are right even when this
    // returns.
    if (!gui || !gui->mySettings) return;
    const Settings& settings = *gui->mySettings;
    if (graphSlider) graphSlider->SetValueWithoutNotify(static_cast<float>(settings.graphicQuality));
    if (soundSlider) soundSlider->SetValueWithoutNotify(settings.volume);
    if (senseSlider) senseSlider->SetValueWithoutNotify(settings.sense);
    if (invertToggle) invertToggle->SetIsOnWithoutNotify(settings.invertY);
    if (fullscreenToggle) fullscreenToggle->SetIsOnWithoutNotify(settings.fullscreen);
    if (paletteToggle)
        paletteToggle->SetIsOnWithoutNotify(settings.markersPalette == static_cast<int>(MarkersPalette::colorBlind));
    // Toggle i stands for kFrameCaps[i], and mark i below for kLanguageCodes[i]. Keep each pair in
    // the same order, and the controls no more numerous than the values.
    for (size_t i = 0; i < frameCapToggles.size(); ++i)
        if (frameCapToggles[i]) frameCapToggles[i]->SetIsOnWithoutNotify(Settings::kFrameCaps[i] == settings.frameCap);
    if (vsyncToggle) vsyncToggle->SetIsOnWithoutNotify(settings.vsync);
    if (analyticsToggle) analyticsToggle->SetIsOnWithoutNotify(settings.analytics);
    for (size_t i = 0; i < langMarks.size(); ++i)
        if (langMarks[i]) langMarks[i]->SetActive(kLanguageCodes[i] == settings.lang);
}

// ---------------------------------------------------------------- choices

void Settings_WindowController::SelectControlls(bool joystic) {
    // The stored value is the inverse of the argument: joystick is 0 and touchpad 1, as Activate
    // reads it.
    PlayerPrefs::SetInt(kConnKey, joystic ? 0 : 1);
    PlayerPrefs::Save();
    SaveNotice::Follow();
}

// Applies the sliders to the record and the running game but does not save; the caller does that.
// A slider that is not set leaves its setting untouched.
void Settings_WindowController::UpdateSettings() {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings) return;
    Settings& settings = *gui->mySettings;
    // The slider ranges are layout data: what reaches the record stays in
    // the record's own ranges, as a loaded record would.
    if (graphSlider) {
        // The level is the whole part of the slider's value: 2.9 gives level 2. The clamp then
        // keeps it from 0 to the last quality level.
        const float level = std::trunc(graphSlider->Value());
        settings.graphicQuality = std::clamp(static_cast<int>(level), 0, QualitySettings::kLevelCount - 1);
        QualitySettings::SetQualityLevel(settings.graphicQuality);
    }
    if (soundSlider) {
        settings.volume = std::clamp(soundSlider->Value(), 0.0f, 1.0f);
        AudioListener::SetVolume(settings.volume);
    }
    if (senseSlider) {
        settings.sense = std::clamp(senseSlider->Value(), kMinSense, kMaxSense);
        // The clamped value is passed on, not the slider's, so the player's controller and the
        // record agree.
        if (PlayerFly_Controller::init) PlayerFly_Controller::init->sense = settings.sense;
    }
}

// An index outside kLanguageCodes changes no language, but the save, the refresh and the reload
// below still run.
void Settings_WindowController::SwitchLanguage(int value) {
    FlyGUI* gui = FlyGUI::init;
    if (value >= 0 && value < static_cast<int>(kLanguageCodes.size())) {
        const std::string code(kLanguageCodes[static_cast<size_t>(value)]);
        // The code must be set before RefreshActive below, which would otherwise write the texts
        // in the former language.
        Localization::setLanguageCode(code);
        if (gui && gui->mySettings) gui->mySettings->lang = code;
    }
    if (gui) gui->SaveSettings();
    Localization_Tmp::RefreshActive(World::Current(), /*immediately=*/false);
    // Reopening reloads the controls from the records; slider moves not yet
    // applied stay where the player left them, to be applied on closing.
    const float graph = graphSlider ? graphSlider->Value() : 0.0f;
    const float sound = soundSlider ? soundSlider->Value() : 0.0f;
    const float sense = senseSlider ? senseSlider->Value() : 0.0f;
    // Needed to move the language mark, but it also resets the sliders to the record. If sense is
    // 1 in the record and the player has dragged it to 2, the slider falls back to 1 here and the
    // lines below return it to 2, while the record keeps 1 until closing.
    Activate(true);
    if (graphSlider) graphSlider->SetValueWithoutNotify(graph);
    if (soundSlider) soundSlider->SetValueWithoutNotify(sound);
    if (senseSlider) senseSlider->SetValueWithoutNotify(sense);
}

// Without a settings record nothing changes, not even the running player, so the game and the
// record cannot drift apart. The setters below follow the same rule.
void Settings_WindowController::SetInvertY(bool value) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings) return;
    gui->mySettings->invertY = value;
    if (PlayerFly_Controller::init) PlayerFly_Controller::init->invertVertical = value;
    gui->SaveSettings();
}

// The toggle is set without notifying because its listener would lead back into this method.
void Settings_WindowController::SetFullscreen(bool value) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings) return;
    gui->mySettings->fullscreen = value;
    DisplaySettings::SetFullscreen(value);
    // The fullscreen key comes here too, perhaps with the window open.
    if (fullscreenToggle) fullscreenToggle->SetIsOnWithoutNotify(value);
    gui->SaveSettings();
}

// The record and the world canvas both take the palette as the enum's int, and Activate compares
// the same number, so the enum's values must stay stable for saved settings.
void Settings_WindowController::SetMarkersPalette(bool colorBlind) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings) return;
    const MarkersPalette palette = colorBlind ? MarkersPalette::colorBlind : MarkersPalette::standard;
    gui->mySettings->markersPalette = static_cast<int>(palette);
    if (WorldCanvas_Controller::init) WorldCanvas_Controller::init->SetMarkersPalette(static_cast<int>(palette));
    gui->SaveSettings();
}

void Settings_WindowController::SetFrameCap(int framesPerSec) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings) return;
    const auto& caps = Settings::kFrameCaps;
    // Only listed caps are accepted. Activate marks a toggle by equality, so a cap outside the
    // list would leave every toggle unmarked on the next opening.
    if (std::find(caps.begin(), caps.end(), framesPerSec) == caps.end()) return;
    gui->mySettings->frameCap = framesPerSec;
    DisplaySettings::SetFrameCap(framesPerSec);
    gui->SaveSettings();
}

// Vsync and the frame cap are stored and applied independently; changing one does not touch the
// other's record.
void Settings_WindowController::SetVsync(bool value) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings) return;
    gui->mySettings->vsync = value;
    DisplaySettings::SetVsync(value);
    gui->SaveSettings();
}

// Unlike the setters above, this one calls no running system: it changes the record and saves it,
// so whatever depends on the choice has to read the record.
void Settings_WindowController::SetAnalytics(bool value) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings) return;
    gui->mySettings->analytics = value;
    gui->SaveSettings();
}

void Settings_WindowController::OpenUrl(std::string url) {
    // Only web addresses reach the browser (Device::OpenUrl refuses others).
    Device::OpenUrl(url);
}

}  // namespace sky
