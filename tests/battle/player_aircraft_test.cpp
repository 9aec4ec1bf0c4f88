// The player's aircraft: stats at battle start, armor, the belt and reload,
// the scope, the killing hit, the counters across battles, the menu idle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine_settings.h"
#include "platform/pool.h"
#include "platform/touch_controls.h"
#include "platform/virtual_camera.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/end_game_menu.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

// Drives the player's aircraft through whole battles, partly by direct calls such as StartShoot
// and GetDmg and partly through the same buttons and stick a player uses. Stats are worked out
// when a battle starts, so hangar totals and skills have to be set before that, while armor, hit
// points and the belt are overwritten afterwards to set up a case. Time moves only when a test
// runs frames, which lets firing, reloading and turning be measured to the frame. The last part
// follows the aircraft through its death, the results and the menu.
class PlayerAircraftTest : public BattleFixture {
protected:
    void SetTotals(int dmg, int armor, int hp) {
        // Overwrites the totals in the hangar itself; the aircraft takes them up at its next
        // battle start, not at once.
        auto* hangar = Aerocraft_WindowController::init;
        hangar->aerocraftDmg = dmg;
        hangar->aerocraftArmor = armor;
        hangar->aerocraftHp = hp;
    }
    int ShellsInFlight() { return InUse(GunShell::kPoolId); }
};

TEST_F(PlayerAircraftTest, BattleStatsComeFromTheHangarTotalsRaisedByTheSkills) {
    struct Case {
        int skill;
        float dmg, armor, maxHP, spread, reload;
    };
    // Skill 0 already adds one percent: 10 becomes 10.1 and 500 becomes 505. Skill 100 doubles the
    // totals, takes the spread to 0 and the reload to 1 second. Skill 250 must give the same as
    // 100, which shows that the raise is capped.
    const Case cases[] = {{0, 10.1f, 20.2f, 505.0f, 0.198f, 4.95f},
                          {100, 20.0f, 40.0f, 1000.0f, 0.0f, 1.0f},
                          {250, 20.0f, 40.0f, 1000.0f, 0.0f, 1.0f}};
    Boot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skill);
        SetTotals(10, 20, 500);
        // All seven skills get the same level, so the test does not depend on which index raises
        // which stat.
        gui().myPlayers.front()->myStats = std::vector<int>(7, c.skill);
        // Called directly, so the stats are worked out afresh for each case without going through
        // the menu.
        player().StartGame();
        EXPECT_NEAR(player().dmg, c.dmg, 1e-4f);
        EXPECT_NEAR(player().armor, c.armor, 1e-4f);
        EXPECT_NEAR(player().maxHP, c.maxHP, 1e-3f);
        EXPECT_NEAR(player().hp, c.maxHP, 1e-3f);
        EXPECT_NEAR(player().accuracity, c.spread, 1e-6f);
        EXPECT_NEAR(player().reloadSpeed, c.reload, 1e-5f);
        // The critical chance stays at 15 whatever the skill.
        EXPECT_EQ(player().critChance, 15);
    }
}

TEST_F(PlayerAircraftTest, EachShotCarriesItsDamageWithinAFifthEitherWay) {
    Boot();
    // Must come before the tap on the game button, because starting the battle reads the totals.
    SetTotals(10, 20, 500);
    TapAt("Canvas/mainMenu/gameBtn");
    HoldSpawns();
    // Criticals would double some shots and push them out of the range being measured.
    player().critChance = 0;
    // The starting values lie beyond any expected damage, so the first shell seen replaces both.
    float low = 1e9f;
    float high = 0.0f;
    for (int burst = 0; burst < 6; ++burst) {
        player().StartShoot();
        for (int i = 0; i < 20; ++i) {
            Frame();
            // The shells in flight are the active children of this pool. One shell is read on
            // several frames, which does no harm to a minimum and a maximum.
            for (const auto& child : world().Find("Battle/Pools/pool200")->children())
                if (child->activeSelf()) {
                    float d = child->GetComponent<GunShell>()->dmg;
                    low = std::min(low, d);
                    high = std::max(high, d);
                }
        }
        player().EndShoot();
    }
    // The base is 10.1, so a fifth either way gives 8.08 to 12.12.
    EXPECT_GE(low, 8.08f - 1e-4f);
    EXPECT_LE(high, 12.12f + 1e-4f);
    // The shots must also come close to both ends; a constant 10.1 would satisfy the two checks
    // above but fail here.
    EXPECT_LT(low, 8.6f);
    EXPECT_GT(high, 11.6f);
}

