/*
 * Owns one running game from start to shutdown. Start takes the folder lock, then builds content,
 * store, world, physics and scene, installs the online clients and loads the scene; the destructor
 * takes the clients down first, then the world and the physics. Frames, whether asked for by
 * count, by seconds or until the menu is ready, end in Frame(float), which runs the world between
 * two optional hooks. State and Records describe the game as JSON for outside readers. Store and
 * clients are reached through process-wide slots, so they must be cleared before their objects
 * die.
 */
#include "app/game_session.h"

#include <algorithm>
#include <cstdlib>

#include "battle/battle_layers.h"
#include "battle/enemy.h"
#include "battle/fly_game_controller.h"
#include "battle/player_fly_controller.h"
#include "meta/daily_reward.h"
#include "meta/localization.h"
#include "online/game_services.h"
#include "platform/engine_settings.h"
#include "platform/house_ad_network.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/resources.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/end_game_menu.h"
#include "progression/premium_shop.h"
#include "scene/layout_reload.h"
#include "scene/scene_builder.h"
#include "shell/fly_gui.h"

#ifndef SKYTURRET_DEFAULT_CONTENT_DIR
#define SKYTURRET_DEFAULT_CONTENT_DIR "content"
#endif

namespace sky {
namespace {
// The game's timed sequences keep their frames under this size; their first
// frames are made at start so a battle does not make them.
constexpr std::size_t kPrimedSequenceFrameBytes = 512;
}  // namespace

// A variable that is set but empty counts as unset. XDG_DATA_HOME=/data gives /data/skyturret;
// without it, HOME=/home/a gives /home/a/.local/share/skyturret; with neither, the folder is
// .skyturret under the working directory.
std::filesystem::path DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "skyturret";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "skyturret";
    return std::filesystem::path(".skyturret");
}

std::filesystem::path DefaultContentDirectory() {
    if (const char* dir = std::getenv("SKYTURRET_CONTENT"); dir && *dir) return dir;
    return SKYTURRET_DEFAULT_CONTENT_DIR;
}

GameSession::GameSession(GameOptions options) : gameOptions(std::move(options)) {
    if (gameOptions.dataDir.empty()) gameOptions.dataDir = DefaultDataDirectory();
    if (gameOptions.contentDir.empty()) gameOptions.contentDir = DefaultContentDirectory();
    // The step must be above zero: TakeFrames subtracts it until less than one step is left, which
    // a zero step would never reach.
    if (gameOptions.stepSec <= 0.0f) gameOptions.stepSec = 1.0f / 60.0f;
}

GameSession::~GameSession() {
    // The clients go while the world still exists, because they were built on its main-thread
    // queue and the ad network on the world itself. After a Start that stopped early the owners
    // are null and these calls do nothing.
    DisconnectOnline();
    gameWorld.reset();  // components first: they may still read the store and the physics
    physics.reset();
    // PlayerPrefs holds a plain pointer to the store, so it is cleared before the store member is
    // destroyed, and after the components that may read through it are gone.
    PlayerPrefs::SetStore(nullptr);
}

void GameSession::Frame() { Frame(gameOptions.stepSec); }

// Runs one frame of any length. It leaves pendingSec alone, so frames run this way do not change
// how much time Advance still owes.
void GameSession::Frame(float deltaSec) {
    if (beforeFrame) beforeFrame();
    gameWorld->RunFrame(deltaSec);
    if (afterFrame) afterFrame();
}

void GameSession::SetScreenSize(int widthPx, int heightPx) {
    if (widthPx < 1 || heightPx < 1) return;
    ScreenSize& screen = gameWorld->screen();
    if (screen.widthPx == widthPx && screen.heightPx == heightPx) return;
    screen.widthPx = widthPx;
    screen.heightPx = heightPx;
    std::vector<Canvas*> canvases;
    // Hidden canvases are included; otherwise a window opened after the resize would still be laid
    // out for the old size.
    gameWorld->Root().GetComponentsInChildren<Canvas>(canvases, /*includeInactive=*/true);
    for (Canvas* canvas : canvases) canvas->ApplyScreen(widthPx, heightPx);
}

