// The desktop form of the ad network: house ads from the game server's ad
// units (GET /api/v1/ads/{unitId}?kind=, docs/server-api.md), shown by the
// game as a full-screen card over everything (AdNetwork::OnScreen).
//
// Provides: the AdNetwork operations over the backend client; the ad on
// screen with its countdown on real (unscaled) frame time; while an ad is on
// screen the world's game time is held (the battle and every game clock stop)
// and its sound paused, both put back as they were when it ends.
//
// Per kind, one ad at a time:
//
//   state     event                          next      what is reported
//   empty     Load                           loading   (the request goes out)
//   loading   a creative arrives             loaded    loaded
//   loading   no fill, a refusal, no reply,  empty     load failed, with the reason
//             a malformed or hostile reply
//   loaded    Show (no other ad on screen)   shown     displayed, revenue paid (0, "")
//   loaded    Show while another is shown    loaded    display failed
//   shown     its seconds pass (a video)     shown     received reward (1, "reward")
//   shown     CloseOnScreen when closable    empty     hidden; the impression is recorded
//
// A Load while one is loading waits for that reply; a Load of a loaded ad
// reports loaded again. An interstitial's close control shows after its
// seconds; a video's shows at once, and a video closed before its end reports
// hidden only. A video watched to its end stays on screen, saying its reward
// was received, until the player closes it. House ads earn nothing: revenue
// paid reports 0 with no currency. A tap on the picture reports clicked and
// opens nothing.
//
// The impression (creative id, and whether it was watched to its end) goes
// to the server fire and forget; nothing waits for it.
//
// Threading: main loop only; the client's replies arrive through the main
// thread queue. The network joins the world's input phase, so the countdown
// runs ahead of the frame's interface events and updates.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/ad_network.h"
#include "platform/backend_client.h"
#include "platform/world.h"

namespace sky {

class HouseAdNetwork final : public AdNetwork, private FrameSystem {
public:
    // Both must outlive the network.
    HouseAdNetwork(BackendClient& client, World& world);
    ~HouseAdNetwork() override;
    HouseAdNetwork(const HouseAdNetwork&) = delete;
    HouseAdNetwork& operator=(const HouseAdNetwork&) = delete;

    // AdNetwork. Initialize completes inside the call: the network needs no
    // key, and the server's ad routes need no log-in.
    void Initialize(const std::string& sdkKey, const std::string& userId, std::function<void()> initialized) override;
    void Subscribe(AdKind kind, AdEvents events) override;
    void Load(AdKind kind, const std::string& adUnitId) override;
    bool IsReady(AdKind kind, const std::string& adUnitId) const override;
    void Show(AdKind kind, const std::string& adUnitId) override;
    const AdOnScreen* OnScreen() const override { return showing ? &screen : nullptr; }
    void CloseOnScreen() override;
    void ClickOnScreen() override;

    // Requests sent to the server for `kind`, and the reason of its last
    // failed load ("" before any).
    int LoadsSent(AdKind kind) const { return units[Index(kind)].loadsSent; }
    const std::string& LastLoadFailure(AdKind kind) const { return units[Index(kind)].lastFailure; }

private:
    enum class State { Empty, Loading, Loaded };
    struct Unit {
        AdEvents events;
        State state = State::Empty;
        std::string adUnitId;
        AdCreative creative;
        unsigned long long request = 0;  // the load whose reply counts
        int loadsSent = 0;
        std::string lastFailure;
    };
    static std::size_t Index(AdKind kind) { return kind == AdKind::Interstitial ? 0 : 1; }

    void RunFrameStep(World& world) override;
    void HandleAnswer(AdKind kind, unsigned long long request, const AdAnswer& answer);
    void Hold(bool on);

    BackendClient& client;
    World& world;
    std::array<Unit, 2> units;
    bool showing = false;
    AdOnScreen screen;
    // What the game had before the ad held it: put back exactly.
    bool heldBefore = false;
    bool audioPausedBefore = false;
    // Replies that arrive after the network is gone find this false.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace sky
