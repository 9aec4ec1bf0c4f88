// The world markers: HP lines, distance labels, the once-per-second attack
// decision and its 5-degree rule.
#include <gtest/gtest.h>

#include "battle/enemy_shell.h"
#include "battle/hp_gui.h"
#include "platform/animation.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

// Checks what the world canvas does for each enemy: it keeps an HP line at the enemy, writes the
// distance and decides about once a second whether the enemy attacks. SetUp resets the canvas and
// zeroes its timer after the battle has started, so the wait for the first pass is the same in
// each test. Pointing supplies enemies at a chosen angle and distance, and the tests then let
// enough time go by for a pass and read the outcome from the enemy or its line.
class MarkersTest : public BattleFixture {
protected:
    void SetUp() override {
        StartHeldBattle();
        WorldCanvas_Controller::init->Reset();
        WorldCanvas_Controller::init->delayTimer = 0.0f;
    }
    WorldCanvas_Controller& canvas() { return *WorldCanvas_Controller::init; }
    // An enemy on station that keeps pointing `offDeg` degrees away from the
    // player (it no longer turns by itself).
    Enemy& Pointing(float offDeg, float distance) {
        const glm::vec3 target = player().weaponMo->Position();
        Enemy& enemy = TakeEnemy(100, target + glm::vec3(0.0f, 0.0f, distance));
        Frame();
        // Turning is switched off after the first frame, so the angle set below holds until the
        // test changes it.
        enemy.rotSpeed = 0.0f;
        // Between the two distances the tests use: 60 units is within reach, 120 is not.
        enemy.shootDistance = 95.0f;
        // The direction is taken from the enemy's position after that frame, not from where it was
        // placed, so that movement in between does not spoil the angle.
        const glm::vec3 toPlayer = glm::normalize(target - enemy.node().Position());
        const glm::quat off = glm::angleAxis(glm::radians(offDeg), glm::vec3(0.0f, 1.0f, 0.0f));
        enemy.node().SetRotation(LookRotation(off * toPlayer));
        return enemy;
    }
};

TEST_F(MarkersTest, TheDistanceLabelReadsToOneDecimal) {
    player().myAnim->Stop();  // hold the aircraft still so the distance is exact
    Frame();
    const glm::vec3 target = player().weaponMo->Position();
    Enemy& enemy = TakeEnemy(100, target + glm::vec3(0.0f, 0.0f, 123.456f));
    ASSERT_TRUE(RunUntil([&] { return !enemy.myHp->distTxt->Text().empty(); }, 1.5));
    // 123.456 is rounded up to 123.5; cutting the digits off would read 123.4.
    EXPECT_EQ(enemy.myHp->distTxt->Text(), "123.5m.");
}

TEST_F(MarkersTest, AnEnemyWithinFiveDegreesAndItsDistanceFiresOutsideItStops) {
    Enemy& inside = Pointing(4.9f, 60.0f);
    // Exactly 5 degrees is expected not to fire, so the limit itself lies outside the cone.
    Enemy& edge = Pointing(5.0f, 60.0f);
    Enemy& far = Pointing(0.0f, 120.0f);
    ASSERT_TRUE(RunUntil([&] { return inside.attack; }, 1.2)) << "the first pass comes a little over a second in";
    EXPECT_FALSE(edge.attack);
    EXPECT_FALSE(far.attack) << "beyond its shooting distance";
    EXPECT_GT(InUse(Enemy_Shell::kPoolId), 0);
    // Turning about the same vertical axis adds to the 4.9 degrees, which brings the enemy to
    // about 34.9, far outside the cone.
    inside.node().SetRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)) * inside.node().Rotation());
    Advance(1.1);
    EXPECT_FALSE(inside.attack) << "turned away: the next pass stops it";
}

TEST_F(MarkersTest, EnemiesNotOnStationOrDestroyedGetNoDecision) {
    // Angle and distance would both allow an attack, so being off station is the only thing left
    // to prevent it.
    Enemy& enemy = Pointing(0.0f, 60.0f);
    enemy.onPosition = false;
    enemy.point = nullptr;  // stays off station
    Advance(1.2);
    EXPECT_FALSE(enemy.attack);
}

TEST_F(MarkersTest, ALinesBarShowsAtTheFirstHitAndALineAtZeroGoesBackToItsPool) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    // Kept in a variable so that the last check looks at this very line after the enemy has
    // reached zero.
    HpGUI* line = enemy.myHp;
    EXPECT_FALSE(line->hpImg->node().activeSelf()) << "hidden until the first damage";
    enemy.armor = 0.0f;
    enemy.hp = enemy.maxHP = 100.0f;
    enemy.GetDmg(25.0f);
    EXPECT_TRUE(line->hpImg->node().activeSelf());
    // 25 off 100 without armor leaves 75, and the bar shows the fraction 0.75.
    EXPECT_FLOAT_EQ(line->hpImg->Value(), 0.75f);
    Frame();
    EXPECT_NEAR(glm::distance(line->node().Position(), enemy.node().Position()), 0.0f, 1e-3f)
        << "the line hangs at its enemy";
    enemy.GetDmg(200.0f);
    EXPECT_FALSE(line->node().activeSelf());
}

TEST_F(MarkersTest, AReusedEnemyStandsTwiceAndBothEntriesDriveItsNewLine) {
    Enemy& enemy = TakeEnemy(100, {0, 20, 60});
    enemy.hp = 1.0f;
    enemy.GetDmg(100.0f);
    // The damage was dealt directly and not by a shell striking a part, so the break that takes
    // the aircraft down is started by hand.
    enemy.BreakEngine();
    Advance(3.5);
    ASSERT_FALSE(enemy.node().activeSelf());
    Enemy& again = TakeEnemy(100, {30, 20, 60});
    // The list can hold this enemy twice only if the pool gives the same object out again.
    ASSERT_EQ(&again, &enemy);
    int entries = 0;
    for (Enemy* e : canvas().myTanksTransforms) entries += e == &enemy ? 1 : 0;
    EXPECT_EQ(entries, 2);
    Frame();
    // Both entries place the same line, so it must end up at the enemy's new position whichever is
    // handled last.
    EXPECT_NEAR(glm::distance(again.myHp->node().Position(), again.node().Position()), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace sky::test
