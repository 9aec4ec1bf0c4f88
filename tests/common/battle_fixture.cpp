/*
 * Builds combat situations from the game's own pooled objects and components. StartBattle comes
 * first, because the other helpers work on the battle it opens.
 */
#include "tests/common/battle_fixture.h"

#include "platform/path_animation.h"
#include "platform/pool.h"

namespace sky::test {

void BattleFixture::StartBattle() {
    Boot();
    TapAt("Canvas/mainMenu/gameBtn");
    ASSERT_EQ(game().Screen(), "battle");
}

void BattleFixture::Toughen() {
    player().armor = 100.0f;
    // At 0.5 hit points a hit, a million hit points last for two million hits.
    player().hp = player().maxHP = 1e6f;
}

void BattleFixture::HoldSpawns() {
    // The timer starts again from 0 against an interval of 1e9 seconds, which no test's game time
    // reaches.
    battle().spwnSpeed = 1e9f;
    battle().spwnTimer = 0.0f;
}

Enemy& BattleFixture::TakeEnemy(int pool, const glm::vec3& position) {
    Node* object = world().pools().Take(pool);
    EXPECT_NE(object, nullptr);
    Enemy* enemy = object->GetComponent<Enemy>();
    // A point of its own, so the enemy is on station at once.
    Node& point = world().Root().CreateChild("testPoint");
    point.localPosition = position;
    point.AddComponent<Point_Controller>().status = true;
    enemy->myHp = WorldCanvas_Controller::init->AddHpLine(enemy);
    object->SetPosition(position);
    enemy->InitEnemy(&point);
    // Set after InitEnemy so that this value is the one that stays.
    enemy->lookTOPath = false;
    return *enemy;
}

GunShell& BattleFixture::FireShell(const glm::vec3& from, const glm::vec3& to, float dmg, int critChance) {
    Node* shell = world().pools().Take(GunShell::kPoolId);
    EXPECT_NE(shell, nullptr);
    // The two points must differ, since a zero vector has no direction to normalize.
    const glm::vec3 direction = glm::normalize(to - from);
    shell->SetPosition(from);
    // Shells fly along their backward axis.
    shell->SetRotation(LookRotation(-direction));
    auto* gunShell = shell->GetComponent<GunShell>();
    gunShell->InstantiateShell(dmg, direction * PlayerFly_Controller::kShellSpeedUnitsPerSec, critChance);
    return *gunShell;
}

}  // namespace sky::test
