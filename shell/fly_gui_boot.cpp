// The boot sequence: loading panel, records in a fixed order, main menu.
//
//   | State              | Action on entry                 | Leaves to                                   |
//   |--------------------|---------------------------------|---------------------------------------------|
//   | Start (1st frame)  | steps 1-4: panel, device lang,  | settings check after 0.2 s                  |
//   |                    | bar 10 %, load settings         |                                             |
//   | Settings check     | bar 30 %, load game record      | game record check after 0.2 s, or itself    |
//   |                    |                                 | after 0.3 s and a new settings load         |
//   | Game record check  | bar 40 %, load pilot list       | pilot list check after 0.2 s (or retry)     |
//   | Pilot list check   | bar 50 %, load quest list       | quest list check after 0.2 s (or retry)     |
//   | Quest list check   | bar 60 %                        | final after 0.2 s (or retry)                |
//   | Final              | bar to 100 %, sky, menu, avatar,| language after 0.3 s                        |
//   |                    | skin, daily reward, quest badge |                                             |
//   | Language           | saved language, pending         | ended                                       |
//   |                    | purchases credited, counters    |                                             |
//
// In a normal run the checks come 0.2, 0.4, 0.6 and 0.8 s after the first
// frame, the final step at 1.0 s, the panel hides at 1.2 s and the language
// and counters step runs at 1.3 s. It runs once per launch.
#include "battle/player_fly_controller.h"
#include "meta/daily_reward.h"
#include "meta/localization.h"
#include "meta/localization_labels.h"
#include "meta/map_window_controller.h"
#include "meta/mission_btn_controller.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/ui.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/premium_shop.h"
#include "shell/fly_gui.h"

namespace sky {

Tween FlyGUI::TweenLoadingBar(float barValue, const char* textKey) {
    return Tweens::To([this] { return loadingBar ? loadingBar->Value() : 0.0f; },
                      [this](float value) {
                          if (loadingBar) loadingBar->SetValue(value);
                      },
                      barValue, 0.2f)
        .SetLink(node())
        .OnUpdate([this, textKey] {
            if (!loadingText || !loadingBar) return;
            loadingText->SetText(Localization::getLocalizedString(textKey) + " " +
                                 FormatNumber(loadingBar->Value() * 100.0f, "0.00") + "%");
        });
}

void FlyGUI::LoadingStep(float barValue, const char* textKey) {
    lTween.Complete();  // a finished tween ignores this
    lTween = TweenLoadingBar(barValue, textKey);
}

Sequence FlyGUI::Boot() {
    // 1-3: the panel, in the device's language.
    if (gameMenu) {
        if (auto* rect = gameMenu->GetComponent<RectTransform>()) rect->SetAnchoredPosition({0.0f, 0.0f});
        gameMenu->SetActive(false);
    }
    if (loadingBar) loadingBar->SetValue(0.0f);
    if (loadingPanel) loadingPanel->SetActive(true);
    Localization::setLanguageCode(Localization::converSystemLangToCode(Device::GetSystemLanguage()));

    // 4-8: the records, in order; a load that produced nothing is retried.
    LoadingStep(0.1f, "loading_0");
    LoadGameSettings();
    co_await Wait(0.2f);

    while (!mySettings) {
        co_await Wait(0.3f);
        LoadGameSettings();
    }
    LoadingStep(0.3f, "loading_2");
    LoadGameData();
    co_await Wait(0.2f);

    while (!myData) {
        co_await Wait(0.3f);
        LoadGameData();
    }
    LoadingStep(0.4f, "loading_3");
    LoadingPlayers();
    co_await Wait(0.2f);

    while (myPlayers.empty()) {
        co_await Wait(0.3f);
        LoadingPlayers();
    }
    LoadingStep(0.5f, "loading_4");
    LoadMissions();
    co_await Wait(0.2f);

    while (!myMissions) {
        co_await Wait(0.3f);
        LoadMissions();
    }
    LoadingStep(0.6f, "loading_5");
    co_await Wait(0.2f);

    // 9: the final step.
    lTween.Complete();
    lTween = TweenLoadingBar(1.0f, "loading_0").OnComplete([this] {
        if (loadingPanel) loadingPanel->SetActive(false);
    });
    if (Map_WindowController::init) Map_WindowController::init->LoadMap();
    if (gameBtn) gameBtn->SetActive(true);
    if (mainMenu) mainMenu->SetActive(true);
    // The menu's avatar is always pilot 0's.
    if (btnPlayerImg) btnPlayerImg->sprite = getPlayerAvatarByID(myPlayers.front()->playerAvatar);
    if (myAvatarLevelIcon) myAvatarLevelIcon->sprite = getCurrentPlayerIcon();
    // The hangar's first-frame build came before the game record was loaded,
    // so it is built again from the saved items: the next battle must fly
    // with their totals even if the hangar is never opened.
    if (Aerocraft_WindowController::init) Aerocraft_WindowController::init->LoadData();
    if (PlayerFly_Controller::init) PlayerFly_Controller::init->LoadCurSkin();
    if (rewardPanel) rewardPanel->ActivateWin(true);
    if (Mission_Btn_Controller::init) Mission_Btn_Controller::init->UpdateSingle();
    co_await Wait(0.3f);

    // 10: the saved language. Labels do not follow a language change by
    // themselves, and the menu's labels have by now been filled in the
    // device's language: refresh the ones on screen, so the menu opens in the
    // player's language.
    Localization::setLanguageCode(mySettings->lang);
    Debug::Logf("My Lang; {}", Localization::langCode());
    Localization_Tmp::RefreshActive(node().world(), /*immediately=*/true);

    // 11: the counters count up from what they show (0 after launch). A
    // purchase confirmed but not credited when the last run ended (the game
    // was killed in between) is credited first, so its gold counts up too.
    if (PremiumShop::init) PremiumShop::init->CreditPending();
    UpdateMoney();
    UpdateGold();
    bootFinished = true;
}

}  // namespace sky
