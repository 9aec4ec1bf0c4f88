// One running game: its options, the world, the preference store, the
// content and the scene, and the views tools read of it (state, records).
//
// The headless program, the script driver, the tests and the benchmarks all
// run the game through a GameSession, so each of them runs the very same
// game. A session steps a fixed time step (stepSec) unless its caller feeds
// real frame times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/online_settings.h"
#include "platform/ad_network.h"
#include "platform/analytics.h"
#include "platform/backend_client.h"
#include "platform/data_folder_lock.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "platform/world.h"
#include "scene/content.h"

namespace sky {

class FlyGUI;

struct GameOptions {
    std::uint64_t seed = 1;
    std::filesystem::path dataDir;           // empty: $XDG_DATA_HOME/skyturret (or ~/.local/share/skyturret)
    std::filesystem::path contentDir;        // empty: the content folder the build knows
    std::optional<SystemLanguage> language;  // the device's system language
    std::optional<std::string> deviceId;
    std::optional<DateTime> clock;  // the device clock, fixed
    std::string serverUrl;          // the game server's base address; empty: offline (no backend client)
    float stepSec = 1.0f / 60.0f;   // the fixed frame step
    int screenWidthPx = 1280;
    int screenHeightPx = 720;
    bool debugLog = false;  // emit the game's debug lines although the game switches them off
    // The preference store's file operations; null: the real file system
    // (tests put one here that fails a chosen step).
    std::shared_ptr<PrefsFileSystem> prefsFileSystem;
    // The key the store's receipts verify with (64 hex digits): the build's
    // unless told; empty or malformed: nothing can be bought.
    std::string storePublicKey = OnlineSettings{}.storePublicKey;
    // The quality level a game without saved settings starts at (and its new
    // settings record keeps); -1: the engine's default. A saved level wins.
    int firstLaunchQuality = -1;
};

// The process exit code of a game whose data folder another game holds
// (1 is a game that cannot start, 2 a wrong command line, 3 no display).
inline constexpr int kExitDataFolderInUse = 4;

// Why a start failed.
enum class StartFailure {
    None,
    Content,          // the content folder cannot be used
    DataFolderInUse,  // another game holds the data folder
};

// The data folder used when none is given.
std::filesystem::path DefaultDataDirectory();
// The content folder used when none is given: SKYTURRET_CONTENT if set, else
// the content folder of the build.
std::filesystem::path DefaultContentDirectory();

class GameSession {
public:
    explicit GameSession(GameOptions options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Locks the data folder for the life of the session, loads content and
    // the store, builds the scene and wakes it. False with a message when
    // another game holds the data folder, or naming the file when the
    // content cannot be used; Failure() tells which. A folder that cannot be
    // locked at all (read-only, or on a file system without locks) is only
    // warned about.
    bool Start(std::string& error);
    StartFailure Failure() const { return startFailure; }

    World& world() { return *gameWorld; }
    PrefsStore& prefs() { return *store; }
    const GameOptions& options() const { return gameOptions; }
    FlyGUI* gui() const;

    // One frame of the fixed step; the before-frame hook (a bot deciding its
    // inputs) runs first, the after-frame hook last.
    void Frame();
    // One frame of `deltaSec` (the desktop loop's measured frame time);
    // the hooks run around it as for Frame().
    void Frame(float deltaSec);
    // The window (or offscreen target) changed size: the world's screen and
    // every canvas follow. Sizes below 1 pixel are ignored.
    void SetScreenSize(int widthPx, int heightPx);
    // Frames until `seconds` of game time have passed (carrying the rest).
    void Advance(double seconds);
    // How many fixed steps Advance(seconds) runs, taken from the carry as
    // Advance would take them, for a caller that runs the frames itself.
    long long TakeFrames(double seconds);
    void Frames(int count);
    void SetBeforeFrame(std::function<void()> hook) { beforeFrame = std::move(hook); }
    // Runs after each frame (captures, the state file). It only reads the
    // game, so a run with one is the same run.
    void SetAfterFrame(std::function<void()> hook) { afterFrame = std::move(hook); }

    // Runs frames until the boot has ended and the menu's counters show the
    // balances; false if that has not happened within `limitSec` of game time.
    bool RunUntilMenu(double limitSec = 10.0);
    bool MenuReady() const;

    // "loading", "mainMenu", "battle" or "results".
    std::string Screen() const;
    Json State() const;
    // The network's part of the state: whether the installed backend client
    // takes requests, how many requests (backend and plain GETs) wait for
    // their callback, and whether the game has logged in.
    Json OnlineState() const;
    // Requests of the installed clients whose callback has not run yet.
    int RequestsInFlight() const;
    // The four records as committed to the store.
    Json Records() const;

private:
    // With a server address: the HTTP clients and the sandbox store over
    // them, posting to the world's main-thread queue, installed before the
    // scene wakes.
    void ConnectOnline();
    // Uninstalls and destroys them (no callback of theirs runs after); before
    // the world goes, whose queue they post to.
    void DisconnectOnline();

    GameOptions gameOptions;
    std::function<void()> beforeFrame;
    std::function<void()> afterFrame;
    double pendingSec = 0.0;
    StartFailure startFailure = StartFailure::None;
    std::unique_ptr<DataFolderLock> folderLock;  // before the store: let go of after it
    std::unique_ptr<PrefsStore> store;
    std::unique_ptr<GameContent> content;
    std::unique_ptr<World> gameWorld;
    std::unique_ptr<class PhysicsWorld> physics;
    std::unique_ptr<BackendClient> backend;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<AdNetwork> adNetwork;  // the server's house ads, with a server configured
    std::unique_ptr<InAppPurchase> purchases;
    std::unique_ptr<Analytics> analytics;  // over `backend`: goes before it
};

}  // namespace sky
