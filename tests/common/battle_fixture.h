// A fixture for battle tests on the real game: boots to the menu, starts a
// battle through the play control, and offers the moves tests need: enemies
// taken from their pools and placed, shells fired at a point, the player made
// hard to kill so a long test is not cut short.
#pragma once

#include <glm/glm.hpp>

#include "battle/enemy.h"
#include "battle/fly_game_controller.h"
#include "battle/gun_shell.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "battle/world_canvas_controller.h"
#include "platform/pool.h"
#include "tests/common/game_fixture.h"

namespace sky::test {

class BattleFixture : public GameFixture {
protected:
    // Boots and taps the play control; no frame has run in battle yet.
    void StartBattle();
    PlayerFly_Controller& player() { return *PlayerFly_Controller::init; }
    FlyGame_Controller& battle() { return *FlyGame_Controller::init; }
    // Armor 100: every enemy hit costs 0.5 hit points.
    void Toughen();
    // Stops the spawning of the battle controller (spawn tests keep it).
    void HoldSpawns();
    // A battle under the tests' own control: begun, one frame run, the
    // player toughened and the spawning held.
    void StartHeldBattle() {
        StartBattle();
        Frame();
        Toughen();
        HoldSpawns();
    }
    // An enemy from pool `pool`, with an HP line, at `position` on an
    // ordinary point there (facing the player), like a spawn.
    Enemy& TakeEnemy(int pool, const glm::vec3& position);
    // Fires a player shell from `from` towards `to` with damage `dmg` and
    // no critical chance; returns it.
    GunShell& FireShell(const glm::vec3& from, const glm::vec3& to, float dmg, int critChance = 0);
    // Frames until `done` or `limitSec`; true when done.
    template <class Pred>
    bool RunUntil(Pred done, double limitSec) {
        const double until = world().time().Now() + limitSec;
        while (!done()) {
            if (world().time().Now() > until) return false;
            Frame();
        }
        return true;
    }
    int InUse(int pool) { return world().pools().InUse(pool); }
};

}  // namespace sky::test