TEST_F(PlayerAircraftTest, ArmorIsAPercentageAndEveryHitCostsHalfAPointToAHundred) {
    StartBattle();
    HoldSpawns();
    struct Case {
        float armor, hit, cost;
    };
    // Armor 40 takes 40 percent off: 30 costs 18, while 300 would cost 180 and is cut to 100.
    // Armor 100 leaves nothing and armor 150 would go below zero, yet both cost 0.5, as does a hit
    // of 0.1 on no armor.
    const Case cases[] = {{40, 30, 18}, {40, 300, 100}, {100, 30, 0.5f}, {150, 500, 0.5f}, {0, 0.1f, 0.5f}};
    for (const auto& c : cases) {
        player().armor = c.armor;
        // Refilled for each case, so the losses do not add up and even the largest cost of 100
        // cannot kill.
        player().hp = player().maxHP = 1000.0f;
        EXPECT_FALSE(player().GetDmg(c.hit));
        EXPECT_FLOAT_EQ(player().hp, 1000.0f - c.cost) << c.hit << " on armor " << c.armor;
    }
}

TEST_F(PlayerAircraftTest, AnEmptyBeltReloadsByItselfAndFillsReloadTimePlusAThirdOfASecondLater) {
    StartBattle();
    HoldSpawns();
    Toughen();
    // Three shells empty the belt after two delays, with no need to fire all 200.
    player().curentShellCount = 3;
    const double shootDelay = player().shootDelay;
    player().StartShoot();
    // The first shell leaves inside StartShoot, before any time has passed; each later one waits a
    // full delay.
    EXPECT_EQ(ShellsInFlight(), 1);
    EXPECT_TRUE(player().shootSound->IsPlaying());
    Advance(shootDelay);
    EXPECT_EQ(ShellsInFlight(), 2);
    Advance(shootDelay);
    EXPECT_EQ(ShellsInFlight(), 3);
    EXPECT_EQ(player().curentShellCount, 0);
    // An empty belt alone does not start the reload; that comes when the next shot falls due.
    EXPECT_FALSE(player().reloading);
    Advance(shootDelay);
    EXPECT_TRUE(player().reloading) << "one delay after the third shot the reload starts";
    EXPECT_FALSE(player().shootSound->IsPlaying());
    EXPECT_TRUE(Visible("Canvas/gameMenu/reloadingGUI"));
    const double started = world().time().Now();
    ASSERT_TRUE(RunUntil([&] { return !player().reloading; }, 10.0));
    // The end can be seen only at a frame boundary, hence the tolerance of one frame.
    EXPECT_NEAR(world().time().Now() - started, player().reloadSpeed + 0.3, 1.0 / 60.0 + 1e-6);
    EXPECT_EQ(player().curentShellCount, 200);
    EXPECT_EQ(TextAt("Canvas/gameMenu/myShootCount"), "200/200");
}

