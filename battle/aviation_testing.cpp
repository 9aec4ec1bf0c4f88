/*
 * Commands act on activeEnemy alone, which ValueChanget sets, so breaking, attacking and resetting
 * do nothing until an option has been chosen.
 */
#include "battle/aviation_testing.h"

#include "battle/enemy.h"
#include "platform/animation.h"

namespace sky {

void AviationTesting::Start() {
    myDrop.clear();
    // A null entry still adds an empty name, keeping option numbers equal to indices in myEnemy.
    for (Enemy* enemy : myEnemy) myDrop.push_back(enemy ? enemy->node().name : std::string());
    selectedOption = 0;
}

void AviationTesting::ValueChanget(int value) {
    if (value < 0 || value >= static_cast<int>(myEnemy.size())) return;
    // Everything is switched off first, so the previous choice disappears and choosing the same
    // aircraft again reactivates it.
    for (Enemy* enemy : myEnemy)
        if (enemy) enemy->node().SetActive(false);
    selectedOption = value;
    activeEnemy = myEnemy[static_cast<size_t>(value)];
    if (activeEnemy) activeEnemy->node().SetActive(true);
}

void AviationTesting::DestroyEngine() {
    if (activeEnemy) activeEnemy->BreakEngine();
}

void AviationTesting::DestroyLeftWing() {
    if (activeEnemy) activeEnemy->BreakLeftWing();
}

void AviationTesting::DestroyRightWing() {
    if (activeEnemy) activeEnemy->BreakRightWing();
}

void AviationTesting::StartAttack(bool value) {
    if (activeEnemy) activeEnemy->StartStopAttack(value);
}

void AviationTesting::ResetAviation() {
    if (!activeEnemy) return;
    // Switching off and on makes the enemy's OnEnable restore its hit points, modules and wing
    // pieces.
    activeEnemy->node().SetActive(false);
    activeEnemy->node().SetActive(true);  // the activation step runs again
    activeEnemy->destroyed = false;
    if (activeEnemy->myAnim) activeEnemy->myAnim->Play("Idle");
}

}  // namespace sky
