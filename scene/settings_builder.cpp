// The settings window: the quality, volume and sensitivity sliders, the two
// control scheme toggles in one group, the three frame caps' toggles in
// another, the six language controls, the links, the analytics toggle
// and the close control. The language controls, the links (their addresses
// are layout data) and the close control name their operation in the layout;
// the toggles are wired here, since each stores its scheme only when it is
// switched on.
#include <array>

#include "meta/settings_window_controller.h"
#include "scene/screen_builders.h"
#include "scene/screen_layout.h"
#include "shell/records.h"

namespace sky {

bool BuildSettings(FlyGUI& /*gui*/, Node& canvas, const GameContent& content, LoadedLayout& layout,
                   std::string& error) {
    if (!LoadScreenLayout("settings.json", canvas, content, layout, error)) return false;
    LayoutBinder bind(layout, error);
    const std::string base = "settingsWindow/window/";
    Node* window = bind.At("settingsWindow");
    Slider* graphSlider = bind.Get<Slider>(base + "graphSlider", "slider");
    Slider* soundSlider = bind.Get<Slider>(base + "soundSlider", "slider");
    Slider* senseSlider = bind.Get<Slider>(base + "senseSlider", "slider");
    Toggle* jToggle = bind.Get<Toggle>(base + "controls/jToggle", "toggle");
    Toggle* tToggle = bind.Get<Toggle>(base + "controls/tToggle", "toggle");
    Toggle* invertToggle = bind.Get<Toggle>(base + "invertToggle", "toggle");
    Toggle* fullscreenToggle = bind.Get<Toggle>(base + "fullscreenToggle", "toggle");
    Toggle* paletteToggle = bind.Get<Toggle>(base + "paletteToggle", "toggle");
    // The frame caps' toggles, in the order of Settings::kFrameCaps.
    const std::array<const char*, 3> capNames{"cap30", "cap60", "capNone"};
    std::array<Toggle*, 3> frameCapToggles{};
    for (size_t i = 0; i < capNames.size(); ++i)
        frameCapToggles[i] = bind.Get<Toggle>(base + "frameCap/" + capNames[i], "toggle");
    Toggle* vsyncToggle = bind.Get<Toggle>(base + "vsyncToggle", "toggle");
    Toggle* analyticsToggle = bind.Get<Toggle>(base + "analyticsToggle", "toggle");
    bind.Get<Button>(base + "closeBtn", "button");
    std::array<Node*, Settings_WindowController::kLanguageCodes.size()> langMarks{};
    for (size_t i = 0; i < langMarks.size(); ++i) {
        bind.Get<Button>(base + "lang" + std::to_string(i), "button");
        langMarks[i] = bind.At(base + "lang" + std::to_string(i) + "/mark");
    }
    if (!bind.ok()) return false;

    auto& settings = window->AddComponent<Settings_WindowController>();
    settings.graphSlider = graphSlider;
    settings.soundSlider = soundSlider;
    settings.senseSlider = senseSlider;
    settings.jToggle = jToggle;
    settings.tToggle = tToggle;
    settings.invertToggle = invertToggle;
    settings.fullscreenToggle = fullscreenToggle;
    settings.paletteToggle = paletteToggle;
    settings.langMarks = langMarks;
    settings.frameCapToggles = frameCapToggles;
    settings.vsyncToggle = vsyncToggle;
    settings.analyticsToggle = analyticsToggle;
    jToggle->onValueChanged.AddListener([&settings](bool on) {
        if (on) settings.SelectControlls(true);
    });
    tToggle->onValueChanged.AddListener([&settings](bool on) {
        if (on) settings.SelectControlls(false);
    });
    invertToggle->onValueChanged.AddListener([&settings](bool on) { settings.SetInvertY(on); });
    fullscreenToggle->onValueChanged.AddListener([&settings](bool on) { settings.SetFullscreen(on); });
    paletteToggle->onValueChanged.AddListener([&settings](bool on) { settings.SetMarkersPalette(on); });
    for (size_t i = 0; i < frameCapToggles.size(); ++i) {
        frameCapToggles[i]->onValueChanged.AddListener([&settings, i](bool on) {
            if (on) settings.SetFrameCap(Settings::kFrameCaps[i]);
        });
    }
    vsyncToggle->onValueChanged.AddListener([&settings](bool on) { settings.SetVsync(on); });
    analyticsToggle->onValueChanged.AddListener([&settings](bool on) { settings.SetAnalytics(on); });
    return true;
}

}  // namespace sky