TEST_F(PlayerAircraftTest, AFullBeltRefusesAReloadAndAReloadRefusesFire) {
    StartBattle();
    HoldSpawns();
    Toughen();
    TapAt("Canvas/gameMenu/reloadBtn");
    EXPECT_FALSE(player().reloading);
    // With fewer than 200 shells in the belt the same button is now accepted.
    player().curentShellCount = 150;
    TapAt("Canvas/gameMenu/reloadBtn");
    EXPECT_TRUE(player().reloading);
    const int inFlight = ShellsInFlight();
    std::string error;
    Press(NodeAt("Canvas/gameMenu/fireBtn"), error);
    Advance(0.5);
    // Half a second would be enough for several shots if the reload did not hold back the fire
    // control.
    EXPECT_EQ(ShellsInFlight(), inFlight);
    EXPECT_FALSE(player().shooting);
    Release(NodeAt("Canvas/gameMenu/fireBtn"), error);
}

TEST_F(PlayerAircraftTest, TheFireControlFiresWhileHeld) {
    StartBattle();
    HoldSpawns();
    Toughen();
    std::string error;
    ASSERT_TRUE(Press(NodeAt("Canvas/gameMenu/fireBtn"), error)) << error;
    Advance(1.0);
    ASSERT_TRUE(Release(NodeAt("Canvas/gameMenu/fireBtn"), error));
    const float shots = player().shootCount;
    // One shot at the press and one more for each delay in the held second; the margin of one
    // covers where the last delay falls.
    EXPECT_NEAR(shots, 1.0f + 1.0f / player().shootDelay, 1.0f);
    // Each shot takes exactly one shell from the full belt of 200.
    EXPECT_EQ(player().curentShellCount, 200 - static_cast<int>(shots));
    Advance(1.0);
    // Another second after the release adds nothing, so the firing loop has really ended.
    EXPECT_EQ(player().shootCount, shots);

    // What the sound device hears: the engine's hum from the start, the
    // firing loop started and stopped with the trigger.
    const AudioLog& sounds = *Audio::Log();
    EXPECT_EQ(sounds.CountOf("engine_hum", AudioEvent::Kind::Start), 1);
    EXPECT_EQ(sounds.CountOf("gun_loop", AudioEvent::Kind::Start), 1);
    EXPECT_EQ(sounds.CountOf("gun_loop", AudioEvent::Kind::Stop), 1);
}

TEST_F(PlayerAircraftTest, QuickPressesOfTheFireControlKeepOneFiringLoopAtItsRate) {
    StartHeldBattle();
    const double delay = player().shootDelay;
    Node& fire = NodeAt("Canvas/gameMenu/fireBtn");
    std::string error;
    // Pressed again within one delay, then held for two seconds.
    ASSERT_TRUE(Press(fire, error)) << error;
    Frame();
    Release(fire, error);
    // The second press arrives a single frame after the first, while the delay of the first shot
    // is still running.
    Press(fire, error);
    Advance(2.0);
    Release(fire, error);
    // A second loop left running beside the first would bring the count to about twice this.
    EXPECT_NEAR(player().shootCount, 1.0 + 2.0 / delay, 1.0) << "one loop, not two";

    // Tapped on every other frame for two seconds: never faster than held.
    Advance(1.0);
    // Only the shots of the tapping phase are compared, so the count so far is set aside.
    const float before = player().shootCount;
    // Each round takes two frames, so 60 rounds make 120 frames, or two seconds at 60 frames a
    // second.
    for (int i = 0; i < 60; ++i) {
        Press(fire, error);
        Frame();
        Release(fire, error);
        Frame();
    }
    EXPECT_LE(player().shootCount - before, 1.0 + 2.0 / delay + 1e-3);
    // Tapping may lose some shots against holding, but at least half the held rate has to remain.
    EXPECT_GE(player().shootCount - before, 2.0 / delay / 2.0) << "taps still fire";
}

