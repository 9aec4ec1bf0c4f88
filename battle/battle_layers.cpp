#include "battle/battle_layers.h"

#include "platform/physics.h"

namespace sky {

void ConfigureBattleLayers(PhysicsWorld& physics) {
    const int layers[] = {kLayerDefault, kLayerPlayer, kLayerPlayerShell, kLayerEnemy, kLayerDebris};
    for (int a : layers)
        for (int b : layers) physics.SetLayerCollision(a, b, false);
    // Only the player's shells need contacts, and only with enemy parts: a
    // burst can never hurt the gunner.
    physics.SetLayerCollision(kLayerPlayerShell, kLayerEnemy, true);
}

std::uint32_t EnemyShotMask() { return LayerBit(kLayerDefault) | LayerBit(kLayerPlayer) | LayerBit(kLayerEnemy); }

}  // namespace sky
