/*
 * Wakes the aircraft, dispatches each frame and opens and closes a battle; it also keeps the
 * counters and the skin texture. Awake publishes `init` and records the gun's rest pose, which
 * later shots deviate from. StartGame sets the battle stats and then `gameStarted`, which moves
 * Update from the menu sweep to aiming or the autopilot. Reset hands the counters over and clears
 * the flags, and the next StartGame zeroes the battle's own counts.
 */
#include "battle/player_fly_controller.h"

#include <algorithm>
#include <cmath>

#include "battle/enemy.h"
#include "battle/fly_game_controller.h"
#include "platform/animation.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render_data.h"
#include "platform/saturating.h"
#include "platform/touch_controls.h"
#include "platform/world.h"
#include "progression/aerocraft_window_controller.h"
#include "shell/fly_gui.h"

namespace sky {

PlayerFly_Controller* PlayerFly_Controller::init = nullptr;

// ---------------------------------------------------------------- wake, first frame

void PlayerFly_Controller::Awake() {
    init = this;
    myGUI = world().Root().GetComponentInChildren<FlyGUI>(/*includeInactive=*/true);
    // The rest pose is kept because each shot's spread is applied to it afresh; built on the
    // current pose, the deviations would add up. `nextRot` starts there too, so Aim holds the gun
    // still until the first shot.
    if (weaponMo) startAngleGun = nextRot = weaponMo->localRotation;
    curentShellCount = maxShellCount;
    if (myGUI) myGUI->AddShootCount(curentShellCount, maxShellCount);
    if (myAnim) {
        myAnim->Play("Player_Reset");
        myAnim->PlayQueued("Player_Idle_1");
    }
    if (!rends.empty() && rends.front()) oldTexture = rends.front()->material.mainTexture;
    Debug::SetEnabled(false);
    ExposeOperations();
}

void PlayerFly_Controller::Start() {
    // Each spinning part turns a quarter turn about its z axis every 3 s, each
    // loop continuing from where the last ended: a steady 30 degrees a second.
    for (Node* part : wints) {
        if (!part) continue;
        const glm::quat base = part->localRotation;
        // The setter captures the part's raw pointer, so the tween is linked to that part and must
        // not outlive it.
        Tweens::To([] { return 0.0f; },
                   [part, base](float degrees) {
                       part->localRotation = base * glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 0.0f, 1.0f));
                   },
                   90.0f, 3.0f)
            .SetEase(Ease::Linear)
            .SetLoops(-1, LoopType::Incremental)
            .SetLink(*part);
    }
}

void PlayerFly_Controller::OnDestroy() {
    // Only the published instance clears the pointer, so an older one destroyed after a newer one
    // woke leaves the newer one published.
    if (init == this) init = nullptr;
}

// ---------------------------------------------------------------- per frame

void PlayerFly_Controller::Update() {
    const float step = Time::DeltaTime();
    if (!gameStarted) {
        MenuIdle(step);
    } else if (autoPilot) {
        AutoPilot(step);
    } else {
        Aim(step);
    }
}

void PlayerFly_Controller::MenuIdle(float stepSec) {
    timer += stepSec;
    if (RenderSettings::HasSkybox()) {
        rota += stepSec * -0.2f;
        RenderSettings::SetSkyRotation(rota);
    }
    // A new whole-degree heading is drawn just after every 5 s, whether or not the last was
    // reached: at 15 degrees a second the turret covers about 75 degrees in that time.
    if (timer > 5.0f) {
        xPos = static_cast<float>(Random::Range(0, 360));
        timer = 0.0f;
    }
    if (!gun) return;
    // The turret sweeps to its new heading in a straight line of Euler
    // angles, at most 15 degrees a second.
    const glm::vec3 current = gun->LocalEulerAngles();
    const glm::vec3 target(0.0f, xPos, 0.0f);
    const glm::vec3 delta = target - current;
    const float distance = glm::length(delta);
    const float maxStep = 15.0f * stepSec;
    // The last step lands exactly on the target, and the tiny-distance test keeps the division
    // away from zero. A 0.02 s frame moves at most 0.3 degrees. The angles are not wrapped, so
    // going from 350 to 10 sweeps back through 340 degrees instead of crossing 0.
    gun->SetLocalEulerAngles(distance <= maxStep || distance < 1e-6f ? target : current + delta / distance * maxStep);
}

