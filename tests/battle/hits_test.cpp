// Shells and hits: resolution by the struck part's tag, critical and cabin
// doubling, counters on killing hits only, break sequences, damage numbers,
// the enemy's ray-decided shots and the shells' life times.
#include <gtest/gtest.h>

#include <functional>

#include "battle/dmg_controller.h"
#include "battle/enemy_module.h"
#include "battle/enemy_shell.h"
#include "battle/hp_gui.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

// Fires real shells in a running battle and checks what they do to enemies, to the player's
// counters and to the damage numbers. A test takes an enemy from a pool, sets its hit points by
// hand and calls ShootFromAbove, which aims at one named part and runs frames until the shell's
// node goes inactive, so the checks that follow see the finished hit. Numbers then reads the
// labels showing under the gui. The later tests leave the helper aside and fire directly, to time
// flights and to follow shells through their pool.
class HitsTest : public BattleFixture {
protected:
    void SetUp() override { StartHeldBattle(); }

    // The name must be that of a node under "model", because the result of Find is dereferenced
    // without a check.
    Node& Part(Enemy& enemy, const char* name) { return *enemy.node().Find(std::string("model/") + name); }

    // Fires at `part` from 30 units along the enemy's up axis (above it) and
    // runs until the shell is back in its pool.
    void ShootFromAbove(Enemy& enemy, Node& part, float dmg, int crit = 0, glm::vec3 offset = glm::vec3(0.0f)) {
        // The position is read once, before firing, so the shell flies to where the part was at
        // that moment.
        const glm::vec3 target = part.Position() + offset;
        GunShell& shell = FireShell(target + enemy.node().Up() * 30.0f, target, dmg, crit);
        // A fatal assertion leaves only this helper; the calling test carries on and its own
        // checks then report as well.
        ASSERT_TRUE(RunUntil([&] { return !shell.node().activeSelf(); }, 1.0)) << "the shell never landed";
    }

    // The damage numbers on screen, newest last.
    std::vector<Label*> Numbers() {
        std::vector<Label*> labels;
        // Inactive nodes are passed over, so a number that has left the screen is not counted.
        for (const auto& child : gui().node().children())
            if (child->name == "dmgNumber" && child->activeSelf())
                labels.push_back(child->GetComponent<Dmg_Controller>()->myText);
        return labels;
    }
};

TEST_F(HitsTest, AWingHitThatKillsCountsAndBreaksThatWingAHitThatDoesNotCountsNothing) {
    Enemy& enemy = TakeEnemy(100, {0.0f, 20.0f, 60.0f});
    Frame();
    // With 20 hit points the first shell leaves 20 - 9 = 11, which keeps the enemy alive for the
    // second.
    enemy.hp = 20.0f;
    ShootFromAbove(enemy, Part(enemy, "wingL1"), 10.0f);  // 10 - armor 1 = 9: alive
    EXPECT_FALSE(enemy.destroyed);
    EXPECT_EQ(player().hitCount, 0.0f);
    EXPECT_EQ(player().killByWing, 0);

    // 50 less armor 1 is 49, well over the 11 left, so this is the hit that has to count.
    ShootFromAbove(enemy, Part(enemy, "wingL1"), 50.0f);
    EXPECT_TRUE(enemy.destroyed);
    EXPECT_EQ(player().hitCount, 1.0f);
    EXPECT_EQ(player().killByWing, 1);
    EXPECT_EQ(player().killByEngine, 0);
    EXPECT_TRUE(enemy.myAnim->IsPlaying("Death_LeftWing"));
    // Index 1 is the piece that belongs to the struck wingL1; index 2 stands for a wing that was
    // not hit.
    auto* piece = enemy.wingsParts[1]->GetComponent<Rigidbody>();
    EXPECT_TRUE(piece->enabled()) << "the wing piece falls on its own";
    EXPECT_FALSE(enemy.wingsParts[2]->GetComponent<Rigidbody>()->enabled()) << "the other wing stays";
}

