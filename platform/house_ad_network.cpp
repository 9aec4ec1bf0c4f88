/*
 * Runs house ads from request to close, with one unit of state per ad kind and a single screen
 * shared by both. Load sends a request, and HandleAnswer turns the reply into a loaded or an empty
 * unit. Show copies the creative to the screen and holds the game, RunFrameStep counts the ad
 * down, and CloseOnScreen releases the game and reports the impression. State is changed before
 * the matching event is called, so a handler that calls back in meets the new state.
 */
#include "platform/house_ad_network.h"

#include <utility>

#include "platform/game_time.h"

namespace sky {

namespace {
constexpr const char* kRewardLabel = "reward";
constexpr int kRewardAmount = 1;
}  // namespace

HouseAdNetwork::HouseAdNetwork(BackendClient& client_, World& world_) : client(client_), world(world_) {
    world.AddSystem(FramePhase::Input, this);
}

HouseAdNetwork::~HouseAdNetwork() {
    *alive = false;
    // Destroyed with an ad up, the network still gives the world its time and sound back; no
    // hidden event or impression is sent.
    if (showing) Hold(false);
    world.RemoveSystem(FramePhase::Input, this);
}

void HouseAdNetwork::Initialize(const std::string&, const std::string&, std::function<void()> initialized) {
    if (initialized) initialized();
}

void HouseAdNetwork::Subscribe(AdKind kind, AdEvents events) { units[Index(kind)].events = std::move(events); }

void HouseAdNetwork::Load(AdKind kind, const std::string& adUnitId) {
    Unit& unit = units[Index(kind)];
    if (unit.adUnitId == adUnitId) {
        if (unit.state == State::Loading) return;
        if (unit.state == State::Loaded) {
            // A copy: the handler may subscribe anew while it runs.
            if (auto loaded = unit.events.loaded) loaded(adUnitId);
            return;
        }
    }
    unit.adUnitId = adUnitId;
    unit.state = State::Loading;
    // Numbers each load so that only the newest reply counts. If unit A goes out as request 1 and
    // unit B as request 2, A's late reply fails the comparison in HandleAnswer and is dropped.
    const unsigned long long request = ++unit.request;
    unit.loadsSent += 1;
    // The reply holds its own share of the flag, so it can be tested before `this` is touched,
    // even after the network is destroyed.
    const auto flag = alive;
    client.fetchAd(adUnitId, kind == AdKind::Rewarded, [this, flag, kind, request](const AdAnswer& answer) {
        if (*flag) HandleAnswer(kind, request, answer);
    });
}

void HouseAdNetwork::HandleAnswer(AdKind kind, unsigned long long request, const AdAnswer& answer) {
    Unit& unit = units[Index(kind)];
    if (request != unit.request || unit.state != State::Loading) return;  // a reply overtaken by a later load
    if (answer.outcome == AdAnswer::Outcome::Fill) {
        unit.state = State::Loaded;
        unit.creative = answer.creative;
        if (auto loaded = unit.events.loaded) loaded(unit.adUnitId);
        return;
    }
    unit.state = State::Empty;
    unit.lastFailure = answer.outcome == AdAnswer::Outcome::NoFill ? std::string(kAdNoFill) : answer.error;
    if (auto failed = unit.events.loadFailed) failed(unit.adUnitId, unit.lastFailure);
}

bool HouseAdNetwork::IsReady(AdKind kind, const std::string& adUnitId) const {
    const Unit& unit = units[Index(kind)];
    return unit.state == State::Loaded && unit.adUnitId == adUnitId;
}

void HouseAdNetwork::Show(AdKind kind, const std::string& adUnitId) {
    Unit& unit = units[Index(kind)];
    if (!IsReady(kind, adUnitId)) return;
    if (showing) {
        if (auto failed = unit.events.displayFailed) failed("another ad is on screen");
        return;
    }
    // The creative is used up here, and the screen keeps its own copy, so the next ad of this kind
    // can load while this one is showing.
    unit.state = State::Empty;
    screen = AdOnScreen{};
    screen.kind = kind;
    screen.adUnitId = adUnitId;
    screen.creativeId = unit.creative.id;
    screen.picture = unit.creative.picture;
    screen.titleKey = unit.creative.titleKey;
    screen.durationSec = static_cast<float>(unit.creative.durationSec);
    screen.closable = kind == AdKind::Rewarded;
    showing = true;
    Hold(true);
    if (auto displayed = unit.events.displayed) displayed();
    if (auto paid = unit.events.revenuePaid) paid(AdRevenue{adUnitId, 0.0, ""});
}

void HouseAdNetwork::RunFrameStep(World& w) {
    // The finished check makes the end, and with it the reward, happen once per showing.
    if (!showing || screen.finished) return;
    // The hold makes the scaled step 0, so only the unscaled one moves the countdown.
    screen.elapsedSec += w.time().UnscaledDeltaTime();
    if (screen.elapsedSec + static_cast<float>(kTimeEpsilonSec) < screen.durationSec) return;
    screen.elapsedSec = screen.durationSec;
    screen.finished = true;
    screen.closable = true;
    if (screen.kind != AdKind::Rewarded) return;
    if (auto reward = units[Index(AdKind::Rewarded)].events.receivedReward) reward(kRewardAmount, kRewardLabel);
}

void HouseAdNetwork::CloseOnScreen() {
    if (!showing || !screen.closable) return;
    // Copied because the hidden handler may show another ad, which overwrites the screen. Clearing
    // `showing` and releasing the hold first lets that ad start and save the game's own state.
    const AdOnScreen ended = screen;
    showing = false;
    Hold(false);
    client.reportAdImpression(ended.adUnitId, ended.creativeId, ended.finished);
    if (auto hidden = units[Index(ended.kind)].events.hidden) hidden();
}

void HouseAdNetwork::ClickOnScreen() {
    if (!showing) return;
    if (auto clicked = units[Index(screen.kind)].events.clicked) clicked();
}

void HouseAdNetwork::Hold(bool on) {
    GameTime& time = world.time();
    EngineSettings& settings = world.settings();
    if (on) {
        // Must not run twice without a release between, or the ad's own hold would be saved as the
        // game's; Show's check of `showing` ensures that. Sound that was already paused before the
        // ad stays paused after it.
        heldBefore = time.Held();
        audioPausedBefore = settings.audioPaused;
        time.SetHeld(true);
        settings.audioPaused = true;
        return;
    }
    time.SetHeld(heldBefore);
    settings.audioPaused = audioPausedBefore;
}

}  // namespace sky