void GameSession::Advance(double seconds) {
    for (long long count = TakeFrames(seconds); count > 0; --count) Frame();
}

long long GameSession::TakeFrames(double seconds) {
    pendingSec += seconds;
    long long count = 0;
    while (pendingSec + kTimeEpsilonSec >= gameOptions.stepSec) {
        ++count;
        pendingSec -= gameOptions.stepSec;
    }
    // A step granted through the epsilon leaves the rest slightly below zero. It is dropped here,
    // as is a negative argument, so the next call does not start in debt.
    if (pendingSec < 0.0) pendingSec = 0.0;
    return count;
}

void GameSession::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

// Brings the game up. On false, error holds the text and startFailure the kind, and what was built
// so far stays until the destructor. The world may not exist then, so no frame or State call may
// follow a failed start.
bool GameSession::Start(std::string& error) {
    if (gameOptions.debugLog) Debug::SetForced(true);
    Resources::SetRoot(gameOptions.contentDir);
    Device::SetDataDirectory(gameOptions.dataDir);
    Device::SetSystemLanguage(gameOptions.language);
    Device::SetDeviceUniqueIdentifier(gameOptions.deviceId);
    Device::SetClock(gameOptions.clock);
    Localization::Reset();

    // First, so a second game on the folder stops before it reads anything.
    DataFolderLock::Outcome lockOutcome;
    std::string lockError;
    folderLock = DataFolderLock::Take(gameOptions.dataDir, lockOutcome, lockError);
    if (lockOutcome == DataFolderLock::Outcome::InUse) {
        startFailure = StartFailure::DataFolderInUse;
        error = "the data folder \"" + gameOptions.dataDir.string() +
                "\" is in use by another game; close that one, or give this one another --data-dir";
        return false;
    }
    // Only a folder held by another game stops the start. When the lock cannot be taken for some
    // other reason, the game runs without it and says so.
    if (!folderLock)
        Debug::Diagnostic(LogLevel::Warning, "the data folder is not locked (" + lockError +
                                                 "); a second game on it would not be noticed");

    content = std::make_unique<GameContent>();
    std::string contentError;
    if (!LoadGameContent(*content, contentError)) {
        startFailure = StartFailure::Content;
        error = "content " + (gameOptions.contentDir / contentError).string();
        return false;
    }

    store = std::make_unique<PrefsStore>(gameOptions.dataDir / "prefs.json", gameOptions.prefsFileSystem);
    store->Load();
    // Installed before the scene is built, so a component that reads PlayerPrefs while being made
    // finds the loaded values.
    PlayerPrefs::SetStore(store.get());

    gameWorld = std::make_unique<World>();
    gameWorld->screen() = ScreenSize{gameOptions.screenWidthPx, gameOptions.screenHeightPx};
    // Seeded before the scene is built, so random draws made during the build already follow the
    // seed.
    gameWorld->random().Seed(gameOptions.seed);
    // A negative value leaves the world's own quality level. One too high is lowered to the last
    // level: with six levels, 9 would become 5.
    if (gameOptions.firstLaunchQuality >= 0)
        gameWorld->settings().qualityLevel = std::min(gameOptions.firstLaunchQuality, QualitySettings::kLevelCount - 1);
    physics = std::make_unique<PhysicsWorld>(*gameWorld);
    ConfigureBattleLayers(*physics);
    std::string sceneError;
    if (!BuildScene(*gameWorld, *content, sceneError)) {
        startFailure = StartFailure::Content;
        error = "content " + (gameOptions.contentDir / sceneError).string();
        return false;
    }
    if (Node* premium = gameWorld->Find("Canvas/premiumWindow"))
        if (auto* shop = premium->GetComponent<PremiumShop>()) shop->storePublicKey = gameOptions.storePublicKey;
    // Needs the built scene, since it looks up the canvas to set the calendar's address, and comes
    // before LoadScene so that code run by the load finds the clients in place.
    ConnectOnline();
    gameWorld->LoadScene();
    // A designer's edit of a layout file shows without a restart (F5 in the
    // window, or `call Layouts.Reload`); a file that fails leaves the screens
    // as they were and says why.
    gameWorld->operations().Register("Layouts.Reload", nullptr,
                                     [this](const std::vector<std::string>& args, Json&, std::string& why) {
                                         // Capturing this is sound because the operation is
                                         // registered with the world, which the session destroys
                                         // in its own destructor.
                                         if (!args.empty()) {
                                             why = "Layouts.Reload takes no arguments";
                                             return false;
                                         }
                                         if (ReloadScreenLooks(*gameWorld, *content, why)) return true;
                                         Debug::Diagnostic(LogLevel::Error, "layouts not reloaded: " + why);
                                         return false;
                                     });
    gameWorld->pools().WakeAll();
    PrimeSequenceFrames(kPrimedSequenceFrameBytes);
    return true;
}

