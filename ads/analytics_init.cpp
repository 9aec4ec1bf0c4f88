/*
 * Activates analytics at once, then leaves a sequence waiting for the boot to end before it
 * decides on the start report.
 */
#include "ads/analytics_init.h"

#include "meta/localization.h"
#include "platform/analytics.h"
#include "shell/fly_gui.h"
#include "shell/records.h"

namespace sky {

void AnalyticsInit::Start() {
    Analytics::Current().Activate(settings.analyticsAppId);
    StartSequence(ReportWhenBooted());
}

Sequence AnalyticsInit::ReportWhenBooted() {
    co_await WaitUntil([] { return FlyGUI::init && FlyGUI::init->BootFinished(); });
    // Set before the checks, so it turns true even when nothing is reported.
    startDecided = true;
    const FlyGUI* gui = FlyGUI::init;
    if (!gui || !gui->mySettings || !gui->mySettings->analytics) co_return;
    Analytics::Current().ReportStart(version, Localization::langCode());
}

}  // namespace sky
