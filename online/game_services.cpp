/*
 * Obtains an online account named after the device, then exchanges its profile and scores with the
 * backend. Start polls until the client is ready, Connect creates the account or logs in to it,
 * and Connected passes the outcome on to the leaderboard control, the stored profile and a kept
 * score. Profile changes are applied locally first and undone when the save fails. PostScore,
 * KeepUnsentScore, Acknowledged and PostUnsentScore work on one preference holding the best score
 * still to be confirmed. Results come back through callbacks, so the client is looked up again
 * when needed instead of being held in a member.
 */
#include "online/game_services.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "platform/backend_client.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

constexpr float kClientPollSec = 0.5f;
// The server takes scores from 0 to this; a kill count is far below it.
constexpr int kMaxScore = 1000000000;
// A stored profile is a small record; anything deeper or longer is not one.
const JsonLimits kProfileLimits{.maxBytes = 4096, .maxDepth = 4};

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// Accepts only a whole, non-negative decimal and gives 0 for anything else. "42" gives 42; "42x"
// leaves ptr short of the end, "-5" is negative, and an empty or overflowing text sets ec.
std::int64_t ParseAccountId(const std::string& text) {
    std::int64_t id = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, id);
    if (ec != std::errc() || ptr != end || id < 0) return 0;
    return id;
}

}  // namespace

Game_Services* Game_Services::init = nullptr;

void Game_Services::Awake() {
    init = this;
    SKY_EXPOSE(Game_Services, Connect);
    SKY_EXPOSE(Game_Services, GetDeviceID);
    SKY_EXPOSE(Game_Services, PostScore);
    SKY_EXPOSE(Game_Services, CreateGroup);
    SKY_EXPOSE(Game_Services, JoinGroup);
    SKY_EXPOSE(Game_Services, DisplayGroup);
    SKY_EXPOSE(Game_Services, Online);
    // The driver's forms: the callback only logs what is in effect afterwards.
    Expose(*this, "Game_Services.UpdateNick", &Game_Services::DriverUpdateNick);
    Expose(*this, "Game_Services.UpdateAvatar", &Game_Services::DriverUpdateAvatar);
}

// An instance that is already connected only refreshes the control; a second log-in would repeat
// the profile load and the score post.
void Game_Services::Start() {
    ShowLeaderboardControl(connected);
    if (connected) return;
    StartSequence(WaitForClient());
}

// The pointer is cleared only while it still names this instance, so destroying an older one does
// not drop a successor that has set it in Awake.
void Game_Services::OnDestroy() {
    if (init == this) init = nullptr;
}

BackendClient* Game_Services::client() const { return BackendClient::Instance(); }

// ---------------------------------------------------------------- log-in

Sequence Game_Services::WaitForClient() {
    // The client is looked up on each pass because it may appear later than this component, and it
    // may exist for a while before it is ready.
    while (!client() || !client()->isReady()) {
        co_await Wait(kClientPollSec);
        Debug::Log("W8");
    }
    Connect();
}

std::string Game_Services::GetDeviceID() const { return LoginGenerator(Device::DeviceUniqueIdentifier()); }

