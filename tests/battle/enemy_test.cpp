// Enemy fighters and bombers: damage intake, kills, attack loop, spawn point
// release, reuse from the pool, wing pieces, leaving, damage over time.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <glm/gtc/quaternion.hpp>

#include "battle/aviation_testing.h"
#include "battle/bomber.h"
#include "battle/enemy_module.h"
#include "battle/enemy_shell.h"
#include "battle/hp_gui.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/path_animation.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

// Each test begins in a held battle and takes the enemies it needs by hand, so pool counts and
// kill counters start from a known state.
class EnemyTest : public BattleFixture {
protected:
    void SetUp() override { StartHeldBattle(); }
    int ShellsFired() { return InUse(Enemy_Shell::kPoolId); }
    float Bar(Enemy& enemy) { return enemy.myHp->hpImg->Value(); }
};

TEST_F(EnemyTest, DamageIsArmorLessAtLeastOneAndAtMostTwoHundred) {
    struct Case {
        float hit;
        float armor;
        float taken;
    };
    // Damage is the hit less armor, held between 1 and 200: 10 on 15 would be -5 and becomes 1,
    // 500 on 10 would be 490 and becomes 200, and 210 on 10 meets the upper bound exactly.
    const Case cases[] = {{10, 15, 1}, {30, 10, 20}, {500, 10, 200}, {210, 10, 200}, {1, 0, 1}};
    for (const auto& c : cases) {
        Enemy& enemy = TakeEnemy(100, {0, 20, 60});
        enemy.armor = c.armor;
        // 1000 hit points outlast the largest possible hit, so GetDmg must return false in every
        // case.
        enemy.hp = enemy.maxHP = 1000.0f;
        EXPECT_FALSE(enemy.GetDmg(c.hit));
        EXPECT_FLOAT_EQ(enemy.hp, 1000.0f - c.taken) << c.hit << " on armor " << c.armor;
        world().pools().Return(100, enemy.node());
    }
}

TEST_F(EnemyTest, TheHitThatTakesHitPointsToZeroKillsAndALaterOneDoesNothing) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    enemy.armor = 0.0f;
    enemy.hp = 10.0f;
    EXPECT_TRUE(enemy.GetDmg(10.0f));
    EXPECT_TRUE(enemy.destroyed);
    EXPECT_EQ(player().enemyKilledCount, 1.0f);
    // The kill credits the enemy's full maximum, not the 10 points this hit took.
    EXPECT_EQ(player().enemyDamageDealed, enemy.maxHP);
    EXPECT_FALSE(enemy.GetDmg(10.0f));
    EXPECT_EQ(player().enemyKilledCount, 1.0f) << "no second kill";
    EXPECT_EQ(TextAt("Canvas/gameMenu/enemyCount"), "1");
}

TEST_F(EnemyTest, AnAceCountsTwice) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    enemy.rare = true;
    // One point is enough for a certain kill, because a hit takes at least 1 whatever the armor.
    // The tests below use the same trick.
    enemy.hp = 1.0f;
    enemy.GetDmg(100.0f);
    EXPECT_EQ(player().killedAces, 1);
    EXPECT_EQ(player().killAll, 1);
}

TEST_F(EnemyTest, TheFiringLoopShootsAtOnceThenEveryShootDelayAndRunsOnce) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    WorldCanvas_Controller::init->Reset();  // the markers' pass would decide for it
    Frame();
    ASSERT_FALSE(enemy.attack) << "not yet told to attack";
    ASSERT_NE(enemy.gunFX, nullptr);
    auto shots = [&] { return enemy.gunFX->PlayCount(); };  // the muzzle flashes once a shot
    enemy.shootDelay = 1.0f;
    enemy.StartAttack();
    EXPECT_EQ(shots(), 1) << "the first shot leaves at once";
    EXPECT_EQ(ShellsFired(), 1);
    EXPECT_EQ(enemy.myHp->ramkaImg->color, glm::vec4(1, 0, 0, 1));
    enemy.StartAttack();
    EXPECT_EQ(shots(), 1);
    // One frame short of the delay, so the following Frame() is the one that must bring the second
    // shot.
    Advance(1.0 - 1.0 / 60.0);
    EXPECT_EQ(shots(), 1);
    Frame();
    EXPECT_EQ(shots(), 2);

    // A stop and a start within one delay keep one loop at the enemy's pace.
    Advance(0.3);
    enemy.StopAttack();
    enemy.StartAttack();
    // Read after the restart, so a shot fired by StartAttack itself would not be counted among the
    // five.
    const int before = shots();
    Advance(5.0);
    EXPECT_EQ(shots() - before, 5) << "five shots in five seconds, not ten";
    enemy.StopAttack();
    EXPECT_EQ(enemy.myHp->ramkaImg->color, glm::vec4(1, 1, 1, 1));
    Advance(1.0);
    EXPECT_EQ(shots() - before, 5) << "a stopped loop fires no more";
}

