// Map_WindowController: the map selection window, and Map_Gui, one tile of
// it per map.
//
// A map is locked while the current pilot's level is below the map's
// levelRequired. Selecting an unlocked map (SwitchSky, run by the tile's
// toggle with the tile's index) puts the map's sky material on the scene,
// gives the battle its clouds (material, intensity, speed), sets the ambient
// light for map indices 0 to 3 (higher ones leave it as it is) and saves the
// index as Game_Data.selectedMap. A locked map plays its tile's
// "GUI_Item_ErrorBuy" and changes nothing: the lock is checked inside
// SwitchSky, not only through the toggle's clickability.
//
// Sky at boot and later:
//
//   when                        | sky material | clouds, ambient light
//   ----------------------------+--------------+----------------------
//   boot (LoadMap)              | saved map    | untouched
//   first Activate(true)        | saved map    | saved map (skyActivated)
//   a successful SwitchSky      | that map     | that map
//
// States: hidden (the first frame centres and hides it) and shown, only
// through Activate.
#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "meta/localization_labels.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "shell/definitions.h"

namespace sky {

class Image;
class Label;
class Toggle;

class Map_Gui : public Component {
public:
    Image* myImg = nullptr;    // the map's picture
    Label* myText = nullptr;   // the map's name, or what unlocks it
    Toggle* myBtn = nullptr;   // one of the window's toggle group
    Node* lockObj = nullptr;   // the lock overlay, shown while locked
    Image* imgAnim = nullptr;  // the highlight over the picture
    Tween aTween;              // the highlight in progress

    // Highlight timing: fade in, shake the scale, fade out.
    static constexpr float kFadeInSec = 0.3f;
    static constexpr float kShakeSec = 0.5f;
    static constexpr float kFadeOutSec = 0.3f;
    static constexpr float kShakeStrength = 0.6f;  // scale units at the shake's start
    static constexpr int kShakeVibrato = 10;       // shakes per second
    static constexpr float kShakeRandomnessDeg = 90.0f;

    void SelectMapAnim();
};

class Map_WindowController : public Component, public LocalizedTexts {
public:
    static Map_WindowController* init;

    std::vector<Map_Base> maps;      // in map index order
    std::vector<Map_Gui*> mapsCons;  // one tile per map, same order
    int currentMap = 0;
    bool skyActivated = false;

    // Ambient light of map indices 0 to 3; the others keep the light as it is.
    static constexpr std::array<glm::vec4, 4> kAmbientLights{{{0.7f, 0.77f, 0.91f, 1.0f},
                                                              {0.415f, 0.368f, 0.294f, 1.0f},
                                                              {0.725f, 0.86f, 1.0f, 1.0f},
                                                              {0.011f, 0.12f, 0.14f, 1.0f}}};

    void LoadMap();
    void Activate(bool value);
    void SwitchSky(int _id);
    // Each tile's name or "required" line, for the pilot level the window
    // was last opened with, in the current language.
    void RefreshTexts() override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void WriteTileTexts();
    int shownLevel = -1;  // the pilot level of the last opening; -1 before it
};

}  // namespace sky
