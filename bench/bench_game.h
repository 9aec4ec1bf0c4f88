// What the benchmarks share: a fresh data folder, a started game at its
// main menu (the day's reward collected), a battle begun from the play control, and the full load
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
#include "meta/daily_reward.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky::bench {

inline std::filesystem::path FreshDirectory(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("skyturret-bench-") + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// Collects today's cell of the calendar the boot opens, as a player does,
// and runs until it has closed: left open it would cover the menu and the
// battle with its full-screen shade and panel.
inline bool CollectDailyReward(GameSession& session) {
    DailyReward* daily = FlyGUI::init ? FlyGUI::init->rewardPanel : nullptr;
    if (!daily || !daily->node().activeSelf()) return true;
    if (daily->GrantedCell() < 0) return false;
    Node* cell = session.world().Find("Canvas/rewardPanel/rewWin/cells/Day" + std::to_string(daily->GrantedCell() + 1) +
                                      "/myBtn");
    std::string error;
    if (!cell || !Tap(*cell, error)) return false;
    const double until = session.world().time().Now() + 5.0;
    while (daily->node().activeSelf() && session.world().time().Now() < until) session.Frame();
    return !daily->node().activeSelf();
}

// The game booted to its main menu with the day's reward collected, or null
// when it did not start.
inline std::unique_ptr<GameSession> StartGame(const std::filesystem::path& data, std::uint64_t seed) {
    GameOptions options;
    options.dataDir = data;
    options.language = SystemLanguage::English;
    options.deviceId = "benchmark0001";
    options.seed = seed;
    auto session = std::make_unique<GameSession>(options);
    std::string error;
    if (!session->Start(error) || !session->RunUntilMenu() || !CollectDailyReward(*session)) return nullptr;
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
