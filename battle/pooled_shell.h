// PooledShell: the lifetime both kinds of shell share (the player's GunShell
// and the enemies' Enemy_Shell). A flight starts active with a clean trail
// and a life timer; it ends at the shell's impact or after kLifeSec,
// whichever comes first, and the shell goes back to its pool exactly once:
// ending a flight stops the other ending's pending timer.
#pragma once

#include "platform/scene.h"
#include "platform/sequence.h"

namespace sky {

class TrailEffect;

class PooledShell : public Component {
public:
    static constexpr float kLifeSec = 3.0f;

    bool activeShell = false;
    TrailEffect* myTR = nullptr;

    // Back to the pool now, or when a fresh life timer ends.
    void DestroyBullet(bool instant);

protected:
    explicit PooledShell(int poolId) : shellPool(poolId) {}

    void Awake() override;
    // Active, the trail cleared, the life timer running.
    void BeginFlight();
    void ReturnToPool();

private:
    Sequence LifeTimer();

    int shellPool;
};

}  // namespace sky
