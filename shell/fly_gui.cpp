/*
 * Moves the scene between menu, battle and results by showing and hiding root nodes, and keeps the
 * money and gold readouts in step with the game record. A battle runs from SwitchToGame through
 * EndGameMenuActivate to MainMenuActivate, which pays outstanding rewards before it recounts the
 * balances. Records are missing until the boot sequence loads them and widgets may be unset, so
 * the code tests for both before use. Box and share credits change the shared record in place and
 * save it at once.
 */
#include "shell/fly_gui.h"

#include <algorithm>
#include <cmath>

#include "ads/ads_controller.h"
#include "battle/player_fly_controller.h"
#include "meta/mission_btn_controller.h"
#include "online/rate_app.h"
#include "platform/camera.h"
#include "platform/game_time.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/operations.h"
#include "platform/picture.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/saturating.h"
#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "progression/end_game_menu.h"

namespace sky {

// Null until a FlyGUI wakes, and again once the published one is destroyed.
FlyGUI* FlyGUI::init = nullptr;

namespace {

// RandomNameGenerator takes the array sizes with std::size, so names can be added or removed here
// without another change.
const char* const kMaleNames[] = {"Александр", "Алексей", "Андрей", "Артем",   "Виктор", "Даниил",
                                  "Дмитрий",   "Егор",    "Илья",   "Кирилл",  "Максим", "Марк",
                                  "Михаил",    "Роман",   "Степан", "Тимофей", "Ярослав"};
const char* const kFemaleNames[] = {"Александра", "Алиса",    "Анастасия", "Анна",  "Арина",     "Валерия",   "Варвара",
                                    "Вероника",   "Виктория", "Дарья",     "Ева",   "Екатерина", "Елизавета", "Кира",
                                    "Маргарита",  "Мария",    "Полина",    "София", "Таисия",    "Ульяна"};

}  // namespace

void FlyGUI::Awake() {
    init = this;
    // Until the settings load: then the record's frame cap holds.
    Application::SetTargetFrameRate(60);
    // The debug lines every component writes are for developers; a normal run
    // emits none of them.
    Debug::SetEnabled(false);
    ExposeOperations();
}

// Boot is a coroutine that waits between its steps, so the game record, pilots and quests are not
// loaded yet when Start returns.
void FlyGUI::Start() { StartSequence(Boot()); }

void FlyGUI::OnDestroy() {
    // Only the published instance clears the pointer: if another one has woken since, it stays
    // published.
    if (init == this) init = nullptr;
}

// ---------------------------------------------------------------- pictures

const Picture* FlyGUI::getPlayerAvatarByID(int id) {
    // Must come before the clamp: an empty list would give std::clamp an upper bound of -1 below
    // its lower bound 0, which is undefined.
    if (playerAvatars.empty()) return nullptr;
    // An id out of range gets the nearest picture: with 10 avatars, 12 becomes 9 and -1 becomes 0.
    id = std::clamp(id, 0, static_cast<int>(playerAvatars.size()) - 1);
    Debug::LogErrorf("Get Avatar : {}", id);
    return playerAvatars[static_cast<size_t>(id)];
}

int FlyGUI::getAvatarCount() const { return static_cast<int>(playerAvatars.size()); }

const Picture* FlyGUI::getPlayerLevelIconByID(int id) const {
    // Unlike an avatar id, a level icon id out of range gives null, not the nearest picture.
    if (id < 0 || id >= static_cast<int>(playerLevelIcon.size())) return nullptr;
    return playerLevelIcon[static_cast<size_t>(id)];
}

const Picture* FlyGUI::getCurrentPlayerIcon() const {
    if (!myData || playerLevelIcon.empty()) return nullptr;
    int selected = myData->playerSelected;
    // Also covers the time before the pilots load, when the list is empty and no selection is
    // valid.
    if (selected < 0 || selected >= static_cast<int>(myPlayers.size())) return nullptr;
    int last = std::min(6, static_cast<int>(playerLevelIcon.size()) - 1);
    // One icon per five levels, held at the last: level 12 gives 12 / 5 = 2, while level 50 gives
    // 10, cut to 6 or to the last picture when there are fewer than seven.
    int index = std::clamp(myPlayers[static_cast<size_t>(selected)]->playerLevel / 5, 0, last);
    return playerLevelIcon[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- currency displays

void FlyGUI::UpdateMoney() {
    if (!myData) return;
    // Counts from the value on display to the record's balance, so call it after the record has
    // changed. The lambdas capture this, hence the link to the node.
    Tweens::To([this] { return curMoney; }, [this](int value) { curMoney = value; }, myData->money, 0.2f)
        .SetLink(node())
        .OnUpdate([this] {
            if (moneyTmp) moneyTmp->SetText(GetSuffixValue(curMoney));
        });
}

void FlyGUI::UpdateGold() {
    if (!myData) return;
    Tweens::To([this] { return curGold; }, [this](int value) { curGold = value; }, myData->gold, 0.2f)
        .SetLink(node())
        .OnUpdate([this] {
            if (goldTmp) goldTmp->SetText(GetSuffixValue(curGold));
        });
}

std::string FlyGUI::GetSuffixValue(int value) { return GetSuffixValue(static_cast<double>(value)); }

std::string FlyGUI::GetSuffixValue(double value) {
    // No balance is NaN or infinite; should one reach a display it reads 0
    // (dividing an infinity by 1000 would never end).
    if (!std::isfinite(value)) return "0";
    // Negative values leave here too, so they never get a suffix.
    if (value < 1000.0) return FormatNumber(value, "0");
    int divisions = 0;
    // 1,500,000 becomes 1500, then 1.5, after two divisions, and reads "1.5M".
    while (value >= 1000.0) {
        value /= 1000.0;
        ++divisions;
    }
    // An int balance ends near 2.1 billion, which takes three divisions, so "B" is the largest
    // suffix one needs.
    const char* suffix = divisions == 1 ? "K" : divisions == 2 ? "M" : divisions == 3 ? "B" : "";
    return FormatNumber(value, "0.##") + suffix;
}

// ---------------------------------------------------------------- menu switching

void FlyGUI::SwitchToGame(bool _value) {
    LoadGameInfo();
    if (gameMenu) gameMenu->SetActive(_value);
    if (mainMenu) mainMenu->SetActive(!_value);
    // Counted on every switch, with either argument; saved with the next
    // settings save.
    if (mySettings) mySettings->playedGames = SaturatingAdd(mySettings->playedGames, 1);
    if (_value) {
        // Exactly one aiming control is switched on: the joystick for 0, which is also the default
        // when nothing is stored, and the touchpad for any other value.
        const int conn = PlayerPrefs::GetInt("conn", 0);
        if (myJoistic) myJoistic->node().SetActive(conn == 0);
        if (myTouchPad) myTouchPad->node().SetActive(conn != 0);
    }
}

void FlyGUI::LoadGameInfo() {
    if (myHpImage) myHpImage->SetValue(1.0f);
    if (enemyCount) enemyCount->SetText("x0");
}

void FlyGUI::EndGameMenuActivate(float _kill, float _dmgD, float _sCount, float _hCount) {
    playCount += 1;
    // The count passes 3 on the fourth battle end, so an ad is requested on every fourth one. It
    // restarts from 0 even when there is no ad controller.
    if (playCount > 3) {
        playCount = 0;
        if (Ads_Controller::init) Ads_Controller::init->ShowAd();
    }
    if (gameMenu) gameMenu->SetActive(false);
    if (endGameWindow) {
        endGameWindow->node().SetActive(true);
        endGameWindow->Activate(_kill, _dmgD, _sCount, _hCount);
    }
}

void FlyGUI::MainMenuActivate() {
    if (gameMenu) gameMenu->SetActive(false);
    if (mainMenu) mainMenu->SetActive(true);
    if (endGameWindow) {
        endGameWindow->PayDueRewards();  // a tap before the rewards showed still gets them
        endGameWindow->node().SetActive(false);
    }
    // The results paid into the records: the menu's balances count up to them.
    UpdateMoney();
    UpdateGold();
    if (PlayerFly_Controller::init) PlayerFly_Controller::init->Reset();
    if (Mission_Btn_Controller::init) Mission_Btn_Controller::init->UpdateSingle();
    // SwitchToGame does the counting, so the fifth switch is the first to qualify. The flag is set
    // and saved even without a rateApp, and the request is not repeated for this settings record.
    if (mySettings && !mySettings->rated && mySettings->playedGames > 4) {
        if (rateApp) rateApp->RateInPlayMarket();
        mySettings->rated = true;
        SaveSettings();
    }
}

// ---------------------------------------------------------------- small services

void FlyGUI::DOPause(bool value) { Time::SetTimeScale(value ? 0.0f : 1.0f); }

void FlyGUI::AddBox(int size) {
    // A bad index leaves the record unchanged and unsaved, with only a warning logged.
    if (!myData || size < 0 || size >= static_cast<int>(myData->myBoxes.size())) {
        Debug::Diagnostic(LogLevel::Warning, "AddBox: no box kind " + std::to_string(size));
        return;
    }
    int& boxes = myData->myBoxes[static_cast<size_t>(size)];
    boxes = SaturatingAdd(boxes, 1);
    SaveGameData();
}

void FlyGUI::Share() {
    if (!myData) return;
    // Only the record changes here; the gold on display follows at the next UpdateGold.
    myData->gold = SaturatingAdd(myData->gold, 2);
    SaveGameData();
}

std::string FlyGUI::RandomNameGenerator(bool man) {
    // The array size is passed as the upper bound, so Range must exclude it for the index to stay
    // inside the array.
    if (man) return kMaleNames[Random::Range(0, static_cast<int>(std::size(kMaleNames)))];
    return kFemaleNames[Random::Range(0, static_cast<int>(std::size(kFemaleNames)))];
}

// ---------------------------------------------------------------- named operations

void FlyGUI::ExposeOperations() {
    SKY_EXPOSE(FlyGUI, SaveGameData);
    SKY_EXPOSE(FlyGUI, SaveSettings);
    SKY_EXPOSE(FlyGUI, SaveMissions);
    SKY_EXPOSE(FlyGUI, SavePlayers);
    SKY_EXPOSE(FlyGUI, LoadGameData);
    SKY_EXPOSE(FlyGUI, CreateEmptyData);
    SKY_EXPOSE(FlyGUI, LoadGameSettings);
    SKY_EXPOSE(FlyGUI, CreateEmptySettings);
    SKY_EXPOSE(FlyGUI, LoadingPlayers);
    SKY_EXPOSE(FlyGUI, LoadMissions);
    SKY_EXPOSE(FlyGUI, CreateMissions);
    SKY_EXPOSE(FlyGUI, PushDataTOCheck);
    SKY_EXPOSE(FlyGUI, getAvatarCount);
    SKY_EXPOSE(FlyGUI, UpdateMoney);
    SKY_EXPOSE(FlyGUI, UpdateGold);
    SKY_EXPOSE(FlyGUI, SwitchToGame);
    SKY_EXPOSE(FlyGUI, MainMenuActivate);
    SKY_EXPOSE(FlyGUI, EndGameMenuActivate);
    SKY_EXPOSE(FlyGUI, LoadGameInfo);
    SKY_EXPOSE(FlyGUI, AddShootCount);
    SKY_EXPOSE(FlyGUI, ReloadingTimer);
    SKY_EXPOSE(FlyGUI, EnemyKilled);
    SKY_EXPOSE(FlyGUI, UpdateHP);
    SKY_EXPOSE(FlyGUI, DOPause);
    SKY_EXPOSE(FlyGUI, AddBox);
    SKY_EXPOSE(FlyGUI, Share);
    SKY_EXPOSE(FlyGUI, RandomNameGenerator);
    // GetSuffixValue is overloaded, so the signature picks the double version.
    SKY_EXPOSE_AS(FlyGUI, GetSuffixValue, std::string(double));
    SKY_EXPOSE(FlyGUI, Hit);
    SKY_EXPOSE(FlyGUI, getPlayerAvatarByID);
    SKY_EXPOSE(FlyGUI, getPlayerLevelIconByID);
    SKY_EXPOSE(FlyGUI, getCurrentPlayerIcon);
}

}  // namespace sky
