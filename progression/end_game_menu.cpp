#include "progression/end_game_menu.h"

#include "platform/ui.h"

namespace sky {

void EndGameMenu::Start() {
    // Present in the scene at load: centre the window and hide it until a
    // battle ends.
    if (auto* rect = node().GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
    node().SetActive(false);
}

void EndGameMenu::Activate(float _kill, float _dmgD, float _sCount, float _hCount) {
    killCount = _kill;
    damageDealt = _dmgD;
    shotCount = _sCount;
    killingHits = _hCount;
}

}  // namespace sky
