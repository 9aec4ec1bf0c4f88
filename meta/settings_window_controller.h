// Settings_WindowController: the settings window. The graphics quality, the
// master volume and the aiming sensitivity live in the main controller's
// settings record; the control scheme is the separate integer preference
// "conn" (0 joystick, 1 touchpad; missing counts as 0).
//
// When what is chosen takes effect:
//   | control                   | applied                    | saved                   |
//   |---------------------------|----------------------------|-------------------------|
//   | quality, volume, sense    | on closing (UpdateSettings)| on closing              |
//   | jToggle, tToggle          | next battle                | at once ("conn")        |
//   | language controls         | at once; labels 0.1 s later| at once                 |
//   | invertToggle              | at once                    | at once                 |
//   | fullscreenToggle          | next frame (the window)    | at once                 |
//   | paletteToggle             | at once (every HP line)    | at once                 |
//   | frameCapToggles           | next frame (the window)    | at once                 |
//   | vsyncToggle               | next frame (the window)    | at once                 |
//   | analyticsToggle           | next launch's start event  | at once                 |
// The quality level and the master volume are read by the renderer and the
// sound device every frame, so an applied value shows on the next frame.
//
// States: hidden (first frame; Activate(false)) and shown (Activate(true)).
// Opening loads every control from the records; closing applies the sliders
// and saves the settings.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace sky {

class Slider;
class Toggle;

class Settings_WindowController : public Component {
public:
    // The language controls' indexes, in the order the window offers them.
    static constexpr std::array<std::string_view, 6> kLanguageCodes{"ru", "en", "po", "es", "zh", "ja"};
    static constexpr const char* kConnKey = "conn";

    Slider* graphSlider = nullptr;   // a whole quality level index
    Slider* soundSlider = nullptr;   // master volume, 0 to 1
    Slider* senseSlider = nullptr;   // aiming sensitivity
    Toggle* jToggle = nullptr;       // joystick scheme
    Toggle* tToggle = nullptr;       // touchpad scheme
    Toggle* invertToggle = nullptr;  // invert vertical aim
    Toggle* fullscreenToggle = nullptr;
    Toggle* paletteToggle = nullptr;  // on: the markers palette for colour-blind players
    // Under each language control, shown under the language in use.
    std::array<Node*, kLanguageCodes.size()> langMarks{};
    // One toggle per cap of Settings::kFrameCaps, in that order, in one group.
    std::array<Toggle*, 3> frameCapToggles{};
    Toggle* vsyncToggle = nullptr;
    Toggle* analyticsToggle = nullptr;  // on: the launch's anonymous start event is sent

    void Activate(bool value);
    void SelectControlls(bool joystic);
    void UpdateSettings();
    void SwitchLanguage(int value);
    void OpenUrl(std::string url);
    // The options each toggle applies and saves at once.
    void SetInvertY(bool value);
    void SetFullscreen(bool value);
    void SetMarkersPalette(bool colorBlind);
    // One of Settings::kFrameCaps (frames per second, 0 for none); any other
    // value changes nothing.
    void SetFrameCap(int framesPerSec);
    void SetVsync(bool value);
    // Whether the next launches send their start event; the event of this
    // launch, sent when the boot ended, stays sent.
    void SetAnalytics(bool value);

protected:
    void Awake() override;
    void Start() override;
};

}  // namespace sky
