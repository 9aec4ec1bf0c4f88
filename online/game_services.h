// Game_Services: the installation's online account without any sign-up, its
// public profile (nickname and avatar), the kills of every battle on the
// leaderboard, and the leaderboard's data for its window.
//
// The account name is derived from the device identifier (GetDeviceID,
// LoginGenerator); the password is the one of the build (OnlineSettings).
// Every network operation goes through BackendClient::Instance(); each answer
// arrives in a later frame on the main loop.
//
// States and their transitions:
//
//   | state                 | to                     | by                                   |
//   |-----------------------|------------------------|--------------------------------------|
//   | waiting for client    | logging in             | WaitForClient: isReady, then Connect |
//   | logging in            | connected              | Connected(true)                      |
//   | logging in            | not connected          | Connected(false)                     |
//
// There is no log-out and no retry: the next launch tries again. The wait
// has no forced attempt: only the client's readiness ends it, so a game
// without a client waits (and plays offline) for its whole run.
//
// While not connected the leaderboard control is not interactable and shows
// its "offline" caption, and every profile, score and leaderboard operation
// does nothing (no callback runs), but for the score: the best score not yet
// acknowledged by the server is kept in the preference "unsentScore"
// (committed) and posted after the next successful log-in, and after a later
// successful post, so no battle's result is lost. The key goes only once the
// server has acknowledged a score at least as high.
//
// The profile record stored under "fly_player" is public: other
// installations read it for their leaderboard rows. So it is written with an
// empty plID: the account name is this installation's credential and leaves
// it only in its own log-in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "online/online_settings.h"
#include "platform/json.h"
#include "platform/scene.h"

namespace sky {

class BackendClient;
struct BackendAccount;

class Game_Services : public Component {
public:
    // The profile record; also a leaderboard row. Its JSON lists the seven
    // fields in this order: other installations read it.
    struct PlayerInfo {
        std::int64_t id = 0;  // leaderboard row: the entry's account id
        std::int32_t playerLvl = 0;
        std::string plID;  // local: this installation's account name; row: the name shown
        std::string plNick;
        std::int32_t avatarID = 0;
        std::int32_t rank = 0;  // row: the place, 1 = best
        std::int64_t kill = 0;  // row: the score

        static constexpr auto Fields() {
            return std::tuple{JsonField{"id", &PlayerInfo::id},
                              JsonField{"playerLvl", &PlayerInfo::playerLvl},
                              JsonField{"plID", &PlayerInfo::plID},
                              JsonField{"plNick", &PlayerInfo::plNick},
                              JsonField{"avatarID", &PlayerInfo::avatarID},
                              JsonField{"rank", &PlayerInfo::rank},
                              JsonField{"kill", &PlayerInfo::kill}};
        }
    };

    static Game_Services* init;
    static constexpr const char* kTakenNameError = "This username has already been taken";
    // The preference that keeps the best score the server has not acknowledged.
    static constexpr const char* kUnsentScoreKey = "unsentScore";

    bool connected = false;
    PlayerInfo player;
    OnlineSettings settings;

    void Connect();
    std::string GetDeviceID() const;
    static std::string LoginGenerator(const std::string& value);
    void Connected(bool value);
    void LoadPlayerInfo(const BackendAccount& account);
    void UpdatePlayerData(std::function<void(bool)> callback);
    void UpdateNick(std::function<void(const std::string&)> callback, const std::string& name);
    void UpdateAvatar(std::function<void(bool)> callback, int id);
    void PostScore(int value);
    // The own entry's place (1 = best) and score; place 0 and score 0 when
    // the server holds no entry for this account yet or the lookup failed.
    void LoadPlayerPlace(std::function<void(int place, float score)> callback);
    // The top page as rows, best first. A page that cannot be fetched (or an
    // empty one: the client's answer does not tell them apart) calls nothing.
    void LoadLB(std::function<void(const std::vector<PlayerInfo>& rows)> callback);
    void CreateGroup();
    void JoinGroup();
    void DisplayGroup();

    // The text stored under "fly_player" for `info` (plID left empty).
    static std::string ProfileText(const PlayerInfo& info);

    // Operations for the script driver: the nickname and avatar changes with
    // a callback that only logs, and the account's public side as JSON
    // (connected, nick, avatarID, unsentScore; never the account name).
    void DriverUpdateNick(const std::string& name);
    void DriverUpdateAvatar(int id);
    Json Online() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Sequence WaitForClient();
    void ShowLeaderboardControl(bool usable);
    void KeepUnsentScore(int value);
    // Posts the kept score, if any; the key goes when the server acknowledges it.
    void PostUnsentScore();
    void Acknowledged(int value);
    BackendClient* client() const;
    bool posting = false;  // the kept score is being posted
};

}  // namespace sky
