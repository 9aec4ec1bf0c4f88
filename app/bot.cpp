/*
 * Plays the game through its on-screen controls: Think runs before each frame and moves from menu
 * to battle to results. In battle, PickTarget chooses an enemy and a lead point from the
 * velocities VelocityOf measures, and ThinkBattle turns them into axis values and trigger presses.
 * The results phase fills the summary, to which PlayBotBattle adds the state of the save.
 * KeepBotPlaying instead hooks the bot into the session and replaces it after each battle.
 */
#include "app/bot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/game_session.h"
#include "battle/enemy.h"
#include "battle/player_fly_controller.h"
#include "meta/daily_reward.h"
#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "progression/end_game_menu.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

constexpr float kShellSpeed = PlayerFly_Controller::kShellSpeedUnitsPerSec;
constexpr float kFireRange = 380.0f;      // units: beyond this a burst rarely lands
constexpr float kAimToleranceDeg = 1.2f;  // fire while the gun points this close
constexpr double kBurstSec = 1.2;
constexpr double kBurstPauseSec = 0.15;
constexpr int kReloadBelow = 30;  // shells left that call for a reload when nothing is close
constexpr float kCloseRange = 140.0f;
constexpr double kResultsWaitSec = 3.5;  // the payout's staged sequence, shown in full

// Brings an angle into the range -180 to 180. fmod keeps the sign of its input, hence the added
// turn: -190 becomes -10, then 350, and returns as 170.
float WrapDegrees(float degrees) {
    degrees = std::fmod(degrees + 180.0f, 360.0f);
    if (degrees < 0.0f) degrees += 360.0f;
    return degrees - 180.0f;
}

// False when no node has the path or the tap is refused; the error text is dropped, and callers
// can try again on a later frame.
bool TapPath(World& world, const char* path) {
    Node* node = world.Find(path);
    std::string error;
    return node && Tap(*node, error);
}

}  // namespace

Json BotSummary::ToJson() const {
    Json summary{{"kills", kills},
                 {"shots", shots},
                 {"killingHits", killingHits},
                 {"damageDealt", damageDealt},
                 {"secondsSurvived", std::round(secondsSurvived * 1000.0) / 1000.0},
                 {"experience", json_detail::ShortestFloat(experience)},
                 {"money", money},
                 {"gold", gold},
                 {"boxes", {boxes[0], boxes[1], boxes[2]}},
                 {"levelAfter", levelAfter},
                 {"finished", finished},
                 {"saveFailed", saveFailed}};
    // Present only after a failed save; the other keys are always written.
    if (saveFailed) summary["saveError"] = saveError;
    summary["storeUnreadable"] = storeUnreadable;
    return summary;
}

BotGunner::BotGunner(GameSession& s) : session(s) {}

void BotGunner::Think() {
    const std::string screen = session.Screen();
    switch (phase) {
        case Phase::Menu:
            // The order counts: the tap comes last, so the button is touched only after the boot
            // has ended and the calendar has gone. A failed tap leaves the phase as it is, and the
            // next frame tries again.
            if (screen == "mainMenu" && FlyGUI::init && FlyGUI::init->BootFinished() && !CollectingDailyReward() &&
                TapPath(session.world(), "Canvas/mainMenu/gameBtn")) {
                phase = Phase::Battle;
                battleStartSec = session.world().time().Now();
            }
            break;
        case Phase::Battle:
            if (screen == "results") {
                // The controls are let go here because the results phase does not touch them.
                SetTrigger(false);
                SetAxes(glm::vec2(0.0f));
                summary.secondsSurvived = session.world().time().Now() - battleStartSec;
                resultsSinceSec = session.world().time().Now();
                phase = Phase::Results;
            } else {
                ThinkBattle();
            }
            break;
        case Phase::Results: ThinkResults(); break;
        case Phase::Done: break;
    }
}