TEST_F(PlayerAircraftTest, WhilePausedTheTurretHoldsStillAndNoShellLeaves) {
    StartHeldBattle();
    TapAt("Canvas/gameMenu/pauseBtn");
    ASSERT_EQ(world().time().TimeScale(), 0.0f);
    // The stick is held at full deflection throughout, so a turret that ignored the pause would
    // show it at once.
    gui().myJoistic->SetInput({1.0f, 1.0f});
    const float heading = player().gun->LocalEulerAngles().y;
    const float elevation = player().weaponTr->LocalEulerAngles().x;
    std::string error;
    ASSERT_TRUE(Press(NodeAt("Canvas/gameMenu/fireBtn"), error)) << error;
    // Frames go on being run while the time scale is zero; it is the aircraft that must do nothing
    // in them.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(player().gun->LocalEulerAngles().y, heading);
    EXPECT_FLOAT_EQ(player().weaponTr->LocalEulerAngles().x, elevation);
    EXPECT_EQ(player().shootCount, 0.0f);
    EXPECT_EQ(ShellsInFlight(), 0);

    // The trigger held through the pause fires once the game goes on.
    TapAt("Canvas/gameMenu/pausePanel/resumeBtn");
    Frame();
    EXPECT_EQ(player().shootCount, 1.0f);
    // The turret has moved by one frame's worth of turning, so the 30 paused frames of stick input
    // were not saved up.
    EXPECT_NEAR(player().gun->LocalEulerAngles().y - heading, player().sense, 1e-3f);
    Release(NodeAt("Canvas/gameMenu/fireBtn"), error);
}

// A control that reports what a broken device or driver might.
class BrokenStick : public TouchStick {
public:
    // Writes the axes straight through, with no clamping. The pointer handlers below are empty, so
    // nothing else changes what was reported.
    void Report(glm::vec2 axes) { input = axes; }
    void PointerDown(glm::vec2) override {}
    void PointerDrag(glm::vec2) override {}
    void PointerUp() override {}
};

TEST_F(PlayerAircraftTest, ANonFiniteAxisCountsAsCentredAndTheTurretStaysFinite) {
    StartHeldBattle();
    auto& stick = world().Root().CreateChild("brokenStick").AddComponent<BrokenStick>();
    player().myController = &stick;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Covers a bad value on one axis with a good one on the other, both infinities in either
    // order, and both axes bad together.
    const glm::vec2 cases[] = {{nan, 0.0f}, {0.0f, nan}, {inf, -inf}, {-inf, inf}, {nan, nan}};
    for (const glm::vec2 axes : cases) {
        SCOPED_TRACE(testing::Message() << axes.x << ", " << axes.y);
        // Read anew for each case, so a drift in one case is not carried over into the next.
        const glm::vec3 gun = player().gun->LocalEulerAngles();
        const glm::vec3 weapon = player().weaponTr->LocalEulerAngles();
        stick.Report(axes);
        for (int i = 0; i < 5; ++i) Frame();
        // Comparing for equality also catches a NaN angle, since NaN is not equal even to itself.
        EXPECT_EQ(player().gun->LocalEulerAngles(), gun);
        EXPECT_EQ(player().weaponTr->LocalEulerAngles(), weapon);
        // The model's rotation has only to stay finite; unlike the two angles above it is not
        // required to hold still.
        const glm::quat model = player().weaponMo->localRotation;
        EXPECT_TRUE(std::isfinite(model.w) && std::isfinite(model.x) && std::isfinite(model.y) &&
                    std::isfinite(model.z));
    }
    // If a bad value had lodged in the turret's state, this normal half deflection could not turn
    // it by half of sense.
    stick.Report({0.5f, 0.5f});
    const float heading = player().gun->LocalEulerAngles().y;
    Frame();
    EXPECT_NEAR(player().gun->LocalEulerAngles().y - heading, 0.5f * player().sense, 1e-3f)
        << "a sound value turns it again";
}

