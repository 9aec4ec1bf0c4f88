// The physics layers of a battle and which of them collide.
//
//   Default        scenery
//   Player         the player's aircraft ("Player", "Player_Top" parts):
//                  found by enemy ray casts, never by the player's own shells
//   PlayerShell    the player's shells: collide with enemy parts only
//   Enemy          enemy aircraft parts (the tags "Aero_*")
//   Debris         broken-off wing pieces, falling: collide with nothing
#pragma once

#include <cstdint>

namespace sky {

class PhysicsWorld;

inline constexpr int kLayerDefault = 0;
inline constexpr int kLayerPlayer = 8;
inline constexpr int kLayerPlayerShell = 9;
inline constexpr int kLayerEnemy = 10;
inline constexpr int kLayerDebris = 11;

// Sets the collision matrix of a battle on `physics`.
void ConfigureBattleLayers(PhysicsWorld& physics);

// What an enemy's shot ray may meet: aircraft and scenery, not shells or debris.
std::uint32_t EnemyShotMask();

}  // namespace sky
