// An ad network that tests script: it installs itself for its lifetime, and
// the test decides when the SDK is initialised, when each load succeeds or
// fails, and how a shown ad ends (watched to its end, closed early, never
// displayed). Every event runs inside the call that scripts it, on the test's
// thread, as the main loop would run it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ad_network.h"

namespace sky::test {

class ScriptedAdNetwork : public AdNetwork {
public:
    // How a load is answered when it is asked for.
    enum class Answer { Later, Fill, Fail };

    struct Unit {
        AdEvents events;
        Answer answer = Answer::Later;
        bool loading = false;  // a load waits for Fill or Fail
        bool ready = false;
        bool showing = false;
        bool failNextShow = false;       // the next show reports display failed
        std::vector<std::string> loads;  // the ad unit id of every load asked for
        int shows = 0;                   // shows of a ready ad
    };

    ScriptedAdNetwork();
    ~ScriptedAdNetwork() override;
    ScriptedAdNetwork(const ScriptedAdNetwork&) = delete;
    ScriptedAdNetwork& operator=(const ScriptedAdNetwork&) = delete;

    // AdNetwork.
    void Initialize(const std::string& sdkKey, const std::string& userId, std::function<void()> initialized) override;
    void Subscribe(AdKind kind, AdEvents events) override;
    void Load(AdKind kind, const std::string& adUnitId) override;
    bool IsReady(AdKind kind, const std::string& adUnitId) const override;
    void Show(AdKind kind, const std::string& adUnitId) override;

    // The script. Initialisation completes at once unless this is cleared
    // before the game starts the network; then CompleteInitialization does.
    bool initializeAtOnce = true;
    void CompleteInitialization();
    // Answers the waiting load of `kind`.
    void Fill(AdKind kind);
    void Fail(AdKind kind, const std::string& reason = kAdNoFill);
    // Ends the shown ad: watched to its end (a rewarded video reports its
    // reward first), or closed before its end (no reward).
    void WatchToEnd(AdKind kind, int amount = 1, const std::string& label = "reward");
    void CloseEarly(AdKind kind);
    void Click(AdKind kind);

    Unit& unit(AdKind kind) { return units[Index(kind)]; }
    int LoadCount(AdKind kind) { return static_cast<int>(unit(kind).loads.size()); }

    // What the game started the network with.
    int initializeCalls = 0;
    std::string sdkKey;
    std::string userId;

private:
    static std::size_t Index(AdKind kind) { return kind == AdKind::Interstitial ? 0 : 1; }
    std::array<Unit, 2> units;
    std::function<void()> pendingInitialized;
    AdNetwork* previous = nullptr;
};

}  // namespace sky::test