bool BotGunner::CollectingDailyReward() {
    const DailyReward* daily = FlyGUI::init ? FlyGUI::init->rewardPanel : nullptr;
    if (!daily || !daily->node().activeInHierarchy()) return false;
    // The calendar covers the menu until it closes: while it asks the clock
    // there is nothing to touch; today's cell is collected once.
    if (daily->GrantedCell() >= 0) {
        // Cells count from 0 and their nodes from 1, so granted cell 0 is Day1.
        const std::string cell =
            "Canvas/rewardPanel/rewWin/cells/Day" + std::to_string(daily->GrantedCell() + 1) + "/myBtn";
        TapPath(session.world(), cell.c_str());
    }
    // True even if the tap failed, which holds back the play button as long as the panel is
    // active.
    return true;
}

void BotGunner::ThinkResults() {
    if (session.world().time().Now() - resultsSinceSec < kResultsWaitSec) return;
    PlayerFly_Controller* player = PlayerFly_Controller::init;
    FlyGUI* gui = FlyGUI::init;
    // The figures are read before the menu tap, and again on each frame after a failed tap, so the
    // summary is filled before the battle is marked finished.
    if (player) {
        summary.kills = player->enemyKilledCount;
        summary.shots = player->shootCount;
        summary.killingHits = player->hitCount;
        summary.damageDealt = player->enemyDamageDealed;
    }
    if (gui && gui->endGameWindow) {
        const auto& payout = gui->endGameWindow->LastPayout();
        summary.experience = payout.experience;
        summary.money = payout.money;
        summary.gold = payout.gold;
        for (int i = 0; i < 3; ++i) summary.boxes[i] = payout.boxes[i];
    }
    if (gui && !gui->myPlayers.empty()) summary.levelAfter = gui->myPlayers.front()->playerLevel;
    if (TapPath(session.world(), "Canvas/endGameWindow/menuBtn")) {
        summary.finished = true;
        phase = Phase::Done;
    }
}

void BotGunner::SetTrigger(bool down) {
    // Only a change reaches the button, so a burst is one press and one release, not a press on
    // each frame.
    if (down == triggerDown) return;
    Node* fire = session.world().Find("Canvas/gameMenu/fireBtn");
    if (!fire) return;
    std::string error;
    // triggerDown follows what the control accepted, not what was wanted: after a refusal it keeps
    // its value, and the next call with the same wish tries again.
    if (down ? Press(*fire, error) : Release(*fire, error)) triggerDown = down;
    if (down) burstSinceSec = session.world().time().Now();
}

void BotGunner::SetAxes(glm::vec2 axes) {
    FlyGUI* gui = FlyGUI::init;
    if (!gui) return;
    // Both aiming controls get the same axes, so the bot need not know which one is in use.
    if (gui->myJoistic) gui->myJoistic->SetInput(axes);
    if (gui->myTouchPad) gui->myTouchPad->SetInput(axes);
}

// Measures velocity from the change of position since the last frame, so it needs a call for the
// enemy on each frame. A first sighting gives zero, and so does a gap, because several frames of
// movement divided by one frame's step would come out too fast.
glm::vec3 BotGunner::VelocityOf(Enemy* enemy, const glm::vec3& position) {
    const long long frame = session.world().time().FrameCount();
    // The floor prevents a division by zero when the clock did not advance.
    const float step = std::max(session.world().time().DeltaTime(), 1e-4f);
    Track* slot = nullptr;
    for (auto& track : tracks)
        if (track.enemy == enemy) slot = &track;
    if (!slot) {
        // The oldest track makes room.
        slot = &*std::min_element(tracks.begin(), tracks.end(),
                                  [](const Track& a, const Track& b) { return a.frame < b.frame; });
        *slot = Track{enemy, position, glm::vec3(0.0f), frame};
        return glm::vec3(0.0f);
    }
    // Half old, half new, to smooth out jitter: with steps of 0.02 s, moving 1 unit measures 50
    // units per second, and a stored 30 along the same line becomes 40.
    if (slot->frame == frame - 1) {
        const glm::vec3 measured = (position - slot->position) / step;
        // A jump (a respawn, a re-parenting) is not a velocity.
        if (glm::length(measured) < 400.0f) slot->velocity = glm::mix(slot->velocity, measured, 0.5f);
    } else if (slot->frame != frame) {
        slot->velocity = glm::vec3(0.0f);
    }
    slot->position = position;
    slot->frame = frame;
    return slot->velocity;
}

