// Switching the interface language with every window built (each one opened
// once, so every layout label has run and every code-set text has been
// written): the time from the switch until every active label and every text
// the windows write themselves show the new language, and what the switch
// costs the frames it spans. The labels follow 0.1 s of game time after the
// switch by design; the figures are the processor time of the switch and of
// the frames up to and including the one that refreshes (the switch saves
// the settings, a committed file write, reported apart), each switch
// alternating English and Spanish so that every one loads a table.
//
// A steady frame with the calendar or with the settings window open: the
// heap allocations, which must be none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/script_driver.h"
#include "bench/bench_game.h"
#include "bench/frame_allocations.h"
#include "bench/quiet_main.h"
#include "meta/daily_reward.h"
#include "meta/localization.h"
#include "meta/localization_labels.h"
#include "meta/settings_window_controller.h"
#include "platform/ui.h"
#include "progression/aerocraft_window_controller.h"

namespace {

using namespace sky::bench;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

bool Tap(sky::GameSession& session, const std::string& path) {
    std::ostringstream out;
    sky::ScriptDriver driver(session, out);
    return driver.RunLine("tap " + path) && out.str().find("error") == std::string::npos;
}

// Opens each window from the menu once, lets it fill and closes it; the
// calendar and the hangar (with a detail line) stay open, then the settings
// window opens over them. False when a control is missing.
bool BuildEveryWindow(sky::GameSession& session) {
    auto* gui = sky::FlyGUI::init;
    gui->rewardPanel->ActivateWin(true);
    session.Frames(2);
    const std::pair<const char*, const char*> windows[] = {
        {"Canvas/mainMenu/questBtn", "Canvas/questWindow/window/closeBtn"},
        {"Canvas/mainMenu/mapBtn", "Canvas/mapWindow/window/closeBtn"},
        {"Canvas/mainMenu/shopBtn", "Canvas/shopWindow/window/closeBtn"},
        {"Canvas/mainMenu/playerBtn", "Canvas/pilotWindow/window/closeBtn"},
        {"Canvas/mainMenu/warehouseBtn", "Canvas/storeWindow/window/closeBtn"},
    };
    for (const auto& [open, close] : windows) {
        if (!Tap(session, open)) return false;
        session.Advance(2.0);
        if (!Tap(session, close)) return false;
        session.Frame();
    }
    gui->EndGameMenuActivate(3, 300, 30, 3);
    session.Advance(5.0);
    gui->MainMenuActivate();
    session.Frame();
    if (!Tap(session, "Canvas/mainMenu/aeroplaneBtn")) return false;
    session.Advance(1.0);
    auto* hangar = sky::Aerocraft_WindowController::init;
    hangar->ShowItemInfo(hangar->myItems[2]);
    if (!Tap(session, "Canvas/mainMenu/settingsBtn")) return false;
    session.Advance(0.5);
    return true;
}

// Every active layout label shows its key's text in the current language.
bool ActiveLabelsShowTheLanguage(sky::World& world, std::vector<sky::Localization_Tmp*>& labels) {
    labels.clear();
    world.Root().GetComponentsInChildren<sky::Localization_Tmp>(labels, /*includeInactive=*/false);
    for (auto* label : labels)
        if (label->IsActiveAndEnabled() && label->t &&
            label->t->Text() != sky::Localization::getLocalizedString(label->key))
            return false;
    return true;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void BM_LanguageSwitchWithEveryWindowBuilt(benchmark::State& state) {
    auto data = FreshDirectory("language-switch");
    auto session = StartGame(data, 5);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    if (!BuildEveryWindow(*session)) {
        state.SkipWithError("a window's control is missing");
        return;
    }
    auto* settings = session->world().Root().GetComponentInChildren<sky::Settings_WindowController>(false);
    auto* dayText = session->world().Find("Canvas/rewardPanel/rewWin/cells/Day28/dayTxt");
    auto* title = session->world().Find("Canvas/settingsWindow/window/title");
    if (!settings || !dayText || !title) {
        state.SkipWithError("the settings window or the calendar is missing");
        return;
    }
    std::vector<sky::Localization_Tmp*> labels;
    std::vector<double> switchMs;
    std::vector<double> callMs;
    std::vector<double> worstFrameMs;
    long long frames = 0;
    int index = 0;
    for (auto _ : state) {
        const int language = (index++ % 2 == 0) ? 3 : 1;  // es, en
        auto* dayLabel = dayText->GetComponent<sky::Label>();
        const std::string dayBefore = dayLabel->Text();
        auto start = Clock::now();
        settings->SwitchLanguage(language);
        double spent = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        callMs.push_back(spent);
        double worst = 0.0;
        // Frames until the calendar's last day (a code-set text on a window
        // under the settings window) has changed: the refresh frame.
        for (int f = 0; f < 60 && dayLabel->Text() == dayBefore; ++f) {
            start = Clock::now();
            session->Frame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            spent += ms;
            worst = std::max(worst, ms);
            ++frames;
        }
        state.PauseTiming();
        if (dayLabel->Text() == dayBefore || !ActiveLabelsShowTheLanguage(session->world(), labels))
            state.SkipWithError("a label kept the old language");
        switchMs.push_back(spent);
        worstFrameMs.push_back(worst);
        state.ResumeTiming();
    }
    // What one refresh reaches: the active labels and the code-set writers.
    const int refreshed = sky::Localization_Tmp::RefreshActive(&session->world(), /*immediately=*/true);
    ActiveLabelsShowTheLanguage(session->world(), labels);
    const auto activeLabels = std::count_if(
        labels.begin(), labels.end(), [](const sky::Localization_Tmp* label) { return label->IsActiveAndEnabled(); });
    state.counters["median_ms"] = Percentile(switchMs, 0.5);
    state.counters["worst_ms"] = Percentile(switchMs, 1.0);
    // The switch itself, which saves the settings (a committed file write).
    state.counters["switch_call_median_ms"] = Percentile(callMs, 0.5);
    state.counters["switch_call_worst_ms"] = Percentile(callMs, 1.0);
    state.counters["refresh_frame_worst_share_of_budget"] = Percentile(worstFrameMs, 1.0) / kFrameBudgetMs;
    state.counters["frames_until_shown"] =
        static_cast<double>(frames) / static_cast<double>(std::max<size_t>(switchMs.size(), 1));
    state.counters["active_labels"] = static_cast<double>(activeLabels);
    state.counters["code_set_writers"] = static_cast<double>(refreshed - activeLabels);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_LanguageSwitchWithEveryWindowBuilt)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_AllocationsPerCalendarFrame(benchmark::State& state) {
    auto data = FreshDirectory("calendar-allocs");
    auto session = StartGame(data, 5);
    if (!session) {
        state.SkipWithError("the game did not start");
        return;
    }
    sky::FlyGUI::init->rewardPanel->ActivateWin(true);
    session->Frames(120);  // the clock check decided; today's cell pulses
    CountFrameAllocations(state, *session);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_AllocationsPerCalendarFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_AllocationsPerSettingsFrame(benchmark::State& state) {
    auto data = FreshDirectory("settings-allocs");
    auto session = StartGame(data, 5);
    if (!session || !Tap(*session, "Canvas/mainMenu/settingsBtn")) {
        state.SkipWithError("the game did not start");
        return;
    }
    session->Frames(30);
    CountFrameAllocations(state, *session);
    session.reset();
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_AllocationsPerSettingsFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