// Skips the first 4 characters and takes between 4 and 12 of the rest, in upper case. An
// identifier of 8 characters, "abcd1234", gives "1234"; one of 32 gives its characters at indexes
// 4 to 15. A short "ab1" is padded to "AB10". The result names the account, so changing this rule
// would lead existing installations to a different name.
std::string Game_Services::LoginGenerator(const std::string& value) {
    std::string name;
    if (value.size() >= 8) {
        const size_t count = std::clamp<size_t>(value.size() - 4, 4, 12);
        name = value.substr(4, count);
    } else {
        // Too short for the rule (which needs 8): the whole identifier, so
        // two short ones stay apart, padded to the 4 characters a name needs.
        name = value;
        name.resize(std::max<size_t>(name.size(), 4), '0');
    }
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The preference "player" chooses the path. When it is empty, an account is created under the
// derived name, and a taken name turns into a log-in; when it is filled, the log-in uses the saved
// name directly. Each path that gets an answer ends in Connected, which is the one place where the
// state changes.
void Game_Services::Connect() {
    BackendClient* backend = client();
    if (!backend) {
        Connected(false);
        return;
    }
    const std::string name = GetDeviceID();
    const std::string saved = PlayerPrefs::GetString("player");
    // The name is captured by value because the callbacks that use this run after Connect has
    // returned and its locals are gone.
    auto remember = [name] {
        PlayerPrefs::SetString("player", name);
        PlayerPrefs::Save();
    };
    if (saved.empty()) {
        BackendAccount account;
        account.accountName = name;
        account.accountPassword = settings.accountPassword;
        backend->saveAccount(account, [this, name, remember](bool success, const std::string& error) {
            if (success) {
                remember();
                Connected(true);
            } else if (error == kTakenNameError) {
                // The account exists (a reinstall on this device): log in to it.
                BackendClient* again = client();
                // This runs when the answer arrives, not when Connect was called, so the client is
                // fetched and checked again instead of reusing the earlier pointer.
                if (!again) {
                    Connected(false);
                    return;
                }
                again->logIn(name, settings.accountPassword, [this, remember](bool loggedIn, const std::string&) {
                    remember();
                    Connected(loggedIn);
                });
            } else {
                Connected(false);
            }
        });
        return;
    }
    Debug::LogError("Have Saved Player");
    backend->logIn(saved, settings.accountPassword, [this, remember](bool loggedIn, const std::string&) {
        remember();
        Connected(loggedIn);
    });
}

// The flag is set before anything else because PostUnsentScore returns at once while it is false.
// A failed log-in stops after updating the control, so the local profile and the kept score stay
// as they were.
void Game_Services::Connected(bool value) {
    connected = value;
    ShowLeaderboardControl(value);
    if (!value) return;
    player.plID = GetDeviceID();
    const BackendAccount* account = client() ? client()->currentAccount() : nullptr;
    if (account) LoadPlayerInfo(*account);
    Debug::Log("Login success: ID " + std::to_string(account ? account->accountId : 0));
    PostUnsentScore();
}

// The button and the offline caption are set as opposites. The GUI and both of its parts are
// optional, so this may run before they exist.
void Game_Services::ShowLeaderboardControl(bool usable) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui) return;
    if (gui->lbButton) gui->lbButton->interactable = usable;
    if (gui->lbOffline) gui->lbOffline->SetActive(!usable);
}

// ---------------------------------------------------------------- profile

void Game_Services::LoadPlayerInfo(const BackendAccount& account) {
    // An account without a stored record, such as a newly created one, keeps the local defaults
    // and logs no warning.
    auto stored = account.profileData.find("fly_player");
    if (stored == account.profileData.end()) return;
    Json parsed;
    std::string problem;
    // The record is read into a separate value, so one that fails halfway leaves the player's
    // nickname and avatar untouched.
    PlayerInfo info;
    if (!ParseLimitedJson(stored->second, kProfileLimits, parsed, problem) || !FromJson(parsed, info, problem)) {
        Debug::Diagnostic(LogLevel::Warning, "the account's stored profile is not read: " + problem);
        return;
    }
    player.plNick = parsed.contains("plNick") ? info.plNick : info.plID;
    // A negative avatar id from the record becomes 0.
    player.avatarID = std::max(info.avatarID, 0);
}

std::string Game_Services::ProfileText(const PlayerInfo& info) {
    // Clearing the name in a copy keeps player.plID intact for this installation.
    PlayerInfo stored = info;
    stored.plID.clear();
    return ToJsonText(stored);
}

// Stores the whole local profile, so callers change player first and then call this. The callback
// runs once the save is answered, with false when it failed.
void Game_Services::UpdatePlayerData(std::function<void(bool)> callback) {
    if (!connected || !client() || !client()->currentAccount()) return;
    // Working on a copy leaves the client's current account unchanged by the edit, and the other
    // entries of profileData are sent back as they were.
    BackendAccount account = *client()->currentAccount();
    account.profileData["fly_player"] = ProfileText(player);
    client()->saveAccount(account, [callback = std::move(callback)](bool success, const std::string&) {
        if (callback) callback(success);
        Debug::Logf("Update Data {0}", TrueFalse(success));
    });
}

