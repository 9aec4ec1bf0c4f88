#include "meta/map_window_controller.h"

#include <cmath>
#include <string>

#include "battle/fly_game_controller.h"
#include "meta/localization.h"
#include "platform/animation.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

// The level of the current pilot, or 0 while no pilot is loaded (every map
// that asks for a level stays locked).
int PilotLevel(const FlyGUI& gui) {
    if (!gui.myData) return 0;
    const int selected = gui.myData->playerSelected;
    if (selected < 0 || selected >= static_cast<int>(gui.myPlayers.size())) return 0;
    const auto& pilot = gui.myPlayers[static_cast<size_t>(selected)];
    return pilot ? pilot->playerLevel : 0;
}

// The highlight of a tile as one tween over its three steps, so that
// completing it jumps to the very end (highlight gone, scale restored)
// whichever step it is in. Runs with linear time; each step eases itself.
struct HighlightDriver {
    static constexpr int kShakes = static_cast<int>(Map_Gui::kShakeVibrato * Map_Gui::kShakeSec);
    static constexpr float kTotalSec = Map_Gui::kFadeInSec + Map_Gui::kShakeSec + Map_Gui::kFadeOutSec;

    Image* image = nullptr;
    Node* node = nullptr;
    glm::vec3 baseScale{1.0f};
    // Offsets of the shake's points from the base scale, drawn at the start.
    std::array<glm::vec2, kShakes> points{};

    void Begin() {
        baseScale = node->localScale;
        // Each point leaves roughly opposite the last one, turned by up to
        // the randomness, and the strength fades out over the shake.
        float angleDeg = Random::Range(0.0f, 360.0f);
        for (int i = 0; i < kShakes; ++i) {
            const float strength = Map_Gui::kShakeStrength * (1.0f - static_cast<float>(i) / kShakes);
            const float angle = glm::radians(angleDeg);
            points[static_cast<size_t>(i)] = strength * glm::vec2(std::cos(angle), std::sin(angle));
            angleDeg += 180.0f + Random::Range(-Map_Gui::kShakeRandomnessDeg, Map_Gui::kShakeRandomnessDeg);
        }
    }

    void Apply(float t01) {
        const float sec = t01 * kTotalSec;
        glm::vec2 offset(0.0f);
        if (sec < Map_Gui::kFadeInSec) {
            image->color.a = Evaluate(kDefaultEase, sec / Map_Gui::kFadeInSec);
        } else if (sec < Map_Gui::kFadeInSec + Map_Gui::kShakeSec) {
            image->color.a = 1.0f;
            // From the base through each point and back to the base.
            const float along = (sec - Map_Gui::kFadeInSec) / Map_Gui::kShakeSec * (kShakes + 1);
            const int segment = static_cast<int>(along);
            const float f = along - static_cast<float>(segment);
            const glm::vec2 from = segment == 0 ? glm::vec2(0.0f) : points[static_cast<size_t>(segment - 1)];
            const glm::vec2 to = segment >= kShakes ? glm::vec2(0.0f) : points[static_cast<size_t>(segment)];
            offset = from + (to - from) * f;
        } else {
            const float f = std::fmin(1.0f, (sec - Map_Gui::kFadeInSec - Map_Gui::kShakeSec) / Map_Gui::kFadeOutSec);
            image->color = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f - Evaluate(kDefaultEase, f));
        }
        node->localScale = baseScale + glm::vec3(offset, 0.0f);
    }

    void NextLoop() {}
};

}  // namespace

// ---------------------------------------------------------------- Map_Gui

void Map_Gui::SelectMapAnim() {
    if (!imgAnim) return;
    if (aTween.IsActive()) aTween.Complete();
    HighlightDriver driver;
    driver.image = imgAnim;
    driver.node = &imgAnim->node();
    imgAnim->color.a = 0.0f;
    aTween = Tweens::Custom(driver, HighlightDriver::kTotalSec).SetEase(Ease::Linear).SetLink(imgAnim->node());
}

// ---------------------------------------------------------------- window