TEST_F(HitsTest, BodyAndEngineKillsStartTheEngineBreakACabinKillToo) {
    struct Case {
        const char* part;
        glm::vec3 offsetAlongForward;
        bool engineKill;
    };
    // The body is struck 1.8 units behind its own centre, the other two parts at theirs. Only the
    // engine case is expected to raise killByEngine, though all three play the same death clip.
    const Case cases[] = {{"body", {0, 0, -1.8f}, false}, {"engine", {0, 0, 0}, true}, {"cabin", {0, 0, 0}, false}};
    int pool = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Enemy& enemy = TakeEnemy(pool, {20.0f, 20.0f, 70.0f});
        Frame();
        enemy.hp = 5.0f;
        // The player lives on through all the cases, so the counters are compared with their
        // values before each shot and not with fixed totals.
        const int enginesBefore = player().killByEngine;
        const float hitsBefore = player().hitCount;
        // The offset is given in the enemy's own axes and has to be turned into world space before
        // it is added to a world position.
        const glm::vec3 offset = enemy.node().Rotation() * c.offsetAlongForward;
        ShootFromAbove(enemy, Part(enemy, c.part), 20.0f, 0, offset);
        EXPECT_TRUE(enemy.destroyed);
        EXPECT_EQ(player().hitCount, hitsBefore + 1.0f);
        EXPECT_EQ(player().killByEngine, enginesBefore + (c.engineKill ? 1 : 0));
        EXPECT_TRUE(enemy.myAnim->IsPlaying("Death_Engine")) << "no destroyed aircraft hangs in the sky";
        Advance(4.0);
        EXPECT_FALSE(enemy.node().activeSelf()) << "back in its pool after the death clip";
    }
}

TEST_F(HitsTest, CabinHitsAreDoubledAndRedAndNumbersShowTheDamageBeforeArmor) {
    Enemy& enemy = TakeEnemy(101, {-20.0f, 25.0f, 60.0f});  // armor 2
    Frame();
    // A thousand hit points outlast all three shots, so each check can read the exact loss from
    // the running total.
    enemy.hp = enemy.maxHP = 1000.0f;
    ShootFromAbove(enemy, Part(enemy, "cabin"), 10.0f);
    // The cabin doubles 10 to 20 and armor 2 is then taken off, which costs 18 and leaves 982.
    // Taking armor off before doubling would cost 16.
    EXPECT_FLOAT_EQ(enemy.hp, 1000.0f - (20.0f - 2.0f));
    ASSERT_FALSE(Numbers().empty());
    EXPECT_EQ(Numbers().back()->Text(), "20");
    EXPECT_EQ(Numbers().back()->color, glm::vec4(1, 0, 0, 1));

    ShootFromAbove(enemy, Part(enemy, "cabin"), 10.0f, /*crit=*/100);  // critical: 4 x the base
    // Doubled for the critical and again for the cabin, 10 becomes 40; less armor 2 it costs 38,
    // so 982 falls to 944.
    EXPECT_FLOAT_EQ(enemy.hp, 1000.0f - 18.0f - 38.0f);
    EXPECT_EQ(Numbers().back()->Text(), "40");

    // Armor 15 against a plain wing hit of 10 would give -5; the loss is held at 1 instead, so 944
    // falls to 943.
    enemy.armor = 15.0f;
    ShootFromAbove(enemy, Part(enemy, "wingR0"), 10.0f);
    EXPECT_FLOAT_EQ(enemy.hp, 1000.0f - 18.0f - 38.0f - 1.0f) << "armor above the hit still lets 1 through";
    EXPECT_EQ(Numbers().back()->Text(), "10") << "the number shows the damage before armor";
    EXPECT_EQ(Numbers().back()->color, glm::vec4(1, 1, 1, 1));
}

