// What the benchmarks share: a fresh data folder, a started game at its
// main menu, a battle begun from the play control, and the full load
// (every spawn point holds an enemy, every enemy on station fires, the
// player fires without pause and nobody dies).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "battle/enemy.h"
#include "battle/fly_game_controller.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "shell/fly_gui.h"

namespace sky::bench {

inline std::filesystem::path FreshDirectory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("skyturret-bench-") + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// The game booted to its main menu, or null when it did not start.
inline std::unique_ptr<GameSession> StartGame(const std::filesystem::path& data, std::uint64_t seed) {
    GameOptions options;
    options.dataDir = data;
    options.language = SystemLanguage::English;
    options.deviceId = "benchmark0001";
    options.seed = seed;
    auto session = std::make_unique<GameSession>(options);
    std::string error;
    if (!session->Start(error) || !session->RunUntilMenu()) return nullptr;
    return session;
}

// What the play control does.
inline void BeginBattle() {
    FlyGUI::init->SwitchToGame(true);
    FlyGame_Controller::init->StartGame();
    PlayerFly_Controller::init->StartGame();
}

// Fills every spawn point and keeps everything firing.
inline void KeepFullLoad(GameSession& session) {
    auto* battle = FlyGame_Controller::init;
    auto* player = PlayerFly_Controller::init;
    player->hp = player->maxHP = 1e9f;
    player->curentShellCount = player->maxShellCount;
    player->reloading = false;
    if (!player->shooting) player->StartShoot();
    for (auto* point : battle->points)
        if (!point->status) battle->SpawnEnemy();
    static std::vector<Enemy*> enemies;
    enemies.clear();
    session.world().Root().GetComponentsInChildren<Enemy>(enemies, false);
    for (auto* enemy : enemies) {
        enemy->hp = enemy->maxHP;  // nobody dies, so the load stays full
        if (enemy->onPosition) enemy->StartAttack();
    }
}

// Begins a battle under full load and lets every enemy reach its station.
inline void EnterFullBattle(GameSession& session) {
    BeginBattle();
    FlyGame_Controller::init->spwnSpeed = 1e9f;  // the load is kept by hand
    for (int i = 0; i < 60 * 30; ++i) {
        KeepFullLoad(session);
        session.Frame();
    }
    KeepFullLoad(session);
}

}  // namespace sky::bench
