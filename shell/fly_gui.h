// FlyGUI: the main controller of the one scene.
//
// Holds the four live records and their load and save operations, runs the
// boot sequence, switches between the main menu, the battle HUD and the
// results window, shows money and gold with counting displays and short
// number suffixes, owns the avatar and level icon pictures, drives the battle
// HUD readouts and the floating damage numbers, and offers a few small
// services (a box credit, the share bonus, a random pilot name, pause).
// Published as the static instance `init` when it wakes; every caller reaches
// it there.
//
// Screen states (kept by which roots are shown):
//
//   | State     | Shown                        | Entered by                       | Left by               |
//   |-----------|------------------------------|----------------------------------|-----------------------|
//   | Loading   | loadingPanel                 | boot                             | end of boot           |
//   | Main menu | mainMenu and its windows     | end of boot; MainMenuActivate;   | SwitchToGame(true)    |
//   |           |                              | SwitchToGame(false)              |                       |
//   | Battle    | gameMenu, one aiming control | SwitchToGame(true)               | EndGameMenuActivate   |
//   | Results   | the results window           | EndGameMenuActivate              | MainMenuActivate      |
//
// Ownership: FlyGUI owns the live records; windows keep shared references to
// the same objects, never copies. A load that parses a stored text replaces
// the record with a new object.
//
// The file is split by topic: fly_gui.cpp (wake, first frame, pictures,
// currency displays, menu switching, small services), fly_gui_records.cpp
// (records), fly_gui_boot.cpp (the boot sequence), fly_gui_hud.cpp (the
// battle HUD).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/tween.h"
#include "shell/records.h"

namespace sky {

class Camera;
class DailyReward;
class EndGameMenu;
class Image;
class Joystick;
class Label;
class RateApp;
class Slider;
class Toggle;
class Touchpad;
struct Picture;

class FlyGUI : public Component {
public:
    static FlyGUI* init;

    // ---- live records
    std::shared_ptr<Game_Data> myData;
    std::vector<std::shared_ptr<PlayerData>> myPlayers;  // empty until loaded
    std::shared_ptr<Missions> myMissions;
    std::shared_ptr<Settings> mySettings;

    // ---- boot
    Node* loadingPanel = nullptr;
    Slider* loadingBar = nullptr;  // 0 to 1
    Label* loadingText = nullptr;
    Tween lTween;              // the loading bar's running tween
    Node* gameMenu = nullptr;  // battle HUD root, with a rectangle
    Node* mainMenu = nullptr;
    Node* gameBtn = nullptr;  // the play control
    Image* btnPlayerImg = nullptr;
    Image* myAvatarLevelIcon = nullptr;
    DailyReward* rewardPanel = nullptr;

    // ---- battle HUD and menu
    Joystick* myJoistic = nullptr;  // the two aiming controls; one shows in battle
    Touchpad* myTouchPad = nullptr;
    Label* myHpAmount = nullptr;   // "current/maximum"
    Slider* myHpImage = nullptr;   // 0 to 1
    Image* myReloadImg = nullptr;  // fill 0 to 1
    Node* reloadingGUI = nullptr;
    Label* myReloadCount = nullptr;
    Label* myShootCount = nullptr;  // "left/belt"
    Label* enemyCount = nullptr;
    EndGameMenu* endGameWindow = nullptr;
    RateApp* rateApp = nullptr;
    Toggle* lbButton = nullptr;
    Node* lbOffline = nullptr;  // the leaderboard control's "offline" caption, shown while not connected
    Node* playerDot = nullptr;
    Node* warehouseDot = nullptr;
    Node* aeroplaneDot = nullptr;
    Camera* gameCam = nullptr;
    std::vector<const Picture*> playerAvatars;
    std::vector<const Picture*> playerLevelIcon;  // 7 are used, index 0 to 6
    Label* moneyTmp = nullptr;
    Label* goldTmp = nullptr;

    // ---- runtime
    int curMoney = 0;  // the value the money display shows
    int curGold = 0;
    float reloadTimer = 0.0f;  // seconds shown by the reload countdown
    int playCount = 0;         // battle ends since the last interstitial request

    // ---- records (fly_gui_records.cpp)
    void SaveGameData();
    void SaveSettings();
    void SaveMissions();
    void SavePlayers(int _id);
    // The game record and pilot `_id` in one commit, so that no end of the
    // process can keep one without the other (a box opening takes a box
    // from the one and pays into both).
    void SaveGameDataWithPlayer(int _id);
    void LoadGameData();
    void CreateEmptyData();
    void LoadGameSettings();
    void CreateEmptySettings();
    void LoadingPlayers();
    void LoadMissions();
    void CreateMissions();
    // Writes the battle counters into the progress of every active quest,
    // then saves the quest list (on the return to the menu).
    void PushDataTOCheck(float killPerGame, int killAll, float dmgPerGame, int dmgAll, int gPlayed, int kByWing,
                         int kByEngine, int kAces);

    // ---- pictures
    const Picture* getPlayerAvatarByID(int id);
    int getAvatarCount() const;
    const Picture* getPlayerLevelIconByID(int id) const;
    const Picture* getCurrentPlayerIcon() const;

    // ---- currency displays
    void UpdateMoney();
    void UpdateGold();
    static std::string GetSuffixValue(int value);
    static std::string GetSuffixValue(double value);

    // ---- menu switching
    void SwitchToGame(bool _value);
    void MainMenuActivate();
    void EndGameMenuActivate(float _kill, float _dmgD, float _sCount, float _hCount);
    void LoadGameInfo();

    // ---- battle HUD (fly_gui_hud.cpp)
    void AddShootCount(int _cur, int _max);
    void ReloadingTimer(float _t);
    void EnemyKilled(int _count);
    void Hit(const glm::vec3& _pos, float _amount, bool _crit);
    void UpdateHP(float maxHP, float curHp);

    // ---- small services
    void DOPause(bool value);
    void AddBox(int size);
    void Share();
    std::string RandomNameGenerator(bool man);

    // True once the boot sequence has run its last step.
    bool BootFinished() const { return bootFinished; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Sequence Boot();
    void LoadingStep(float barValue, const char* textKey);  // a key of the tables, a literal
    Tween TweenLoadingBar(float barValue, const char* textKey);
    void ExposeOperations();
    // Stores a record text that cannot be read under a kept-aside key, so the
    // new record does not overwrite it.
    void KeepAside(const std::string& key, const std::string& text, const std::string& reason);
    void HideReload();
    void UpdateReloadText();

    bool bootFinished = false;
};

}  // namespace sky