void PlayerFly_Controller::AutoPilot(float stepSec) {
    timerBot += stepSec;
    if (timerBot <= 2.0f) return;
    // The member list is emptied and reused, which spares an allocation on each pass, about every
    // 2 s. Enemies are gathered first and damaged afterwards, so the hits do not run during the
    // search.
    foundEnemies.clear();
    world().Root().GetComponentsInChildren<Enemy>(foundEnemies, /*includeInactive=*/false);
    Debug::Logf("Bot Find: {} Enemyes", foundEnemies.size());
    for (Enemy* enemy : foundEnemies) enemy->GetDmg(100.0f);
    timerBot = 0.0f;
}

void PlayerFly_Controller::Aim(float stepSec) {
    if (destroyed || !myController) return;
    // The axes are applied per frame, not per second, and frames go on while
    // the game is paused: paused, the turret holds still.
    if (Time::TimeScale() <= 0.0f) return;
    // The scope slows both axes: at a sensitivity of 1.2, full deflection turns 0.36 degrees a
    // frame instead of 1.2.
    const float k = scoped ? 0.3f : 1.0f;
    // Every control gives [-1, 1]; a value that is not finite (a broken
    // device or driver) counts as centred, since one NaN would leave the
    // turret's angles NaN for good.
    const auto axis = [](float value) { return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f; };
    if (gun) {
        glm::vec3 euler = gun->LocalEulerAngles();
        euler.y += axis(myController->Horizontal()) * sense * k;
        gun->SetLocalEulerAngles(euler);
    }
    if (weaponTr) {
        glm::vec3 euler = weaponTr->LocalEulerAngles();
        const float vertical = axis(myController->Vertical()) * (invertVertical ? -1.0f : 1.0f);
        // The clamp follows the addition, so a step past a stop ends on it: 44.5 plus 1.2 gives
        // 45.
        euler.x = std::clamp(euler.x + k * vertical * sense, 0.0f, 45.0f);
        weaponTr->SetLocalEulerAngles(euler);
    }
    if (weaponMo) {
        const float factor = std::clamp(stepSec * 10.0f, 0.0f, 1.0f);
        // Each frame covers a share of the remaining turn, a fifth at 0.02 s and all of it from
        // 0.1 s up. The clamp on the factor prevents overshoot after a long frame, and normalizing
        // is needed because a linear blend of two unit quaternions is shorter than unit length.
        weaponMo->localRotation = glm::normalize(glm::lerp(weaponMo->localRotation, nextRot, factor));
    }
}

// ---------------------------------------------------------------- battle start and return

void PlayerFly_Controller::StartGame() {
    Debug::Log("Loaded Stats");
    FlyGUI* gui = FlyGUI::init;
    // The control is read from the preferences here only, so a changed choice applies from the
    // next battle. With no GUI the previous pointer stays, and Aim does nothing while it is null.
    if (gui)
        myController = PlayerPrefs::GetInt("conn", 0) == 0 ? static_cast<TouchStick*>(gui->myJoistic)
                                                           : static_cast<TouchStick*>(gui->myTouchPad);
    // Every skill falls back to 1 when there is no valid selected player or its list is short;
    // values read are held to 1 to 100.
    int n[kSkillCount] = {1, 1, 1, 1, 1, 1, 1};
    if (gui && gui->myData && !gui->myPlayers.empty()) {
        const int selected = gui->myData->playerSelected;
        if (selected >= 0 && selected < static_cast<int>(gui->myPlayers.size())) {
            const auto& stats = gui->myPlayers[static_cast<size_t>(selected)]->myStats;
            for (int i = 0; i < kSkillCount && i < static_cast<int>(stats.size()); ++i)
                n[i] = std::clamp(stats[static_cast<size_t>(i)], 1, 100);
        }
    }
    if (Aerocraft_WindowController* hangar = Aerocraft_WindowController::init) {
        const float hangarDmg = static_cast<float>(hangar->aerocraftDmg);
        const float hangarArmor = static_cast<float>(hangar->aerocraftArmor);
        const float hangarHp = static_cast<float>(hangar->aerocraftHp);
        // Each skill point adds one percent of the hangar's figure: 50 damage with skill 20
        // becomes 60.
        dmg = hangarDmg + hangarDmg / 100.0f * static_cast<float>(n[0]);
        armor = hangarArmor + hangarArmor / 100.0f * static_cast<float>(n[1]);
        maxHP = hangarHp + hangarHp / 100.0f * static_cast<float>(n[2]);
        // Spread shrinks with skill, from 0.1 degrees at 50 to none at 100; the floor keeps the
        // range passed to the random draw from inverting.
        accuracity = std::max(0.2f - 0.002f * static_cast<float>(n[3]), 0.0f);
        // Skill 50 gives 2.5 s; from 80 up the floor holds the reload at 1 s.
        reloadSpeed = std::max(5.0f - 0.05f * static_cast<float>(n[4]), 1.0f);
        critChance = 15;
    } else {
        Debug::Log("Aerocraft_WindowController == null");
    }
    // This must follow the stats above, or the battle would open with the previous maximum.
    hp = maxHP;
    Debug::LogError("Init Aeroplane");
    if (gui) gui->UpdateHP(maxHP, hp);
    gameStarted = true;
    if (playerModel) playerModel->SetActive(false);
    // Only this battle's counts are zeroed; the totals since launch run on.
    enemyKilledCount = 0.0f;
    enemyDamageDealed = 0.0f;
    shootCount = 0.0f;
    hitCount = 0.0f;
    gamesPlayed += 1;
}

