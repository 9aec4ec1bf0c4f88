// The game against the scripted backend: a server model shared by the
// launches of a test, a client installed before each launch.
#pragma once

#include <memory>
#include <string>

#include "online/game_services.h"
#include "platform/ui.h"
#include "tests/common/battle_fixture.h"
#include "tests/common/scripted_backend.h"

namespace sky::test {

using Answer = ScriptedBackend::Answer;

// The fixture's device identifier "testdevice0001" gives this name.
inline constexpr const char* kName = "DEVICE0001";
inline constexpr const char* kControl = "Canvas/mainMenu/lbButton";
inline constexpr const char* kOfflineCaption = "Canvas/mainMenu/lbButton/offline";

class OnlineTest : public BattleFixture {
protected:
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    std::unique_ptr<ScriptedBackend> backend = std::make_unique<ScriptedBackend>(server);

    Game_Services& services() { return *Game_Services::init; }
    // Boots and runs until the log-in's answers have arrived.
    void BootOnline() {
        Boot();
        Advance(1.0);
    }
    // Another launch of the game: the same server, a client that remembers
    // no log-in.
    void Relaunch() {
        Quit();
        backend = std::make_unique<ScriptedBackend>(server);
        BootOnline();
    }
    bool ControlUsable() { return NodeAt(kControl).GetComponent<Toggle>()->interactable; }
    // The profile record the server keeps for the account `name`.
    std::string StoredProfile(const std::string& name) {
        ScriptedServer::Account* account = server->Find(name);
        if (!account) return "no account";
        auto found = account->record.profileData.find("fly_player");
        return found == account->record.profileData.end() ? "" : found->second;
    }
    // An account of another installation with a best score.
    void AddRival(const std::string& name, long long best, const std::string& profile = "") {
        ScriptedServer::Account rival;
        rival.record.accountId = static_cast<std::int64_t>(server->accounts.size()) + 1;
        rival.record.accountName = name;
        rival.record.accountPassword = OnlineSettings{}.accountPassword;
        if (!profile.empty()) rival.record.profileData["fly_player"] = profile;
        rival.best = best;
        rival.reachedOrder = ++server->clock;
        server->accounts.push_back(rival);
    }
};

}  // namespace sky::test