TEST_F(PlayerAircraftTest, TheScopeNarrowsTheLensAndSlowsTheTurretToThreeTenths) {
    StartBattle();
    HoldSpawns();
    Toughen();
    // The input stays set until it is changed, so the same deflection acts in both the open and
    // the scoped measurement.
    gui().myJoistic->SetInput({1.0f, 0.0f});
    const float before = player().gun->LocalEulerAngles().y;
    Frame();
    const float open = player().gun->LocalEulerAngles().y - before;
    EXPECT_NEAR(open, player().sense, 1e-3f) << "a full deflection turns sense degrees a frame";
    TapAt("Canvas/gameMenu/scopeBtn");
    // The lens takes a moment to narrow, so its angle is read only after the change is over.
    Advance(0.35);
    EXPECT_FLOAT_EQ(player().myCam->fieldOfViewDeg, 15.0f);
    const float before2 = player().gun->LocalEulerAngles().y;
    Frame();
    // One scoped frame is compared with one open frame under the same deflection, so the ratio
    // alone is tested.
    EXPECT_NEAR(player().gun->LocalEulerAngles().y - before2, open * 0.3f, 1e-3f);
    gui().myJoistic->SetInput({0.0f, 1.0f});
    // Five seconds are far more than the travel needs even at the slowed rate, so the value read
    // is the end stop. The downward run below does the same for 0 degrees.
    Advance(5.0);
    EXPECT_NEAR(player().weaponTr->LocalEulerAngles().x, 45.0f, 1e-3f) << "elevation stops at 45 degrees";
    gui().myJoistic->SetInput({0.0f, -1.0f});
    Advance(5.0);
    EXPECT_NEAR(player().weaponTr->LocalEulerAngles().x, 0.0f, 1e-3f);
    TapAt("Canvas/gameMenu/scopeBtn");
    Advance(0.35);
    EXPECT_FLOAT_EQ(player().myCam->fieldOfViewDeg, 60.0f);
}

TEST_F(PlayerAircraftTest, TheKillingHitEndsTheBattleInOrder) {
    StartBattle();
    Advance(2.0);
    // Filled in by hand so that the results window has known figures to take over; its kill count
    // is checked below.
    player().shootCount = 30;
    player().hitCount = 4;
    player().enemyKilledCount = 4;
    player().enemyDamageDealed = 520;
    // The scope has to be open before the killing hit, or its closing could not be seen.
    TapAt("Canvas/gameMenu/scopeBtn");
    player().hp = 5.0f;
    player().armor = 0.0f;
    EXPECT_TRUE(player().GetDmg(50.0f));
    EXPECT_TRUE(player().destroyed);
    EXPECT_FALSE(player().scoped) << "the scope closes";
    EXPECT_TRUE(player().myAnim->IsPlaying("Player_Death"));
    EXPECT_EQ(game().Screen(), "results");
    EXPECT_EQ(gui().endGameWindow->killCount, 4.0f);
    EXPECT_FALSE(player().gameStarted) << "the battle controller ended the battle";
    EXPECT_EQ(battle().spawnedCount, 0);
    const float hp = player().hp;
    // Once destroyed, the aircraft still answers true while its hit points stay as they were.
    EXPECT_TRUE(player().GetDmg(50.0f)) << "a further hit changes nothing";
    EXPECT_EQ(player().hp, hp);
}

TEST_F(PlayerAircraftTest, CountersSinceLaunchGoOnAcrossBattlesPerBattleOnesStartAtZero) {
    StartBattle();
    HoldSpawns();
    player().AddKilledEnemy(120.0f);
    // 120 and 80.5 add up to 200.5, which the damage quest stores as 200; the half shows that the
    // figure is cut and not rounded.
    player().AddKilledEnemy(80.5f);
    player().hp = 1.0f;
    player().armor = 0.0f;
    player().GetDmg(10.0f);
    TapAt("Canvas/endGameWindow/menuBtn");
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_FALSE(player().destroyed);
    EXPECT_TRUE(player().playerModel->activeSelf());
    // Read from the saved text and not from memory, so this also shows that the progress was
    // committed.
    const Json quests = Json::parse(Committed("missions"))["myQuests"];
    EXPECT_EQ(quests[0]["progress"], 2) << "kills of the battle";
    EXPECT_EQ(quests[1]["progress"], 200) << "damage since launch, truncated";
    EXPECT_EQ(quests[2]["progress"], 1) << "battles";

    TapAt("Canvas/mainMenu/gameBtn");
    EXPECT_EQ(player().enemyKilledCount, 0.0f);
    EXPECT_EQ(player().killAll, 2);
    // The second battle is counted when it starts, so the figure is 2 before anything has happened
    // in it.
    EXPECT_EQ(player().gamesPlayed, 2);
    EXPECT_EQ(player().hp, player().maxHP) << "hit points come back with the next battle";
}

