// The player aircraft's weapon: trigger, firing loop, shots, ammunition belt,
// reload, scope; its damage intake and destruction.
#include <algorithm>

#include "battle/fly_game_controller.h"
#include "battle/gun_shell.h"
#include "battle/player_fly_controller.h"
#include "online/gps.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/log.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/render_data.h"
#include "platform/virtual_camera.h"
#include "platform/world.h"
#include "shell/fly_gui.h"

namespace sky {

// ---------------------------------------------------------------- trigger and firing

void PlayerFly_Controller::StartShoot() {
    if (reloading || destroyed || shooting) return;
    shooting = true;
    // One firing loop at a time: a loop still waiting out its delay after a
    // release goes on at its own pace instead of a second one starting
    // beside it, so quick presses never fire faster than a held trigger.
    if (!world().sequences().IsRunning(firingLoop.id)) firingLoop = StartSequence(Shooting());
    if (shootSound) shootSound->Play();
}

void PlayerFly_Controller::EndShoot() {
    if (destroyed) return;
    shooting = false;
    if (shootSound) shootSound->Stop();
}

Sequence PlayerFly_Controller::Shooting() {
    for (;;) {
        if (!shooting) co_return;
        // Paused (time scale 0), no shell leaves; a trigger held through the
        // pause fires once the game goes on.
        if (Time::TimeScale() <= 0.0f) {
            co_await NextFrame();
            continue;
        }
        if (curentShellCount <= 0) {
            StartSequence(Reloading());
            if (shootSound) shootSound->Stop();
            co_return;
        }
        curentShellCount -= 1;
        Shoot();
        co_await Wait(shootDelay);
    }
}

void PlayerFly_Controller::Shoot() {
    shootCount += 1.0f;
    if (Node* shell = world().pools().Take(kShellPool)) {
        if (shootPos) {
            shell->SetPosition(shootPos->Position());
            shell->SetRotation(shootPos->Rotation());
        }
        if (auto* gunShell = shell->GetComponent<GunShell>()) {
            const float spread = dmg / 5.0f;
            gunShell->InstantiateShell(dmg + Random::Range(-spread, spread), shell->Forward() * -kShellSpeedUnitsPerSec,
                                       critChance);
        }
    }
    if (FlyGUI::init) FlyGUI::init->AddShootCount(curentShellCount, maxShellCount);
    if (myFX) myFX->Play();
    if (myAmmoFx) myAmmoFx->Play();
    // The gun model swings towards a new random deviation; the next shells
    // leave along it.
    const float a = Random::Range(-accuracity, accuracity);
    const float b = Random::Range(-accuracity, accuracity);
    nextRot = startAngleGun * QuatFromEuler(glm::vec3(0.0f, a, b));
    StartSequence(AmmoMove());
    StartSequence(DropSound());
}

void PlayerFly_Controller::SetAmmoOffset(glm::vec2 offset) {
    if (ammoRenderer) ammoRenderer->material.mainTextureOffset = offset;
}

// The belt moves on four frames; on the fifth it jumps back, until fewer than
// 33 shells are left and the belt visibly runs out.
Sequence PlayerFly_Controller::AmmoMove() {
    for (int i = 0; i < 4; ++i) {
        if (ammoRenderer) ammoRenderer->material.mainTextureOffset.x += 0.0035f;
        co_await NextFrame();
    }
    if (curentShellCount > 32) SetAmmoOffset(glm::vec2(0.0f));
}

Sequence PlayerFly_Controller::DropSound() {
    co_await Wait(Random::Range(0.4f, 0.7f));
    Audio::PlayClipAtPoint(dropingSound, node().Position());
}

// ---------------------------------------------------------------- reload

void PlayerFly_Controller::StartReloading() {
    if (curentShellCount >= maxShellCount || reloading) return;
    StopAllSequences();  // the firing loop and every shot's belt and drop sequences
    StartSequence(Reloading());
}

Sequence PlayerFly_Controller::Reloading() {
    shooting = false;
    reloading = true;
    if (reload0) reload0->Play();
    if (FlyGUI::init) FlyGUI::init->ReloadingTimer(reloadSpeed);
    co_await Wait(reloadSpeed);
    if (reload1) reload1->Play();
    float i = 0.5f;
    do {
        SetAmmoOffset(glm::vec2(-i, 0.0f));
        co_await Wait(0.05f);
        i -= 0.1f;
    } while (i > 0.0f);
    curentShellCount = maxShellCount;
    if (FlyGUI::init) FlyGUI::init->AddShootCount(maxShellCount, maxShellCount);
    SetAmmoOffset(glm::vec2(0.0f));
    reloading = false;
}

// ---------------------------------------------------------------- scope

void PlayerFly_Controller::Scoping() {
    scoped = !scoped;
    if (!myCam) return;
    VirtualCamera* camera = myCam;
    scopeTween.Kill();
    scopeTween = Tweens::To([camera] { return camera->fieldOfViewDeg; },
                            [camera](float degrees) { camera->fieldOfViewDeg = degrees; },
                            scoped ? kScopedFieldOfViewDeg : kOpenFieldOfViewDeg, 0.3f)
                     .SetLink(camera->node());
}

// ---------------------------------------------------------------- damage and destruction

bool PlayerFly_Controller::GetDmg(float _amount) {
    Debug::Logf("Incom Dmg: {}", _amount);
    // Armor is the percentage of damage stopped; every hit costs at least 0.5
    // and at most 100 hit points.
    const float taken = std::clamp(_amount - _amount / 100.0f * armor, 0.5f, 100.0f);
    Debug::Logf("After Armor: {}", taken);
    if (destroyed) return true;
    // Only a running battle can be lost. Back in the menu the hit points are
    // still at 0 until the next battle: a late enemy shell would otherwise
    // destroy the aircraft again, reopen the results and pay them twice.
    if (!gameStarted) return false;
    if (hp > 0.0f) {
        hp -= taken;
        if (FlyGUI::init) FlyGUI::init->UpdateHP(maxHP, hp);
    }
    if (hp > 0.0f) return false;
    DestroyAirCraft();
    if (FlyGUI::init) FlyGUI::init->EndGameMenuActivate(enemyKilledCount, enemyDamageDealed, shootCount, hitCount);
    if (FlyGame_Controller::init) FlyGame_Controller::init->EndGame();
    if (GPS::init) GPS::init->ReportScore(static_cast<long long>(enemyKilledCount));
    return true;
}

void PlayerFly_Controller::DestroyAirCraft() {
    if (scoped) Scoping();
    EndShoot();
    destroyed = true;
    if (myAnim) myAnim->Play("Player_Death");
    Debug::Log("Player Destroyed");
}

}  // namespace sky
