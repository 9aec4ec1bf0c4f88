// The battle controller: the shrinking spawn timer, pools by spawn count,
// where enemies are placed, the end of a battle, the clouds.
#include <gtest/gtest.h>

#include <map>

#include "platform/path_animation.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/virtual_camera.h"
#include "tests/common/battle_fixture.h"

namespace sky::test {
namespace {

using SpawningTest = BattleFixture;

// Attempts repeat on a timer whose interval loses 0.1 s each time, starting from 20. With the
// first at time 0, the next ones fall at 19.9, 19.9 + 19.8 = 39.7, then 59.4, 79.0 and 98.5. Three
// points can take only the first three.
TEST_F(SpawningTest, ThreePointsTakeThreeEnemiesAtZeroAboutTwentyAndAboutForty) {
    StartBattle();
    Toughen();
    battle().points.resize(3);
    for (Point_Controller* point : battle().points) point->perpendikula = false;
    const double start = world().time().Now();
    std::vector<double> spawnedAt;
    std::vector<float> intervals;
    int seen = 0;
    // 6000 frames of 1/60 s make 100 s, just enough to include the sixth attempt at 98.5 s.
    for (int frame = 0; frame < 60 * 100; ++frame) {
        float before = battle().spwnSpeed;
        Frame();
        if (battle().spawnedCount > seen) {
            seen = battle().spawnedCount;
            spawnedAt.push_back(world().time().Now() - start);
        }
        // Comparing with the value from before the frame records each change of the interval once,
        // whether or not that attempt placed an enemy.
        if (battle().spwnSpeed != before) intervals.push_back(battle().spwnSpeed);
    }
    ASSERT_EQ(spawnedAt.size(), 3u) << "later attempts find no free point";
    EXPECT_NEAR(spawnedAt[0], 1.0 / 60.0, 1e-6) << "the first attempt comes on the first battle frame";
    // About: the timer adds single-precision frame steps, so an attempt may
    // come one frame after the exact time.
    EXPECT_NEAR(spawnedAt[1] - spawnedAt[0], 19.9, 2.0 / 60.0);
    EXPECT_NEAR(spawnedAt[2] - spawnedAt[0], 39.7, 3.0 / 60.0);
    // Guards the index below. Entry 3 belongs to the fourth attempt, the first to find all points
    // taken: 20 - 4 * 0.1 = 19.6.
    ASSERT_GE(intervals.size(), 5u);
    EXPECT_NEAR(intervals[3], 19.6f, 1e-4f) << "failed attempts still shrink the interval";
}

// The cases fit a highest pool of 99 + n / 10 in whole numbers, kept within 100 to 109: 19 gives
// 100, 35 gives 102, 99 gives 108, and 110 would give 110 but stops at 109.
TEST(SpawnPools, SpawnCountsOpenTheHigherPoolsTenAtATime) {
    World world;  // the random numbers of a world of its own
    world.random().Seed(3);
    struct Case {
        int n;
        int low;
        int high;
    };
    const Case cases[] = {{1, 100, 100},  {10, 100, 100}, {19, 100, 100},  {20, 100, 101},
                          {35, 100, 102}, {99, 100, 108}, {110, 100, 109}, {500, 100, 109}};
    for (const auto& c : cases) {
        std::map<int, int> seen;
        // So many draws make it practically certain that the highest and lowest pools both turn
        // up; the fixed seed makes the outcome repeatable.
        for (int i = 0; i < 4000; ++i) ++seen[FlyGame_Controller::PoolForSpawn(c.n)];
        // The map is ordered by pool number, so its first and last keys are the lowest and highest
        // pools drawn.
        EXPECT_EQ(seen.begin()->first, c.low) << c.n;
        EXPECT_EQ(seen.rbegin()->first, c.high) << c.n;
    }
    std::map<int, int> late;
    for (int i = 0; i < 4000; ++i) ++late[FlyGame_Controller::PoolForSpawn(150)];
    EXPECT_GT(late[109], late[100]) << "everything at 109 or above becomes pool 109";
}

TEST_F(SpawningTest, EnemiesArePlacedByTheirPointsKind) {
    StartBattle();
    Toughen();
    Point_Controller* ordinary = nullptr;
    Point_Controller* path = nullptr;
    // The conditional picks which pointer to assign, so each ends at the last point of its kind,
    // or stays null when there is none.
    for (Point_Controller* point : battle().points) (point->perpendikula ? path : ordinary) = point;
    ASSERT_TRUE(ordinary && path);

    // With a single point in the list, SpawnEnemy has no other place to choose.
    battle().points = {ordinary};
    ordinary->node().SetPosition({3.0f, 40.0f, -8.0f});
    battle().SpawnEnemy();
    Enemy* enemy = nullptr;
    // Idle objects of the pool are inactive children of the same node, so the active one is the
    // enemy just spawned. A first spawn comes from pool 100.
    for (const auto& child : world().Find("Battle/Pools/pool100")->children())
        if (child->activeSelf()) enemy = child->GetComponent<Enemy>();
    ASSERT_NE(enemy, nullptr);
    // The point at (3, 40, -8) gives a start at (15, 0, -80): five times as far sideways, ten
    // times as far along z, and at height 0.
    EXPECT_NEAR(glm::distance(enemy->node().Position(), glm::vec3(15.0f, 0.0f, -80.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(enemy->point, &ordinary->node());
    EXPECT_FALSE(enemy->lookTOPath);
    EXPECT_NE(enemy->myHp, nullptr);

    battle().points = {path};
    battle().SpawnEnemy();
    Enemy* rider = nullptr;
    // The last child decides the result, so the rider has to be the newest child of the point.
    for (const auto& child : path->node().children()) rider = child->GetComponent<Enemy>();
    ASSERT_NE(rider, nullptr) << "a child of its path point";
    EXPECT_TRUE(rider->lookTOPath);
    EXPECT_NEAR(glm::distance(rider->node().Position(), path->node().Position()), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(path->Path()->timeScale, rider->speed) << "the path runs at the enemy's speed";
    const glm::vec3 before = rider->node().Position();
    Advance(1.0);
    EXPECT_GT(glm::distance(rider->node().Position(), before), 1.0f) << "carried along the path";
}

TEST_F(SpawningTest, AFighterReachingItsPointRidesItAtHalfItsSpeed) {
    StartBattle();
    Toughen();
    Point_Controller* ordinary = nullptr;
    for (Point_Controller* point : battle().points)
        if (!point->perpendikula) ordinary = point;
    battle().points = {ordinary};
    battle().SpawnEnemy();
    // The wait below may last 60 s, time for several timer attempts; holding them leaves this
    // enemy as the only one spawned.
    HoldSpawns();
    Enemy* enemy = nullptr;
    for (const auto& child : world().Find("Battle/Pools/pool100")->children())
        if (child->activeSelf()) enemy = child->GetComponent<Enemy>();
    ASSERT_NE(enemy, nullptr);
    ASSERT_TRUE(RunUntil([&] { return enemy->onPosition; }, 60.0));
    EXPECT_EQ(enemy->node().parent(), &ordinary->node());
    EXPECT_FLOAT_EQ(ordinary->Path()->timeScale, enemy->speed * 0.5f);
}

TEST_F(SpawningTest, TheEndOfABattleResetsEverything) {
    StartBattle();
    Toughen();
    Advance(45.0);
    // Attempts at 0, 19.9 and 39.7 s fit into the 45 s. Without enemies in play the checks after
    // EndGame would pass with nothing to reset.
    ASSERT_GT(battle().spawnedCount, 1);
    battle().EndGame();
    EXPECT_FALSE(player().gameStarted);
    EXPECT_EQ(battle().spawnedCount, 0);
    EXPECT_FLOAT_EQ(battle().spwnSpeed, 20.0f);
    for (Point_Controller* point : battle().points) EXPECT_FALSE(point->status);
    EXPECT_TRUE(WorldCanvas_Controller::init->myTanksTransforms.empty());
    EXPECT_TRUE(battle().menuCam->enabled());
    EXPECT_FALSE(battle().gameCam->enabled());
    // Enemies need time to leave after EndGame, so the pools are counted only after six more
    // seconds.
    Advance(6.0);
    for (int pool = 100; pool <= 109; ++pool) EXPECT_EQ(InUse(pool), 0) << "every enemy left";
    EXPECT_EQ(InUse(500), 0) << "and their lines";
}

TEST_F(SpawningTest, CloudsRespawnAheadBesideTheLaneAndFollowTheIntensity) {
    StartBattle();
    HoldSpawns();
    Toughen();
    FlyGame_Controller& b = battle();
    Node* cloud = b.clouds.front();
    cloud->SetActive(true);
    // A respawned cloud gets a random place and size, so the ranges are checked over 50 respawns.
    for (int round = 0; round < 50; ++round) {
        // Just 0.01 short of the limit behind the player, so the movement of one frame carries the
        // cloud past it.
        cloud->SetPosition({0.0f, 0.0f, -b.maxDistance + 0.01f});
        Frame();
        EXPECT_FLOAT_EQ(cloud->Position().z, b.maxDistance);
        EXPECT_GE(std::fabs(cloud->Position().x), 10.0f);
        EXPECT_LE(std::fabs(cloud->Position().y), b.upDistance);
        EXPECT_GE(cloud->localScale.x, 30.0f);
        EXPECT_LT(cloud->localScale.x, 50.0f);
    }
    b.UpdateClouds("clouds/storm", 0.0f, 30.0f);
    for (Node* c : b.clouds) EXPECT_FALSE(c->activeSelf());
    EXPECT_FLOAT_EQ(b.cloudSpeed, 30.0f);
    // The hidden cloud is brought to the limit again, because a respawn is where it could be
    // switched back on.
    cloud->SetPosition({0.0f, 0.0f, -b.maxDistance + 0.01f});
    Frame();
    EXPECT_FALSE(cloud->activeSelf()) << "an intensity of 0 keeps respawned clouds hidden";
}

}  // namespace
}  // namespace sky::test