// Returns the enemy with the lowest score, or null; aimPoint is written only when there is one.
// ThinkBattle checks the player and the gun before calling, as both are needed here.
Enemy* BotGunner::PickTarget(const glm::vec3& muzzle, glm::vec3& aimPoint) {
    PlayerFly_Controller* player = PlayerFly_Controller::init;
    enemies.clear();
    session.world().Root().GetComponentsInChildren<Enemy>(enemies, /*includeInactive=*/false);
    Enemy* best = nullptr;
    float bestScore = 1e30f;
    const glm::quat toGunSpace = glm::inverse(player->gun->parent()->Rotation());
    for (Enemy* enemy : enemies) {
        if (enemy->destroyed || !enemy->myHp) continue;
        const glm::vec3 position = enemy->node().Position();
        // Measured before the range and elevation tests, so an enemy coming into reach already has
        // a velocity to lead by.
        const glm::vec3 velocity = VelocityOf(enemy, position);
        // Lead: where the enemy will be when a shell arrives.
        glm::vec3 aim = position;
        // The flight time depends on the very point being sought, so the guess is refined three
        // times. For an enemy 300 units off, moving straight away at 30 per second, the distance
        // goes to 330, 333, then 333.3.
        for (int i = 0; i < 3; ++i) aim = position + velocity * (glm::distance(aim, muzzle) / kShellSpeed);
        const float distance = glm::distance(aim, muzzle);
        // Enemies are followed out to 570 units although ThinkBattle fires only within 380, so the
        // gun can already be turned towards one that comes closer.
        if (distance > kFireRange * 1.5f) continue;
        // Reachable: the gun elevates from 0 to 45 degrees.
        const glm::vec3 local = toGunSpace * glm::normalize(aim - muzzle);
        const float elevation = glm::degrees(std::asin(std::clamp(local.y, -1.0f, 1.0f)));
        // Wider than the gun's travel: an enemy at 48 degrees is still tracked, with ThinkBattle
        // holding the wanted elevation at 45.
        if (elevation < -8.0f || elevation > 50.0f) continue;
        float score = distance;
        // The lowest score wins: an attacking enemy 400 units away scores 140 and beats one at 150
        // with neither flag set.
        if (enemy->attack) score *= 0.35f;  // the ones firing at us first
        if (enemy->onPosition) score *= 0.8f;
        if (score < bestScore) {
            bestScore = score;
            best = enemy;
            aimPoint = aim;
        }
    }
    return best;
}