TEST_F(HitsTest, AHitOnADestroyedEnemyDealsAndCountsNothingButStillShowsANumber) {
    Enemy& enemy = TakeEnemy(100, {0.0f, 15.0f, 50.0f});
    Frame();
    enemy.hp = 1.0f;
    ShootFromAbove(enemy, Part(enemy, "wingR1"), 30.0f);
    ASSERT_TRUE(enemy.destroyed);
    // Taken after the kill, so these values already include it and any further rise must come from
    // the second shell.
    const float hits = player().hitCount;
    const float kills = player().enemyKilledCount;
    const size_t numbers = Numbers().size();
    // Switch the parts on again: a second shell reaching a destroyed
    // aircraft in the same frame meets parts still on.
    std::vector<Enemy_Module*> parts;
    enemy.node().GetComponentsInChildren<Enemy_Module>(parts);
    for (Enemy_Module* part : parts) part->Enable();
    ShootFromAbove(enemy, Part(enemy, "wingR1"), 30.0f);
    EXPECT_EQ(player().hitCount, hits);
    EXPECT_EQ(player().enemyKilledCount, kills);
    // One more than before also needs the first number to be still on screen when the second
    // appears.
    EXPECT_EQ(Numbers().size(), numbers + 1);
}

TEST_F(HitsTest, AShellThatHitsNothingReturnsExactlyThreeSecondsAfterFiring) {
    const int before = InUse(GunShell::kPoolId);
    // The shot goes straight up from a height of 200, where nothing stands in its way.
    GunShell& shell = FireShell({0, 200, 0}, {0, 400, 0}, 10.0f);
    const double fired = world().time().Now();
    ASSERT_TRUE(RunUntil([&] { return !shell.node().activeSelf(); }, 5.0));
    // The tolerance can be far below a frame because three seconds are a whole number of
    // sixtieth-second frames.
    EXPECT_NEAR(world().time().Now() - fired, 3.0, 1e-6);
    EXPECT_EQ(InUse(GunShell::kPoolId), before);
}

TEST_F(HitsTest, APlayerShellNeverHitsThePlayersOwnAircraft) {
    Node* fuselage = player().node().Find("model/fuselage");
    ASSERT_NE(fuselage, nullptr);
    const float hp = player().hp;
    GunShell& shell = FireShell(fuselage->Position() + glm::vec3(0, 40, 0), fuselage->Position(), 50.0f);
    // Half a second is well inside the three-second life, so a shell gone by now would have been
    // ended by a contact and not by its timer.
    Advance(0.5);
    EXPECT_TRUE(shell.node().activeSelf()) << "it flew through: no contact with the gunner's own aircraft";
    EXPECT_FALSE(shell.used);
    EXPECT_EQ(player().hp, hp);
}

TEST_F(HitsTest, AShellAtThirtyFramesASecondDoesNotTunnelThroughAWing) {
    Enemy& enemy = TakeEnemy(100, {10.0f, 20.0f, 60.0f});
    Frame();
    enemy.hp = enemy.maxHP = 1000.0f;
    const glm::vec3 target = Part(enemy, "wingL1").Position();
    // The 95 units give the shell many long steps before it reaches the thin wing.
    GunShell& shell = FireShell(target + enemy.node().Up() * 95.0f, target, 10.0f);
    // The world is stepped directly with 1/30 second, for at most 30 frames or one second of
    // flight, and the loop stops once the shell is back.
    for (int i = 0; i < 30 && shell.node().activeSelf(); ++i) world().RunFrame(1.0f / 30.0f);
    EXPECT_LT(enemy.hp, 1000.0f);
}