TEST_F(EnemyTest, AFighterOnAPathPointFreesItFiveSecondsAfterItsDeathOnAnOrdinaryPointAtOnce) {
    Point_Controller* ordinary = nullptr;
    Point_Controller* path = nullptr;
    // Sorts the battle's points by their path flag and keeps the last of each kind; the test needs
    // one of both.
    for (Point_Controller* point : battle().points) (point->perpendikula ? path : ordinary) = point;
    ASSERT_TRUE(ordinary && path);

    Enemy& a = TakeEnemy(100, ordinary->node().Position());
    // Marks the point as taken by hand, since the release is what the test watches.
    ordinary->status = true;
    a.InitEnemy(&ordinary->node());
    Frame();
    a.hp = 1.0f;
    a.GetDmg(50.0f);
    EXPECT_FALSE(ordinary->status);

    Enemy& b = TakeEnemy(100, path->node().Position());
    path->status = true;
    b.node().SetParent(&path->node());
    b.InitEnemy(&path->node());
    b.lookTOPath = true;
    Frame();
    b.hp = 1.0f;
    b.GetDmg(50.0f);
    // The kill alone only starts the 5 s wait. The break plays the death clip, which brings the
    // fighter back to its pool by 3.5 s, and that return frees the point early.
    b.BreakEngine();  // the death clip ends before the 5 s are up
    Advance(2.0);
    EXPECT_TRUE(path->status);
    EXPECT_EQ(b.node().parent(), &path->node());
    Advance(1.5);
    EXPECT_FALSE(b.node().activeSelf());
    EXPECT_FALSE(path->status) << "freed when the fighter went back to its pool";

    // The fighter's next life is not touched by the wait of the last one.
    path->status = true;
    Enemy& again = TakeEnemy(100, path->node().Position());
    // The pool must hand out the same object, or the next check would say nothing about a wait
    // left over from its last life.
    ASSERT_EQ(&again, &b);
    again.InitEnemy(&path->node());
    // The old wait would end 5 s after the kill. 2 s and 1.5 s have passed already, so these 3 s
    // reach 6.5 s and cover that moment.
    Advance(3.0);
    EXPECT_TRUE(path->status) << "the old life's delayed release does not free the new life's point";
}

TEST_F(EnemyTest, ABomberFreesItsPointAtOnceAndReturnsToItsOwnPoolWhateverTheBreak) {
    for (const char* how : {"engine", "wing"}) {
        SCOPED_TRACE(how);
        Enemy& enemy = TakeEnemy(103, {0, 30, 80});
        ASSERT_NE(dynamic_cast<Bomber*>(&enemy), nullptr);
        Frame();
        auto* spawn = enemy.PointController();
        // On a path point a fighter would hold its place after its death; setting the flag shows
        // that a bomber ignores it.
        spawn->perpendikula = true;  // even on a path point
        enemy.hp = 1.0f;
        enemy.GetDmg(50.0f);
        EXPECT_FALSE(spawn->status);
        if (std::string(how) == "engine") {
            enemy.BreakEngine();
        } else {
            enemy.BreakRightWing();
        }
        const int inUse100 = InUse(100);
        Advance(3.5);
        EXPECT_FALSE(enemy.node().activeSelf());
        EXPECT_EQ(InUse(103), 0);
        EXPECT_EQ(InUse(100), inUse100) << "pool 100 never receives a bomber";
        // A bomber returned to the wrong pool might leave the use count unchanged, so several
        // fighters are taken and their type is checked as well.
        for (int i = 0; i < 4; ++i) {
            Node* fighter = world().pools().Take(100);
            EXPECT_EQ(dynamic_cast<Bomber*>(fighter->GetComponent<Enemy>()), nullptr);
        }
        // Gives the fighters back so that the second round counts from a clean pool.
        world().pools().ReturnAll(100);
    }
}