TEST_F(PlayerAircraftTest, BackInTheMenuAHitDoesNothingAndTheResultsStayClosed) {
    StartBattle();
    HoldSpawns();
    player().AddKilledEnemy(100.0f);  // a battle that pays experience
    player().AddHitEnemy();
    player().shootCount = 10.0f;
    player().hp = 1.0f;
    player().armor = 0.0f;
    ASSERT_TRUE(player().GetDmg(10.0f));
    TapAt("Canvas/endGameWindow/menuBtn");
    ASSERT_EQ(game().Screen(), "mainMenu");
    const float hp = player().hp;
    // The pilot's whole saved text is kept, so a second payment of any kind would show as a
    // difference.
    const std::string pilot = Committed("player_0");
    // In the menu a hit is refused with false, unlike a hit on a destroyed aircraft still in its
    // battle, which returns true.
    EXPECT_FALSE(player().GetDmg(10.0f)) << "a late enemy shell";
    EXPECT_FALSE(player().destroyed);
    EXPECT_EQ(player().hp, hp);
    EXPECT_EQ(game().Screen(), "mainMenu");
    // Leaves time for anything delayed to reopen the results or pay the pilot before both are
    // checked again.
    Advance(2.0);
    EXPECT_EQ(game().Screen(), "mainMenu");
    EXPECT_EQ(Committed("player_0"), pilot) << "the pilot is not paid again";
    TapAt("Canvas/mainMenu/gameBtn");
    EXPECT_FALSE(player().destroyed);
    EXPECT_EQ(player().hp, player().maxHP);
}

TEST_F(PlayerAircraftTest, InTheMenuTheTurretSweepsAndTheSkyTurns) {
    Boot();
    // Without a skybox the check on its turning would mean nothing, so the test stops here.
    ASSERT_TRUE(RenderSettings::HasSkybox());
    const float sky = RenderSettings::SkyRotation();
    Advance(6.0);
    EXPECT_LT(RenderSettings::SkyRotation(), sky);
    EXPECT_NE(player().xPos, 0.0f);
    const float heading = player().gun->LocalEulerAngles().y;
    Frame();
    const float moved = std::fabs(player().gun->LocalEulerAngles().y - heading);
    EXPECT_GT(moved, 0.0f);
    // The sweep is limited to 15 degrees a second, which is 0.25 degrees in one frame of 1/60
    // second.
    EXPECT_LE(moved, 15.0f / 60.0f + 1e-4f);
}

TEST_F(PlayerAircraftTest, TheTestModeDamagesEveryEnemyEveryTwoSeconds) {
    StartBattle();
    HoldSpawns();
    Toughen();
    player().autoPilot = true;
    Enemy& a = TakeEnemy(101, {0, 20, 60});
    Enemy& b = TakeEnemy(102, {10, 20, 60});
    // With 1000 hit points neither enemy dies from the damage, so the loss can be read exactly.
    a.hp = a.maxHP = b.hp = b.maxHP = 1000.0f;
    // Just past the first two-second mark and well before the second, so each enemy has been
    // damaged once: 100 less its own armor.
    Advance(2.1);
    EXPECT_FLOAT_EQ(a.hp, 1000.0f - (100.0f - a.armor));
    EXPECT_FLOAT_EQ(b.hp, 1000.0f - (100.0f - b.armor));
    EXPECT_EQ(player().shootCount, 0.0f) << "it neither aims nor fires";
}

}  // namespace
}  // namespace sky::test
