#include "online/game_services.h"

namespace sky {

Game_Services* Game_Services::init = nullptr;

void Game_Services::Awake() { init = this; }

void Game_Services::OnDestroy() {
    if (init == this) init = nullptr;
}

void Game_Services::PostScore(int /*value*/) {
    if (!connected) return;
    ++posted;
}

}  // namespace sky