// Both kinds stop their propeller the same way, each about its own axis: a
// fighter's models turn about their down axis and are scaled back to size, a
// bomber's turn about their forward axis and are shown; the discs go.
TEST_F(EnemyTest, AnEngineBreakStopsThePropellerAboutTheKindsOwnAxis) {
    struct Case {
        int pool;
        glm::vec3 axis;
        bool bomber;
    };
    const Case cases[] = {{100, {0.0f, -1.0f, 0.0f}, false}, {103, {0.0f, 0.0f, 1.0f}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        Enemy& enemy = TakeEnemy(c.pool, {0, 30, 80});
        ASSERT_EQ(dynamic_cast<Bomber*>(&enemy) != nullptr, c.bomber);
        Frame();
        ASSERT_FALSE(enemy.wintModels.empty());
        // Half size is neither hidden nor full, so afterwards 1 shows that the break set the scale
        // and 0.5 that it left it alone.
        for (Node* model : enemy.wintModels) model->localScale = glm::vec3(0.5f);
        enemy.hp = 1.0f;
        enemy.GetDmg(50.0f);
        Node& model = *enemy.wintModels.front();
        // Taken after the kill and before the break, so the turn measured below comes from the
        // break alone.
        const glm::quat before = model.localRotation;
        enemy.BreakEngine();
        Frame();
        for (Node* sprite : enemy.wintSprites) EXPECT_FALSE(sprite->activeSelf());
        if (c.bomber) {
            EXPECT_TRUE(model.activeSelf());
            EXPECT_EQ(model.localScale, glm::vec3(0.5f)) << "a bomber's models are shown as they are";
        } else {
            EXPECT_EQ(model.localScale, glm::vec3(1.0f));
        }
        // The first turns, about 10 degrees a frame, are about the kind's axis.
        const glm::quat turn = glm::inverse(before) * model.localRotation;
        // Checked before the axis, because the axis of a turn close to zero means nothing.
        EXPECT_GT(glm::degrees(glm::angle(turn)), 5.0f);
        // The same turn can be written about an axis or its opposite with the angle negated, so
        // only the line of the axis is compared and not the sense of the turn.
        EXPECT_NEAR(std::fabs(glm::dot(glm::axis(turn), c.axis)), 1.0f, 1e-3f);
        // At rest after a second and a bit, and no longer turning.
        Advance(1.5);
        const glm::quat rest = model.localRotation;
        Frame();
        EXPECT_EQ(model.localRotation, rest);
        Advance(3.0);
        EXPECT_FALSE(enemy.node().activeSelf()) << "back to its pool";
    }
}

TEST_F(EnemyTest, ABombersBarTakesTheDamageBeforeArmorThenAfter) {
    Enemy& bomber = TakeEnemy(103, {0, 30, 80});
    bomber.armor = 10.0f;
    bomber.hp = bomber.maxHP = 100.0f;
    std::vector<float> values;
    // The bar is set twice within one GetDmg, so only a listener sees the first value. A hit of 30
    // on armor 10 gives (100 - 30) / 100 = 0.7 first, then (100 - 20) / 100 = 0.8.
    bomber.myHp->hpImg->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    bomber.GetDmg(30.0f);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[0], 0.7f);
    EXPECT_FLOAT_EQ(values[1], 0.8f);
    EXPECT_FLOAT_EQ(bomber.hp, 80.0f);

    Enemy& other = TakeEnemy(106, {10, 30, 80});
    other.armor = 50.0f;
    other.hp = other.maxHP = 100.0f;
    HpGUI* line = other.myHp;
    // Before armor 120 is more than the 100 points left, so the bar empties and is returned. After
    // armor only 70 are taken and the bomber lives on with 30 and no bar, a state the next hit has
    // to cope with.
    other.GetDmg(120.0f);
    EXPECT_FALSE(line->node().activeSelf()) << "the bar emptied and went back to its pool";
    EXPECT_FLOAT_EQ(other.hp, 30.0f);
    other.GetDmg(60.0f);  // no bar to update, no second return
    EXPECT_FLOAT_EQ(other.hp, 20.0f);
}