// With no server address nothing is installed and the slots stay as they are. Otherwise the
// backend and HTTP slots are overwritten, while those for purchases, ads and analytics are filled
// only when empty. The backend has to be made first, as the last three keep working through it.
void GameSession::ConnectOnline() {
    if (gameOptions.serverUrl.empty()) return;
    HttpBackendSettings settings;
    settings.baseUrl = gameOptions.serverUrl;
    backend = MakeHttpBackendClient(settings, gameWorld->mainThread());
    BackendClient::SetInstance(backend.get());
    http = MakeHttpClient(HttpGetSettings{}, gameWorld->mainThread());
    HttpClient::SetInstance(http.get());
    // Gold is bought from the sandbox store of the same server; a test's
    // purchase double, installed already, stays.
    if (!InAppPurchase::Instance()) {
        purchases = std::make_unique<SandboxStore>(*backend, gameOptions.storePublicKey, gameWorld->mainThread());
        InAppPurchase::SetInstance(purchases.get());
    }
    // The calendar asks the game server's clock; offline it has no address
    // and the device clock decides.
    if (Node* canvas = gameWorld->Find("Canvas"))
        if (auto* gui = canvas->GetComponent<FlyGUI>(); gui && gui->rewardPanel)
            gui->rewardPanel->urlGetTime = DailyReward::ClockUrl(gameOptions.serverUrl);
    // The server's house ads; offline the network that never fills stays,
    // and a test's double is left in place.
    if (!AdNetwork::Instance()) {
        adNetwork = std::make_unique<HouseAdNetwork>(*backend, *gameWorld);
        AdNetwork::SetInstance(adNetwork.get());
    }
    // Launches are counted on the same server; offline nothing is sent.
    if (!Analytics::Instance()) {
        analytics = std::make_unique<ServerAnalytics>(*backend, gameOptions.dataDir);
        Analytics::SetInstance(analytics.get());
    }
}

// Empties a slot before destroying the object it points to, so no slot is left pointing at a dead
// client. Calling it when nothing was connected is harmless.
void GameSession::DisconnectOnline() {
    // Only what this session installed: a test's double stays.
    if (backend && BackendClient::Instance() == backend.get()) BackendClient::SetInstance(nullptr);
    if (http && HttpClient::Instance() == http.get()) HttpClient::SetInstance(nullptr);
    if (adNetwork && AdNetwork::Instance() == adNetwork.get()) AdNetwork::SetInstance(nullptr);
    adNetwork.reset();  // before the client it asks
    if (purchases && InAppPurchase::Instance() == purchases.get()) InAppPurchase::SetInstance(nullptr);
    purchases.reset();  // before the backend it buys through
    if (analytics && Analytics::Instance() == analytics.get()) Analytics::SetInstance(nullptr);
    // Also before the backend, which it was built on.
    analytics.reset();
    backend.reset();
    http.reset();
}