TEST_F(HitsTest, AnEnemyShotLandsDistanceOverAHundredSecondsLaterAndNeverBeyondAHundred) {
    Node* turret = player().node().Find("model/turretRing");
    ASSERT_NE(turret, nullptr);
    // Places a pooled shell `distance` units from the turret along z and fires it with 40 damage.
    // Position and rotation must be set before InstantiateShell, since the shot is decided from
    // them.
    auto fireFrom = [&](float distance) {
        Node* object = world().pools().Take(Enemy_Shell::kPoolId);
        const glm::vec3 target = turret->Position();
        const glm::vec3 from = target + glm::vec3(0.0f, 0.0f, distance);
        object->SetPosition(from);
        object->SetRotation(LookRotation(from - target));  // the backward axis points at the turret
        object->GetComponent<Enemy_Shell>()->InstantiateShell(40.0f);
    };
    // Without armor the whole 40 comes off, so one hit takes 1000 to exactly 960.
    player().armor = 0.0f;
    player().hp = player().maxHP = 1000.0f;
    fireFrom(50.0f);
    const double fired = world().time().Now();
    // A shot from 50 units lands after 50 / 100 = 0.5 seconds. Two frames short of that the hit
    // points must still be untouched.
    Advance(0.5 - 2.0 / 60.0);
    EXPECT_EQ(player().hp, 1000.0f);
    // The result is not asserted here; a shot that fails to land is caught by the two checks
    // below.
    RunUntil([&] { return player().hp < 1000.0f; }, 0.2);
    EXPECT_NEAR(world().time().Now() - fired, 0.5, 1.0 / 60.0 + 1e-6);
    EXPECT_FLOAT_EQ(player().hp, 960.0f);

    fireFrom(120.0f);
    // At the same rate 120 units would take 1.2 seconds. Waiting 3.5 passes that and the
    // three-second life too, so the pool must have all its shells back.
    Advance(3.5);
    EXPECT_FLOAT_EQ(player().hp, 960.0f) << "beyond 100 units a shot never hits";
    EXPECT_EQ(InUse(Enemy_Shell::kPoolId), 0);
}

// Both kinds share one lifetime: a shell that meets nothing is back in its
// pool exactly kLifeSec after it was fired, its trail cleared, and a second
// flight of the same shell is not cut short by the first flight's timer.
TEST_F(HitsTest, EitherShellThatMeetsNothingReturnsAfterItsLifeAndANewFlightKeepsItsOwnTimer) {
    // The return type has to be spelled out: a plain lambda would return the shell by value, and
    // the test would watch a copy.
    auto fireGun = [&]() -> PooledShell& { return FireShell({0, 200, 0}, {0, 400, 0}, 10.0f); };
    auto fireEnemy = [&]() -> PooledShell& {
        Node* object = world().pools().Take(Enemy_Shell::kPoolId);
        object->SetPosition({0.0f, 200.0f, 0.0f});
        object->SetRotation(LookRotation(glm::vec3(0.0f, -1.0f, 0.0f)));  // backward: up, into the empty sky
        auto* shell = object->GetComponent<Enemy_Shell>();
        shell->InstantiateShell(10.0f);
        return *shell;
    };
    struct Case {
        const char* kind;
        // The two lambdas have different types, so std::function lets one table hold both.
        std::function<PooledShell&()> fire;
    };
    const Case cases[] = {{"player", fireGun}, {"enemy", fireEnemy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PooledShell& shell = c.fire();
        EXPECT_TRUE(shell.activeShell);
        const double fired = world().time().Now();
        ASSERT_TRUE(RunUntil([&] { return !shell.node().activeSelf(); }, 5.0));
        EXPECT_NEAR(world().time().Now() - fired, PooledShell::kLifeSec, 1e-6);
        EXPECT_FALSE(shell.activeShell);

        // Ended early, then fired again: only the new flight's timer counts.
        PooledShell& first = c.fire();
        Advance(1.0);
        first.DestroyBullet(true);
        EXPECT_FALSE(first.node().activeSelf());
        PooledShell& second = c.fire();
        // If another shell came out of the pool, the checks below would say nothing about a
        // leftover timer, so the test stops here.
        ASSERT_EQ(&second, &first) << "the pool hands the same shell out again";
        // The first flight was ended at 1.0 second, so its timer, left running, would fire 2.0
        // seconds into the second flight. Being alive at 2.5 proves it was stopped; the further
        // second then passes the new flight's own end at 3.0.
        Advance(2.5);
        EXPECT_TRUE(second.node().activeSelf()) << "the first flight's timer was stopped with it";
        Advance(1.0);
        EXPECT_FALSE(second.node().activeSelf());
    }
}

}  // namespace
}  // namespace sky::test
