// PlayerFly_Controller: the player's aircraft and its gun turret.
//
// The aircraft moves by its own animation; the player turns the turret with
// the chosen touch control, fires bursts from a belt of 200 shells, reloads
// and zooms a scope. At battle start it takes damage, armor and hit points
// from the hangar's totals raised by the pilot's skills; enemy shells wear
// its hit points down through its armor (a percentage), and at zero it is
// destroyed, which ends the battle. It counts this battle's kills, damage,
// shots and killing hits for the results, and totals since launch for the
// quests. In the menu it idles: the turret sweeps to random headings and the
// sky turns slowly. Published as `init` when it wakes, before the main
// controller's first frame (the boot applies the saved sensitivity to it).
//
//   | State      | Entered by            | Behaviour                                       | Left by         |
//   |------------|-----------------------|-------------------------------------------------|-----------------|
//   | Menu idle  | wake; Reset           | idle sweep, sky rotation; playerModel shown;    | StartGame       |
//   |            |                       | takes no damage                                 |                 |
//   | Flying     | StartGame             | aiming, firing, reloading, scope; takes damage  | hp reaching 0   |
//   | Destroyed  | DestroyAirCraft       | death clip; no input; further damage ignored    | Reset           |
//
// Within Flying the weapon is Idle, Firing (`shooting`) or Reloading
// (`reloading`); firing is refused while reloading, and an empty belt turns
// Firing into Reloading by itself. One firing loop runs at a time. A reload
// request stops every timed sequence of the component (firing loop,
// ammunition and drop sounds); the scope tween and the propeller spins go on.
// While the game is paused the turret holds still and no shell leaves.
//
// The file is split: player_fly_controller.cpp (wake, first frame, update,
// battle start and return, skins, counters) and player_weapon.cpp (trigger,
// firing, reload, scope, damage intake, destruction).
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "battle/fly_unit.h"
#include "platform/tween.h"

namespace sky {

class Animation;
class AudioSource;
class FlyGUI;
class MeshRenderer;
class ParticleEffect;
class TouchStick;
class VirtualCamera;

class PlayerFly_Controller : public FlyUnit {
public:
    static PlayerFly_Controller* init;
    static constexpr int kShellPool = 200;
    static constexpr float kShellSpeedUnitsPerSec = 300.0f;
    static constexpr float kScopedFieldOfViewDeg = 15.0f;
    static constexpr float kOpenFieldOfViewDeg = 60.0f;

    FlyGUI* myGUI = nullptr;
    TouchStick* myController = nullptr;  // the joystick or the touchpad, chosen at battle start
    Node* gun = nullptr;                 // the turret: turns about its local up axis
    Node* weaponTr = nullptr;            // the gun's elevation: local x from 0 to 45 degrees
    Node* weaponMo = nullptr;            // the gun model: takes each shot's spread; enemies aim at it
    Node* shootPos = nullptr;            // the muzzle: pose of each new shell
    ParticleEffect* myFX = nullptr;
    ParticleEffect* myAmmoFx = nullptr;
    AudioSource* shootSound = nullptr;  // loops while the trigger is held
    AudioSource* reload0 = nullptr;     // start of a reload
    AudioSource* reload1 = nullptr;     // end of a reload
    std::string dropingSound;           // one per shot, 0.4 to 0.7 s after it
    VirtualCamera* myCam = nullptr;     // the battle shot, whose lens the scope changes
    Node* playerModel = nullptr;        // shown in the menu, hidden in battle
    Animation* myAnim = nullptr;        // "Player_Reset", "Player_Idle_1", "Player_Death"
    MeshRenderer* ammoRenderer = nullptr;
    std::vector<Node*> wints;          // spin from the first frame
    std::vector<MeshRenderer*> rends;  // wear the skin texture
    std::string oldTexture;
    float sense = 1.2f;           // aiming sensitivity: degrees per frame at full deflection
    bool invertVertical = false;  // the control pushed up lowers the gun (the settings' invertY)
    bool scoped = false;
    bool gameStarted = false;
    bool shooting = false;
    bool reloading = false;
    bool autoPilot = false;  // test mode: damages every enemy instead of being aimed
    int curentShellCount = 200;
    int maxShellCount = 200;
    float accuracity = 0.2f;  // degrees: the largest spread per axis of one shot
    int critChance = 15;      // percent
    glm::quat startAngleGun{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat nextRot{1.0f, 0.0f, 0.0f, 0.0f};
    float enemyKilledCount = 0.0f;
    float enemyDamageDealed = 0.0f;
    float shootCount = 0.0f;
    float hitCount = 0.0f;
    int killAll = 0;
    int dealDmgAll = 0;
    int gamesPlayed = 0;
    int killByWing = 0;
    int killByEngine = 0;
    int killedAces = 0;
    float timer = 0.0f;
    float xPos = 0.0f;
    float timerBot = 0.0f;
    float rota = 0.0f;

    // ---- battle start and return
    void StartGame();
    void Reset();
    // ---- weapon
    void StartShoot();
    void EndShoot();
    void StartReloading();
    void Scoping();
    // ---- damage
    bool GetDmg(float _amount) override;
    void DestroyAirCraft() override;
    // ---- counters
    void AddKilledEnemy(float _hp);
    void AddHitEnemy();
    void AddKillByWing();
    void AddKillByEngine();
    // ---- skins
    void LoadCurSkin();
    void SwitchSkin(const std::string& _t);
    void SetDefalteMaterial();

    const std::string& CurrentSkin() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void MenuIdle(float stepSec);
    void AutoPilot(float stepSec);
    void Aim(float stepSec);
    void Shoot();
    Sequence Shooting();
    Sequence Reloading();
    Sequence AmmoMove();
    Sequence DropSound();
    void SetAmmoOffset(glm::vec2 offset);
    void ExposeOperations();

    SequenceHandle firingLoop;  // the one firing loop, while it runs
    Tween scopeTween;
    std::vector<class Enemy*> foundEnemies;  // reused by the autopilot's search
};

}  // namespace sky