// The new name shows locally at once, before the save is answered. The callback receives the name
// in effect afterwards: the new one on success, the restored old one on failure.
void Game_Services::UpdateNick(std::function<void(const std::string&)> callback, const std::string& name) {
    if (!connected) {
        Debug::LogError("Not Connected");
        return;
    }
    const std::string old = player.plNick;
    player.plNick = name;
    UpdatePlayerData([this, old, callback = std::move(callback)](bool success) {
        if (!success) player.plNick = old;
        if (callback) callback(player.plNick);
    });
}

// Follows the same apply, save and restore steps as UpdateNick, but reports success or failure
// instead of the value in effect.
void Game_Services::UpdateAvatar(std::function<void(bool)> callback, int id) {
    if (!connected) return;
    const int old = player.avatarID;
    player.avatarID = id;
    UpdatePlayerData([this, old, callback = std::move(callback)](bool success) {
        if (!success) player.avatarID = old;
        if (callback) callback(success);
    });
}

void Game_Services::DriverUpdateNick(const std::string& name) {
    UpdateNick([](const std::string& nick) { Debug::Log("Nick: " + nick); }, name);
}

void Game_Services::DriverUpdateAvatar(int id) {
    UpdateAvatar([](bool success) { Debug::Logf("Avatar {0}", TrueFalse(success)); }, id);
}

// ---------------------------------------------------------------- scores

void Game_Services::PostScore(int value) {
    // Clamping comes first, so a kept score obeys the same range as a posted one; -3 becomes 0.
    value = std::clamp(value, 0, kMaxScore);
    if (!connected || !client()) {
        KeepUnsentScore(value);
        return;
    }
    client()->submitScore(std::to_string(value), settings.leaderboardId, [this, value](bool success) {
        Debug::Log(success ? "Success" : "Failed");
        if (success) Acknowledged(value);
        else KeepUnsentScore(value);
    });
}

// Only a higher score replaces the kept one. With 12 kept, 9 or another 12 changes nothing, while
// 15 is written and committed.
void Game_Services::KeepUnsentScore(int value) {
    if (PlayerPrefs::HasKey(kUnsentScoreKey) && PlayerPrefs::GetInt(kUnsentScoreKey) >= value) return;
    PlayerPrefs::SetInt(kUnsentScoreKey, value);
    PlayerPrefs::Save();
}

// With 12 kept, an acknowledged 15 removes the key. An acknowledged 9 proves nothing about the 12,
// so the kept score is posted in turn; this also covers a higher score kept while a lower one was
// on its way.
void Game_Services::Acknowledged(int value) {
    if (!PlayerPrefs::HasKey(kUnsentScoreKey)) return;
    // The server keeps the best: one at least as high covers the kept one.
    if (PlayerPrefs::GetInt(kUnsentScoreKey) <= value) {
        PlayerPrefs::DeleteKey(kUnsentScoreKey);
        PlayerPrefs::Save();
        return;
    }
    PostUnsentScore();
}

// The posting flag allows one post of the kept score at a time. A failed post leaves the key in
// place and does not try again by itself; the next log-in or successful post does.
void Game_Services::PostUnsentScore() {
    if (posting || !connected || !client() || !PlayerPrefs::HasKey(kUnsentScoreKey)) return;
    const int value = std::clamp(PlayerPrefs::GetInt(kUnsentScoreKey), 0, kMaxScore);
    posting = true;
    client()->submitScore(std::to_string(value), settings.leaderboardId, [this, value](bool success) {
        // The flag must drop before Acknowledged runs, since that may call PostUnsentScore again,
        // which would return at once if the flag were still set.
        posting = false;
        Debug::Log(success ? "Success" : "Failed");
        if (success) Acknowledged(value);
    });
}