// Asks the installed instances and not this session's own members, so a test's double is counted
// too. An empty slot adds nothing.
int GameSession::RequestsInFlight() const {
    int count = 0;
    if (const BackendClient* client = BackendClient::Instance()) count += client->RequestsInFlight();
    if (const HttpClient* client = HttpClient::Instance()) count += client->RequestsInFlight();
    if (const InAppPurchase* store = InAppPurchase::Instance()) count += store->RequestsInFlight();
    return count;
}

Json GameSession::OnlineState() const {
    const BackendClient* client = BackendClient::Instance();
    // What the account service knows of the log-in joins here.
    const Game_Services* services = Game_Services::init;
    return Json{{"ready", client && client->isReady()},
                {"inFlight", RequestsInFlight()},
                {"connected", services && services->connected}};
}

FlyGUI* GameSession::gui() const { return FlyGUI::init; }

// The end of the boot is not enough: the GUI's curMoney and curGold must also have reached the
// player's amounts. With 500 in myData and 120 in curMoney, the menu is not ready yet.
bool GameSession::MenuReady() const {
    const FlyGUI* g = gui();
    if (!g || !g->BootFinished() || !g->myData) return false;
    return g->curMoney == g->myData->money && g->curGold == g->myData->gold;
}

// The limit is in game time, so a slow machine gets as many frames as a fast one. Readiness is
// tested before the time, so a menu that is already up costs no frame, and one that becomes ready
// on the last frame still counts.
bool GameSession::RunUntilMenu(double limitSec) {
    const double until = gameWorld->time().Now() + limitSec;
    while (!MenuReady()) {
        if (gameWorld->time().Now() > until) return false;
        Frame();
    }
    return true;
}

// The order of the tests decides when several panels are active: loading hides everything else,
// and the results window wins over the battle menu that may still be active behind it. When
// nothing is shown, the answer is loading.
std::string GameSession::Screen() const {
    const FlyGUI* g = gui();
    if (!g) return "loading";
    auto shown = [](const Node* node) { return node && node->activeInHierarchy(); };
    if (shown(g->loadingPanel)) return "loading";
    if (g->endGameWindow && shown(&g->endGameWindow->node())) return "results";
    if (shown(g->gameMenu)) return "battle";
    if (shown(g->mainMenu)) return "mainMenu";
    return "loading";
}