TEST_F(EnemyTest, AFighterReusedFromItsPoolIsWhole) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    Frame();
    const glm::vec3 wingPose = enemy.wingsParts[0]->localPosition;
    enemy.hp = 1.0f;
    enemy.GetDmg(50.0f);
    enemy.BreakLeftWing();
    enemy.BreakEngine();
    Advance(1.0);
    EXPECT_NE(enemy.wingsParts[0]->localPosition, wingPose) << "the piece fell";
    Advance(3.0);
    ASSERT_FALSE(enemy.node().activeSelf());

    Enemy& again = TakeEnemy(100, {0, 20, 60});
    // Everything below is about reuse, so it must be the very object that was broken.
    ASSERT_EQ(&again, &enemy);
    EXPECT_FALSE(again.destroyed);
    EXPECT_EQ(again.hp, again.maxHP);
    for (size_t i = 0; i < again.wingsParts.size(); ++i) {
        EXPECT_EQ(again.wingsParts[i]->localPosition, again.wingsPos[i]);
        EXPECT_FALSE(again.wingsParts[i]->GetComponent<Rigidbody>()->enabled());
    }
    for (Node* sprite : again.wintSprites) EXPECT_TRUE(sprite->activeSelf());
    // In a flying fighter the discs are shown and the models are scaled to nothing; the engine
    // break had turned this round, and reuse must turn it back.
    for (Node* model : again.wintModels) EXPECT_EQ(model->localScale, glm::vec3(0.0f));
    for (Node* smoke : again.engineSmokes) EXPECT_FALSE(smoke->activeSelf());
    EXPECT_TRUE(again.mark->activeSelf());
    const glm::quat disc = again.wintSprites[0]->localRotation;
    Advance(0.2);
    EXPECT_NE(again.wintSprites[0]->localRotation, disc) << "the propeller disc spins";
}

TEST_F(EnemyTest, ALeavingEnemyIsBackInItsPoolFiveSecondsLaterAndReturnsItsLineOnce) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    Frame();
    HpGUI* line = enemy.myHp;
    enemy.hp = 10.0f;
    // Half a point is raised to the minimum of 1, so 9 hit points remain.
    enemy.GetDmg(0.5f);  // not a kill: the line is still there
    enemy.EnemyWin();
    EXPECT_FALSE(line->node().activeSelf());
    EXPECT_EQ(enemy.myHp, nullptr);
    EXPECT_TRUE(enemy.myAnim->IsPlaying("GoOutLeft") || enemy.myAnim->IsPlaying("GoOutRight"));
    // One frame short of the 5 s, so the next Frame() must be the one that returns the enemy.
    Advance(5.0 - 1.0 / 60.0);
    EXPECT_TRUE(enemy.node().activeSelf());
    Frame();
    EXPECT_FALSE(enemy.node().activeSelf());

    // Even in its death clip.
    Enemy& dying = TakeEnemy(100, {0, 20, 60});
    dying.hp = 1.0f;
    dying.GetDmg(50.0f);
    dying.BreakEngine();
    dying.EnemyWin();
    // The death clip and the leaving may both want to return the fighter; only the end state is
    // checked, that it is back in its pool.
    Advance(5.1);
    EXPECT_FALSE(dying.node().activeSelf());
}

TEST_F(EnemyTest, ALeavingEnemyFiresNoMore) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    WorldCanvas_Controller::init->Reset();  // the markers' pass would decide for it
    Frame();
    enemy.shootDelay = 0.5f;
    enemy.StartAttack();
    ASSERT_EQ(enemy.gunFX->PlayCount(), 1);
    enemy.EnemyWin();
    EXPECT_FALSE(enemy.attack);
    // Eight more shots would fit into 4 s at this delay, and the enemy is not yet back in its
    // pool, so silence here comes from the stopped loop.
    Advance(4.0);
    EXPECT_EQ(enemy.gunFX->PlayCount(), 1) << "no shot while it leaves";
}