void Game_Services::LoadPlayerPlace(std::function<void(int place, float score)> callback) {
    if (!connected || !client() || !client()->currentAccount()) return;
    client()->fetchAccountScore(settings.leaderboardId, *client()->currentAccount(), ScoreInterval::Total, 1,
                                [callback = std::move(callback)](const ScoreEntry* entry, int, const std::string&) {
                                    if (!callback) return;
                                    // Places start at 1, so a missing entry and one with a lower
                                    // place are both reported as 0 and 0.
                                    if (entry && entry->place >= 1) callback(entry->place, entry->PointsAsFloat());
                                    else callback(0, 0.0f);
                                });
}

void Game_Services::LoadLB(std::function<void(const std::vector<PlayerInfo>& rows)> callback) {
    if (!connected || !client()) return;
    client()->fetchTopScores(settings.leaderboardId, ScoreScope::AllTime, 1, 10,
                             [callback = std::move(callback)](const std::vector<ScoreEntry>& entries) {
                                 if (entries.empty() || !callback) return;
                                 std::vector<PlayerInfo> rows;
                                 rows.reserve(entries.size());
                                 for (const ScoreEntry& entry : entries) {
                                     PlayerInfo row;
                                     auto stored = entry.account.profileData.find("fly_player");
                                     if (stored != entry.account.profileData.end()) {
                                         Json parsed;
                                         std::string problem;
                                         // A fresh record for each entry means that a profile that
                                         // cannot be read adds none of its fields; its row still
                                         // appears, with the defaults.
                                         PlayerInfo read;
                                         if (ParseLimitedJson(stored->second, kProfileLimits, parsed, problem) &&
                                             FromJson(parsed, read, problem))
                                             row = std::move(read);
                                     }
                                     // These come after the profile is copied in and overwrite its
                                     // own rank, id and kill, so the leaderboard entry decides
                                     // them whatever the record says.
                                     row.rank = entry.place;
                                     row.id = ParseAccountId(entry.accountId);
                                     row.kill = entry.points;
                                     row.plID = !row.plNick.empty() ? row.plNick : entry.account.accountName;
                                     rows.push_back(std::move(row));
                                 }
                                 callback(rows);
                             });
}

// ---------------------------------------------------------------- groups

void Game_Services::CreateGroup() {
    // The group operations depend on the current account, not on the connected flag, and they only
    // log their outcome.
    if (!client() || !client()->currentAccount()) return;
    BackendGroup group;
    group.groupName = "Test Group";
    group.members.push_back(*client()->currentAccount());
    client()->saveGroup(
        group, [](bool success, const std::string&) { Debug::Log(std::string("Group saved: ") + TrueFalse(success)); });
}

void Game_Services::JoinGroup() {
    if (!client() || !client()->currentAccount()) return;
    BackendGroup group;
    group.groupName = "Test Group";
    client()->joinGroup(group, [](bool success, const std::string& error) {
        Debug::Log(std::string("Group joined: ") + TrueFalse(success) + " Error: " + error);
    });
}

void Game_Services::DisplayGroup() {
    if (!client() || !client()->currentAccount()) return;
    client()->fetchMemberships(client()->currentAccount()->accountId,
                               [](const std::vector<BackendGroup>& groups, const std::string&) {
                                   Debug::Log(std::to_string(groups.size()));
                                   for (const BackendGroup& group : groups)
                                       Debug::Log("Group Name: " + group.groupName);
                               });
}

// ---------------------------------------------------------------- driver

Json Game_Services::Online() const {
    Json online = Json::object();
    online["connected"] = connected;
    online["nick"] = player.plNick;
    online["avatarID"] = player.avatarID;
    // An empty Json value marks that no score is kept, which differs from a kept score of 0.
    online["unsentScore"] = PlayerPrefs::HasKey(kUnsentScoreKey) ? Json(PlayerPrefs::GetInt(kUnsentScoreKey)) : Json();
    return online;
}

}  // namespace sky
