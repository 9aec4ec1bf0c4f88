/*
 * Keeps a small state machine for each ad kind: Load sets loading, Fill turns that into ready,
 * Show into showing, and WatchToEnd or CloseEarly ends it. A call that does not fit the current
 * state is ignored, so a script must follow that order. Subscribed handlers run inside these
 * calls, after the state has changed.
 */
#include "tests/common/scripted_ad_network.h"

#include <utility>

namespace sky::test {

// The old instance is saved in the initialiser, before this one replaces it.
ScriptedAdNetwork::ScriptedAdNetwork() : previous(AdNetwork::Instance()) { AdNetwork::SetInstance(this); }

ScriptedAdNetwork::~ScriptedAdNetwork() {
    // A network installed later is left in place.
    if (AdNetwork::Instance() == this) AdNetwork::SetInstance(previous);
}

void ScriptedAdNetwork::Initialize(const std::string& key, const std::string& user, std::function<void()> initialized) {
    ++initializeCalls;
    sdkKey = key;
    userId = user;
    pendingInitialized = std::move(initialized);
    if (initializeAtOnce) CompleteInitialization();
}

void ScriptedAdNetwork::CompleteInitialization() {
    // Emptied before the call, so a second completion does nothing.
    auto done = std::exchange(pendingInitialized, nullptr);
    if (done) done();
}

void ScriptedAdNetwork::Subscribe(AdKind kind, AdEvents events) { unit(kind).events = std::move(events); }

void ScriptedAdNetwork::Load(AdKind kind, const std::string& adUnitId) {
    Unit& u = unit(kind);
    u.loads.push_back(adUnitId);
    // Set before answering, because Fill and Fail ignore a unit that is not loading.
    u.loading = true;
    if (u.answer == Answer::Fill) Fill(kind);
    else if (u.answer == Answer::Fail) Fail(kind);
}

bool ScriptedAdNetwork::IsReady(AdKind kind, const std::string&) const { return units[Index(kind)].ready; }

void ScriptedAdNetwork::Show(AdKind kind, const std::string&) {
    Unit& u = unit(kind);
    if (!u.ready) return;
    // Each fill pays for one show, even a show that fails to display.
    u.ready = false;
    u.shows += 1;
    // The flag clears itself, so only one show fails.
    if (std::exchange(u.failNextShow, false)) {
        // Copies: a handler may subscribe anew while it runs.
        if (auto failed = u.events.displayFailed) failed("scripted display failure");
        return;
    }
    u.showing = true;
    if (auto displayed = u.events.displayed) displayed();
}

void ScriptedAdNetwork::Fill(AdKind kind) {
    Unit& u = unit(kind);
    if (!u.loading) return;
    u.loading = false;
    u.ready = true;
    if (auto loaded = u.events.loaded) loaded(u.loads.back());
}

void ScriptedAdNetwork::Fail(AdKind kind, const std::string& reason) {
    Unit& u = unit(kind);
    if (!u.loading) return;
    u.loading = false;
    if (auto failed = u.events.loadFailed) failed(u.loads.back(), reason);
}

void ScriptedAdNetwork::WatchToEnd(AdKind kind, int amount, const std::string& label) {
    Unit& u = unit(kind);
    if (!u.showing) return;
    // The reward comes before hidden, while the ad still counts as showing; an interstitial only
    // closes.
    if (kind == AdKind::Rewarded) {
        if (auto reward = u.events.receivedReward) reward(amount, label);
    }
    CloseEarly(kind);
}

void ScriptedAdNetwork::CloseEarly(AdKind kind) {
    Unit& u = unit(kind);
    if (!u.showing) return;
    u.showing = false;
    if (auto hidden = u.events.hidden) hidden();
}

// Needs no shown ad.
void ScriptedAdNetwork::Click(AdKind kind) {
    Unit& u = unit(kind);
    if (auto clicked = u.events.clicked) clicked();
}

}  // namespace sky::test