// Gathers the snapshot from whatever exists at the moment. Parts whose source is missing, such as
// money before the player's data is there, are left out, while the pilot is then an explicit null.
// Needs the world and the store, so a successful Start.
Json GameSession::State() const {
    Json state = Json::object();
    state["screen"] = Screen();
    state["timeSec"] = gameWorld->time().Now();
    state["frame"] = gameWorld->time().FrameCount();
    state["timeScale"] = gameWorld->time().TimeScale();
    state["lang"] = Localization::langCode();
    // Whether the player's progress reaches the disk (the banner says the same).
    const PrefsCommitStatus& saving = store->CommitStatus();
    state["saveFailed"] = saving.failed;
    if (saving.failed) state["saveError"] = saving.detail;
    state["storeUnreadable"] = saving.readOnly;
    const FlyGUI* g = gui();
    if (g && g->myData) {
        state["money"] = g->myData->money;
        state["gold"] = g->myData->gold;
        state["boxes"] = g->myData->myBoxes;
    }
    if (g) {
        // The labels' text, next to the stored amounts above, lets a reader see whether the
        // display has caught up.
        state["moneyShown"] = g->moneyTmp ? g->moneyTmp->Text() : std::string();
        state["goldShown"] = g->goldTmp ? g->goldTmp->Text() : std::string();
        state["bootFinished"] = g->BootFinished();
    }
    if (!g || g->myPlayers.empty()) {
        state["pilot"] = nullptr;
    } else {
        const PlayerData& pilot = *g->myPlayers.front();
        state["pilot"] = Json{{"level", pilot.playerLevel},
                              {"experience", pilot.playerExpirience},
                              {"freePoints", pilot.playerFreePoints}};
    }
    if (const PlayerFly_Controller* player = PlayerFly_Controller::init) {
        // A float put into JSON directly is widened to double, and 0.1f would then read
        // 0.10000000149011612.
        auto f = [](float v) { return json_detail::ShortestFloat(v); };
        state["player"] = Json{{"hp", f(player->hp)},
                               {"maxHP", f(player->maxHP)},
                               {"dmg", f(player->dmg)},
                               {"armor", f(player->armor)},
                               {"shells", player->curentShellCount},
                               {"belt", player->maxShellCount},
                               {"reloading", player->reloading},
                               {"shooting", player->shooting},
                               {"scoped", player->scoped},
                               {"destroyed", player->destroyed},
                               {"gameStarted", player->gameStarted}};
        state["battle"] = Json{{"kills", f(player->enemyKilledCount)}, {"shots", f(player->shootCount)},
                               {"killingHits", f(player->hitCount)},   {"damageDealt", f(player->enemyDamageDealed)},
                               {"killAll", player->killAll},           {"gamesPlayed", player->gamesPlayed}};
    }
    // The totals a battle starts from.
    if (const Aerocraft_WindowController* hangar = Aerocraft_WindowController::init)
        state["hangar"] =
            Json{{"dmg", hangar->aerocraftDmg}, {"armor", hangar->aerocraftArmor}, {"hp", hangar->aerocraftHp}};
    if (const FlyGame_Controller* battle = FlyGame_Controller::init) {
        int alive = 0;
        std::vector<Enemy*> enemies;
        // Inactive enemies are left out of the search, and a destroyed one that is still active is
        // skipped in the count: 10 found with 3 destroyed gives 7 alive.
        gameWorld->Root().GetComponentsInChildren<Enemy>(enemies, /*includeInactive=*/false);
        for (const Enemy* enemy : enemies)
            if (!enemy->destroyed) ++alive;
        // Adds to the battle object made above when there is a player; without one, the first
        // assignment creates it.
        state["battle"]["started"] = battle->gameStarted;
        state["battle"]["spawnIntervalSec"] = json_detail::ShortestFloat(battle->spwnSpeed);
        state["battle"]["spawned"] = battle->spawnedCount;
        state["battle"]["enemiesAlive"] = alive;
    }
    Json pools = Json::object();
    for (int id : gameWorld->pools().Ids()) pools[std::to_string(id)] = gameWorld->pools().InUse(id);
    state["poolsInUse"] = pools;
    state["online"] = OnlineState();
    // The account's public side only: its name is this installation's credential.
    if (const Game_Services* services = Game_Services::init) state["account"] = services->Online();
    return state;
}

// Gives the stored text of four fixed records, so changes not yet committed do not show. A record
// with no committed text is null.
Json GameSession::Records() const {
    Json records = Json::object();
    for (const char* key : {"gameData", "settings", "missions", "player_0"}) {
        auto text = store->CommittedString(key);
        if (!text) {
            records[key] = nullptr;
            continue;
        }
        // Within a record's limits, like the game's own reading: the answer
        // is written out recursively. Anything else is shown as the text.
        Json parsed;
        std::string problem;
        // A text such as {"a":1} is returned as an object, while a cut-off {"a": comes back as a
        // plain string, so a damaged record is still visible. The condition is evaluated before
        // either branch, so parsed is filled by the time it is moved.
        records[key] = ParseLimitedJson(*text, JsonLimits{}, parsed, problem) ? std::move(parsed) : Json(*text);
    }
    return records;
}

}  // namespace sky