Map_WindowController* Map_WindowController::init = nullptr;

void Map_WindowController::Awake() {
    init = this;
    SKY_EXPOSE(Map_WindowController, Activate);
    SKY_EXPOSE(Map_WindowController, SwitchSky);
    SKY_EXPOSE(Map_WindowController, LoadMap);
}

void Map_WindowController::Start() {
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void Map_WindowController::OnDestroy() {
    if (init == this) init = nullptr;
}

void Map_WindowController::LoadMap() {
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData) return;
    if (maps.empty()) return;
    currentMap = gui->myData->selectedMap;
    // A saved index beyond the maps (content changed since) shows the first,
    // and the window marks the first as the one in use.
    if (currentMap < 0 || currentMap >= static_cast<int>(maps.size())) currentMap = 0;
    RenderSettings::SetSkybox(maps[static_cast<size_t>(currentMap)].mapMat);
}

void Map_WindowController::Activate(bool value) {
    node().SetActive(value);
    if (!value) return;
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData) {
        Debug::Log("Return Map");
        return;
    }
    const int level = PilotLevel(*gui);
    LoadMap();
    for (size_t i = 0; i < mapsCons.size() && i < maps.size(); ++i) {
        Map_Gui* tile = mapsCons[i];
        if (!tile) continue;
        const Map_Base& map = maps[i];
        if (tile->myBtn && static_cast<int>(i) == currentMap) tile->myBtn->SetIsOnWithoutNotify(true);
        if (tile->myImg) tile->myImg->sprite = map.mapSprite;
        const bool locked = level < map.levelRequired;
        if (tile->lockObj) tile->lockObj->SetActive(locked);
        if (tile->myBtn) tile->myBtn->interactable = !locked;
    }
    shownLevel = level;
    WriteTileTexts();
    if (!skyActivated) {
        SwitchSky(gui->myData->selectedMap);
        skyActivated = true;
    }
}

void Map_WindowController::RefreshTexts() {
    if (shownLevel >= 0) WriteTileTexts();
}

void Map_WindowController::WriteTileTexts() {
    for (size_t i = 0; i < mapsCons.size() && i < maps.size(); ++i) {
        Map_Gui* tile = mapsCons[i];
        if (!tile || !tile->myText) continue;
        const Map_Base& map = maps[i];
        if (shownLevel < map.levelRequired)
            tile->myText->SetText(Localization::getLocalizedString("required") + "\n" +
                                  Localization::getLocalizedString("level") + ": " + std::to_string(map.levelRequired));
        else tile->myText->SetText(Localization::getLocalizedString(map.mapInfo));
    }
}

void Map_WindowController::SwitchSky(int _id) {
    if (_id >= static_cast<int>(maps.size())) _id = 0;
    // Below zero is no map either (a bad argument from a control or a
    // damaged record); the first stands in for it as for one past the end.
    if (_id < 0) _id = 0;
    FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->myData || maps.empty()) return;
    const auto index = static_cast<size_t>(_id);
    const Map_Base& map = maps[index];
    Map_Gui* tile = index < mapsCons.size() ? mapsCons[index] : nullptr;
    if (PilotLevel(*gui) < map.levelRequired) {
        if (tile)
            if (auto* anim = tile->node().GetComponent<Animation>()) anim->Play("GUI_Item_ErrorBuy");
        return;
    }
    currentMap = _id;
    RenderSettings::SetSkybox(map.mapMat);
    if (FlyGame_Controller* battle = FlyGame_Controller::init)
        battle->UpdateClouds(map.cloudMat, map.cIntens, map.cSpeed);
    if (tile) {
        // Whoever selected it (a tap, the first opening, an operation), the
        // tile in use is the one marked.
        if (tile->myBtn) tile->myBtn->SetIsOnWithoutNotify(true);
        tile->SelectMapAnim();
    }
    gui->myData->selectedMap = _id;
    gui->SaveGameData();
    if (index < kAmbientLights.size()) RenderSettings::SetAmbientLight(kAmbientLights[index]);
}

}  // namespace sky
