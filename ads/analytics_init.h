// AnalyticsInit: starts the analytics service with the build's application
// id on its first frame, and once the boot has ended (the settings read, the
// interface language set) reports the launch's one start event, unless the
// settings' `analytics` is off. The game sends no other event.
//
// The choice is read once per launch, when the boot ends: turning analytics
// off in the settings window later in the launch stops the event of the next
// launch, not one already sent; turning it on sends nothing before the next
// launch either. Without a server (offline) the service sends nothing.
#pragma once

#include <string>

#include "ads/ad_settings.h"
#include "platform/scene.h"
#include "platform/sequence.h"

#ifndef SKYTURRET_GAME_VERSION
#define SKYTURRET_GAME_VERSION "0.0.0"
#endif

namespace sky {

class AnalyticsInit : public Component {
public:
    // The application id the service is started with.
    AdSettings settings;
    // The game's version as the start event names it.
    std::string version = SKYTURRET_GAME_VERSION;

    // Whether the launch's start event has been decided (sent or not).
    bool StartDecided() const { return startDecided; }

protected:
    void Start() override;

private:
    Sequence ReportWhenBooted();

    bool startDecided = false;
};

}  // namespace sky