TEST_F(EnemyTest, DamageOverTimeMakesFiveToFifteenTicksOfATwentieth) {
    std::set<int> tickCounts;
    for (int round = 0; round < 12; ++round) {
        Enemy& enemy = TakeEnemy(101, {0, 20, 60});
        enemy.armor = 0.0f;
        // A tick is a twentieth of the maximum, here 50. Even 15 ticks take only 750 of 1000, so
        // the enemy survives each round, and armor 0 keeps the size of a tick exact.
        enemy.hp = enemy.maxHP = 1000.0f;
        Node* fire = world().pools().Take(Enemy::kFirePool);
        Collider* body = enemy.node().Find("model/body")->GetComponent<Collider>();
        enemy.DoDot(fire, body);
        // The burning part's collider is off for the whole burn and must come back on with the
        // last tick.
        EXPECT_FALSE(body->enabled());
        int ticks = 0;
        float last = enemy.hp;
        // Eight seconds of single frames, so that each tick is seen on its own and the longest
        // burn still ends inside the loop.
        for (int i = 0; i < 60 * 8; ++i) {
            Frame();
            if (enemy.hp < last) {
                EXPECT_FLOAT_EQ(last - enemy.hp, 1000.0f / 20.0f);
                last = enemy.hp;
                ++ticks;
            }
        }
        EXPECT_GE(ticks, 5);
        EXPECT_LE(ticks, 15);
        EXPECT_TRUE(body->enabled());
        EXPECT_FALSE(fire->activeSelf()) << "the fire effect went back to its pool";
        tickCounts.insert(ticks);
        world().pools().Return(101, enemy.node());
    }
    // The number of ticks is random, so one round proves nothing; twelve equal draws in a row
    // would be very unlikely.
    EXPECT_GT(tickCounts.size(), 1u) << "the bound is drawn anew";
}

}  // namespace
}  // namespace sky::test

namespace sky::test {
namespace {

TEST_F(EnemyTest, TheTestHarnessShowsBreaksAttacksWithAndResetsTheChosenAircraft) {
    Node& harnessNode = world().Root().CreateChild("harness");
    auto& harness = harnessNode.AddComponent<AviationTesting>();
    Enemy& a = TakeEnemy(100, {0, 20, 60});
    Enemy& b = TakeEnemy(103, {20, 20, 60});
    WorldCanvas_Controller::init->Reset();
    // Filled before the first Frame(), in which the harness builds its list of names from it.
    harness.myEnemy = {&a, &b};
    Frame();
    ASSERT_EQ(harness.myDrop.size(), 2u);
    EXPECT_EQ(harness.myDrop[1], b.node().name);
    // Picks by index: 1 is the bomber. The calls after this one take no aircraft and act on the
    // one chosen here.
    harness.ValueChanget(1);
    EXPECT_FALSE(a.node().activeSelf());
    EXPECT_TRUE(b.node().activeSelf());
    harness.StartAttack(true);
    EXPECT_TRUE(b.attack);
    harness.StartAttack(false);
    EXPECT_FALSE(b.attack);
    harness.DestroyRightWing();
    EXPECT_TRUE(b.myAnim->IsPlaying("Death_RightWing"));
    harness.ResetAviation();
    EXPECT_FALSE(b.destroyed);
    EXPECT_TRUE(b.myAnim->IsPlaying("Idle"));
    // Breaking the right wing lets this piece fall under its body; a body still enabled would pull
    // it off the reset aircraft again.
    EXPECT_FALSE(b.wingsParts[2]->GetComponent<Rigidbody>()->enabled()) << "the activation step put the wing back";
}

}  // namespace
}  // namespace sky::test

namespace sky::test {
namespace {

TEST_F(EnemyTest, AFighterReachesAPointThatMovesMoreThanAUnitAFrame) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    WorldCanvas_Controller::init->Reset();
    Node* point = enemy.point;
    enemy.onPosition = false;
    enemy.node().SetParent(nullptr);
    // 30 units from where the fighter was taken, and detached, so it has to fly to its point on
    // its own.
    enemy.node().SetPosition({0, 20, 30});
    // Each frame closes the gap by at least 1.67 - 1.2 = 0.47 units even if the point flees
    // straight ahead. 30 units then take about 64 frames, well inside the 120 allowed.
    enemy.speed = 100.0f;  // 1.67 units a frame, the point 1.2
    bool reached = false;
    for (int i = 0; i < 120 && !reached; ++i) {
        // The point moves before each frame, so the fighter meets it at a new place every time and
        // cannot settle by nearing an old one.
        point->localPosition.x += 1.2f;
        Frame();
        reached = enemy.onPosition;
    }
    EXPECT_TRUE(reached) << "the fighter that catches its point every frame takes its station";
    // Taking its station includes becoming a child of the point, which is what carries the fighter
    // along from then on.
    EXPECT_EQ(enemy.node().parent(), point);
}

}  // namespace
}  // namespace sky::test
