// A test fixture that runs the real game headless: the real content, the
// real scene, a fresh data folder per test, a fixed seed and a stepped clock.
// Launch() again on the same fixture is a restart of the game on the same
// saved state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game_session.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"
#include "tests/common/temp_dir.h"

namespace sky::test {

// Writes into the store of `folder` (a temporary one the test made) a
// new-record game data whose last reward is today by `clock`, keeping the
// store's other records: a game started there on that date, in the test or
// as a child program with the same `--clock`, finds the reward collected.
void RecordRewardCollectedToday(const std::filesystem::path& folder, const DateTime& clock);

class GameFixture : public ::testing::Test {
protected:
    GameFixture();
    ~GameFixture() override;

    // Options of the next launch: the fixture's data folder, the real
    // content, English device, seed 1, the device clock fixed at noon on
    // 1 June 2026.
    GameOptions options;

    // The calendar opens at the end of every boot. Unless a test clears this,
    // the player of a fresh data folder has collected today's reward already
    // (by the clock of the launch), so the calendar says "Same Day" and
    // leaves the menu free at once, as on a player's second launch of a day.
    bool rewardCollectedToday = true;

    // Starts the game (ending the one running); the scene is woken but no
    // frame has run.
    void Launch();
    // Launch and run until the main menu shows its balances.
    void Boot();
    void Quit() { session.reset(); }
    // Collects today's cell of an open calendar as a player does and runs
    // until the calendar has closed; false when no cell was today's.
    bool CollectDailyReward();

    GameSession& game() { return *session; }
    World& world() { return session->world(); }
    FlyGUI& gui();
    void Advance(double seconds) { session->Advance(seconds); }
    void Frame() { session->Frame(); }

    Node& NodeAt(const std::string& path);
    std::string TextAt(const std::string& path);
    bool Visible(const std::string& path);
    void TapAt(const std::string& path);

    // The text committed under a store key ("" when there is none).
    std::string Committed(const std::string& key);

    TempDir dataDir;

private:
    std::unique_ptr<GameSession> session;
};

}  // namespace sky::test