void BotGunner::ThinkBattle() {
    PlayerFly_Controller* player = PlayerFly_Controller::init;
    // Everything dereferenced below or in PickTarget must exist first; otherwise the trigger is
    // released and the frame is skipped.
    if (!player || !player->gameStarted || player->destroyed || !player->gun || !player->weaponTr ||
        !player->shootPos) {
        SetTrigger(false);
        return;
    }
    const double now = session.world().time().Now();
    const glm::vec3 muzzle = player->shootPos->Position();
    glm::vec3 aimPoint{0.0f};
    Enemy* target = PickTarget(muzzle, aimPoint);

    if (!target) {
        SetTrigger(false);
        SetAxes(glm::vec2(0.0f));
        // With nothing to shoot at, a belt less than half full is reason enough to reload; with a
        // target, the stricter kReloadBelow applies.
        if (!player->reloading && player->curentShellCount < player->maxShellCount / 2)
            TapPath(session.world(), "Canvas/gameMenu/reloadBtn");
        return;
    }

    // The gun's heading and elevation that point the barrel (its backward
    // axis) at the aim point, in the turret's parent space.
    const glm::vec3 local = glm::inverse(player->gun->parent()->Rotation()) * glm::normalize(aimPoint - muzzle);
    const float wantElevation = std::clamp(glm::degrees(std::asin(std::clamp(local.y, -1.0f, 1.0f))), 0.0f, 45.0f);
    // The barrel looks along -z, so both parts are negated: a direction of (0, 0, -1) gives
    // heading 0, and (-1, 0, 0) gives 90.
    const float wantHeading = glm::degrees(std::atan2(-local.x, -local.z));
    const float heading = player->gun->LocalEulerAngles().y;
    const float elevation = player->weaponTr->LocalEulerAngles().x;
    // Wrapping picks the short way round: wanting 10 from a heading of 350 is an error of 20, not
    // -340.
    const float headingError = WrapDegrees(wantHeading - heading);
    const float elevationError = wantElevation - WrapDegrees(elevation);
    const float degreesPerFrame = player->sense * (player->scoped ? 0.3f : 1.0f);
    // Each axis is the error as a share of one frame's full turn, so the gun slows as it nears the
    // target. At 2 degrees per frame an error of 1 sets 0.5, and an error of 10 is capped at 1.
    SetAxes(glm::clamp(glm::vec2(headingError, elevationError) / degreesPerFrame, glm::vec2(-1.0f), glm::vec2(1.0f)));

    const float distance = glm::distance(aimPoint, muzzle);
    const bool aimed = std::fabs(headingError) < kAimToleranceDeg && std::fabs(elevationError) < kAimToleranceDeg;
    const bool close = distance < kCloseRange;
    // Waits for the trigger to be up, so a reload does not cut a burst short. The axes set above
    // still stand, so the gun keeps turning meanwhile.
    if (!player->reloading && player->curentShellCount < kReloadBelow && !close && !triggerDown) {
        TapPath(session.world(), "Canvas/gameMenu/reloadBtn");
        return;
    }
    bool fire = aimed && distance < kFireRange && !player->reloading && now >= pauseUntilSec;
    // A burst begun at 10.0 s ends on the first frame after 11.2; if that is 11.22, the next can
    // start from 11.37.
    if (triggerDown && now - burstSinceSec > kBurstSec) {
        fire = false;  // a short pause lets the gun settle between bursts
        pauseUntilSec = now + kBurstPauseSec;
    }
    SetTrigger(fire);
}

void KeepBotPlaying(GameSession& session) {
    auto bot = std::make_shared<BotGunner>(session);
    // The hook shares ownership of the bot, which must outlast this call; the session is held by
    // reference and has to live as long as the hook runs.
    session.SetBeforeFrame([bot, &session]() mutable {
        // A finished bot has no way back to the menu phase, so each battle gets a new one with an
        // empty summary.
        if (bot->Done()) bot = std::make_shared<BotGunner>(session);
        bot->Think();
    });
}

BotSummary PlayBotBattle(GameSession& session, double limitSec) {
    BotGunner bot(session);
    const double until = session.world().time().Now() + limitSec;
    // Think comes before Frame so that its inputs count in that frame. Reaching the limit first
    // leaves `finished` false, and the battle's figures stay zero if the results were never read.
    while (!bot.Done() && session.world().time().Now() < until) {
        bot.Think();
        session.Frame();
    }
    BotSummary summary = bot.Summary();
    // Read after the loop, so it describes the store's latest commit whether or not the battle
    // finished.
    const PrefsCommitStatus& saving = session.prefs().CommitStatus();
    summary.saveFailed = saving.failed;
    if (saving.failed) summary.saveError = saving.detail;
    summary.storeUnreadable = saving.readOnly;
    return summary;
}

}  // namespace sky
