/*
 * Runs a pooled shell's life timer and its return. BeginFlight marks the shell active and starts
 * the timer; the timer's end and an instant DestroyBullet both finish in ReturnToPool.
 */
#include "battle/pooled_shell.h"

#include "platform/effects.h"
#include "platform/pool.h"
#include "platform/world.h"

namespace sky {

void PooledShell::Awake() {
    if (!myTR) myTR = node().GetComponent<TrailEffect>();
}

void PooledShell::BeginFlight() {
    activeShell = true;
    if (myTR) myTR->Clear();
    StartSequence(LifeTimer());
}

void PooledShell::DestroyBullet(bool instant) {
    if (instant) {
        ReturnToPool();
    } else {
        StartSequence(LifeTimer());
    }
}

Sequence PooledShell::LifeTimer() {
    co_await Wait(kLifeSec);
    ReturnToPool();
}

void PooledShell::ReturnToPool() {
    activeShell = false;
    if (myTR) myTR->Clear();
    StopAllSequences();  // the pending life timer among them
    // An inactive node is skipped, so it is not handed to the pool again.
    if (node().activeSelf()) world().pools().Return(shellPool, node());
}

}  // namespace sky
