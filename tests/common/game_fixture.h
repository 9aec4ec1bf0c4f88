// A test fixture that runs the real game headless: the real content, the
// real scene, a fresh data folder per test, a fixed seed and a stepped clock.
// Launch() again on the same fixture is a restart of the game on the same
// saved state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_session.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"
#include "tests/common/temp_dir.h"

namespace sky::test {

class GameFixture : public ::testing::Test {
protected:
    GameFixture();
    ~GameFixture() override;

    // Options of the next launch: the fixture's data folder, the real
    // content, English device, seed 1.
    GameOptions options;

    // Starts the game (ending the one running); the scene is woken but no
    // frame has run.
    void Launch();
    // Launch and run until the main menu shows its balances.
    void Boot();
    void Quit() { session.reset(); }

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
