// The ad network: full-screen interstitial and rewarded video ads, as the
// phone platforms' ad mediation SDKs offer them.
//
// Provides: Initialize with the SDK key and a user identifier, completing
// once the network is ready; per ad kind, Load an ad for an ad unit id, ask
// IsReady, Show; and the events of each kind, subscribed with Subscribe:
//
//   loaded, load failed (with the network's reason), displayed, clicked,
//   hidden (the player closed the ad), display failed, revenue paid (one
//   impression's earnings), and for rewarded ads received reward (an amount
//   and a label, as the ad unit is set up on the network's side).
//
// A network holds at most one loaded ad per kind; showing it uses it up, so
// the caller loads the next one (after hidden or display failed). A rewarded
// video watched far enough reports received reward before hidden; one closed
// early reports hidden only.
//
// One network serves the running game (SetInstance). Without one installed,
// Current() is a network that never fills: initialisation completes, every
// load fails, nothing is ever ready. That is the game's default until the
// desktop form (a house ad served by our server) is installed; tests install
// a double they script.
//
// A network that draws its ads through the game (the desktop form) tells what
// is on screen with OnScreen, and takes the player's close and click with
// CloseOnScreen and ClickOnScreen; the game's presenter draws the card from
// it. A network that draws its own (a phone SDK) has nothing on screen.
//
// Threading: main loop only. Completions and events run on the main loop,
// inside the call that caused them or in a later frame.
#pragma once

#include <functional>
#include <string>

namespace sky {

enum class AdKind { Interstitial, Rewarded };

const char* AdKindName(AdKind kind);

// What one shown ad earned, as the network reports it.
struct AdRevenue {
    std::string adUnitId;
    double amount = 0.0;   // in `currency`
    std::string currency;  // ISO 4217 code, "" when the network gives none
};

// The events of one ad kind; an empty function ignores its event.
struct AdEvents {
    std::function<void(const std::string& adUnitId)> loaded;
    std::function<void(const std::string& adUnitId, const std::string& reason)> loadFailed;
    std::function<void()> displayed;
    std::function<void()> clicked;
    std::function<void()> hidden;
    std::function<void(const std::string& reason)> displayFailed;
    std::function<void(const AdRevenue& revenue)> revenuePaid;
    // Rewarded kind only.
    std::function<void(int amount, const std::string& label)> receivedReward;
};

// The ad a network shows over the game, as its presenter draws it.
struct AdOnScreen {
    AdKind kind = AdKind::Interstitial;
    std::string adUnitId;
    std::string creativeId;
    std::string picture;    // a relative path under the game's content
    std::string titleKey;   // a localization key
    float durationSec = 0;  // an interstitial's time before its close control; a video's length
    float elapsedSec = 0;   // real (unscaled) seconds on screen so far
    bool closable = false;  // the close control shows (a video's at any time: closed early, it pays nothing)
    bool finished = false;  // watched to its end (a video's reward reported)
    float RemainingSec() const { return elapsedSec < durationSec ? durationSec - elapsedSec : 0.0f; }
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    // Starts the network; `initialized` runs once it is ready to load.
    virtual void Initialize(const std::string& sdkKey, const std::string& userId,
                            std::function<void()> initialized) = 0;
    // Replaces the events of `kind` (an empty set unsubscribes).
    virtual void Subscribe(AdKind kind, AdEvents events) = 0;
    // Loads one ad; loaded or load failed follows.
    virtual void Load(AdKind kind, const std::string& adUnitId) = 0;
    virtual bool IsReady(AdKind kind, const std::string& adUnitId) const = 0;
    // Shows the loaded ad; displayed (then hidden) or display failed follows.
    // Without a ready ad it does nothing.
    virtual void Show(AdKind kind, const std::string& adUnitId) = 0;

    // The ad on screen, null when none is (or the network draws its own).
    virtual const AdOnScreen* OnScreen() const { return nullptr; }
    // The player's close: ends the ad on screen when it is closable.
    virtual void CloseOnScreen() {}
    // The player tapped the ad's picture.
    virtual void ClickOnScreen() {}

    // The installed network, or the one that never fills.
    static AdNetwork& Current();
    // Installs a network (null restores the one that never fills). The
    // network must outlive its installation.
    static void SetInstance(AdNetwork* network);
    static AdNetwork* Instance();
};

// The network that never fills: the reason every load fails with.
inline constexpr const char* kAdNoFill = "no fill";

}  // namespace sky