void PlayerFly_Controller::Reset() {
    // The battle's kills and damage go out beside the running totals, which are passed as they
    // stand and not cleared.
    if (FlyGUI::init)
        FlyGUI::init->PushDataTOCheck(enemyKilledCount, killAll, enemyDamageDealed, dealDmgAll, gamesPlayed, killByWing,
                                      killByEngine, killedAces);
    if (myAnim) {
        myAnim->Play("Player_Reset");
        myAnim->PlayQueued("Player_Idle_1");
    }
    if (FlyGame_Controller::init) FlyGame_Controller::init->MenuCamera();
    gameStarted = false;
    destroyed = false;
    if (playerModel) playerModel->SetActive(true);
}

// ---------------------------------------------------------------- counters

void PlayerFly_Controller::AddKilledEnemy(float _hp) {
    enemyKilledCount += 1.0f;
    enemyDamageDealed += _hp;
    // The total drops the fraction that the battle's own sum keeps: 99.6 adds 99 here.
    dealDmgAll = SaturatingAdd(dealDmgAll, TruncateToInt(_hp));  // the damage of a long session stops at int's top
    killAll += 1;
    if (FlyGUI::init) FlyGUI::init->EnemyKilled(static_cast<int>(enemyKilledCount));
}

void PlayerFly_Controller::AddHitEnemy() { hitCount += 1.0f; }
void PlayerFly_Controller::AddKillByWing() { killByWing += 1; }
void PlayerFly_Controller::AddKillByEngine() { killByEngine += 1; }

// ---------------------------------------------------------------- skins

void PlayerFly_Controller::LoadCurSkin() {
    FlyGUI* gui = FlyGUI::init;
    Aerocraft_WindowController* hangar = Aerocraft_WindowController::init;
    if (!gui || !gui->myData || !hangar) return;
    const auto& items = gui->myData->myItems;
    // With several equipped skins the last one wins.
    for (int id = kFirstSkinItemId; id < static_cast<int>(items.size()); ++id)
        if (items[static_cast<size_t>(id)] == kItemEquipped) SwitchSkin(hangar->getMatByID(id));
}

void PlayerFly_Controller::SwitchSkin(const std::string& _t) {
    // The texture worn just before this switch is saved, so after going from A to B to C,
    // SetDefalteMaterial brings back B. Only the first renderer is sampled, and its texture then
    // goes to all of them.
    if (!rends.empty() && rends.front()) oldTexture = rends.front()->material.mainTexture;
    for (MeshRenderer* renderer : rends)
        if (renderer) renderer->material.mainTexture = _t;
}

void PlayerFly_Controller::SetDefalteMaterial() {
    for (MeshRenderer* renderer : rends)
        if (renderer) renderer->material.mainTexture = oldTexture;
}

const std::string& PlayerFly_Controller::CurrentSkin() const {
    // The static string outlives the call, so the returned reference stays valid when there is no
    // renderer.
    static const std::string none;
    return !rends.empty() && rends.front() ? rends.front()->material.mainTexture : none;
}

// ---------------------------------------------------------------- named operations

void PlayerFly_Controller::ExposeOperations() {
    SKY_EXPOSE(PlayerFly_Controller, StartGame);
    SKY_EXPOSE(PlayerFly_Controller, Reset);
    SKY_EXPOSE(PlayerFly_Controller, StartShoot);
    SKY_EXPOSE(PlayerFly_Controller, EndShoot);
    SKY_EXPOSE(PlayerFly_Controller, StartReloading);
    SKY_EXPOSE(PlayerFly_Controller, Scoping);
    SKY_EXPOSE(PlayerFly_Controller, GetDmg);
    SKY_EXPOSE(PlayerFly_Controller, LoadCurSkin);
}

}  // namespace sky
