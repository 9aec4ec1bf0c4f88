// Enemy: an enemy fighter, a pooled aircraft of pools 100 to 109.
//
// The battle controller takes it from its pool, hands it an HP line and a
// spawn point and calls InitEnemy. It flies to the point, rides the point's
// path, turns to the player and fires when the world markers say so; a
// killing hit destroys it and one of three break sequences sends it down,
// after which it returns itself to its pool.
//
//   | State       | Flags                               | Behaviour                                       |
//   |-------------|-------------------------------------|-------------------------------------------------|
//   | Pooled      | inactive                            | waits in pool `id`                              |
//   | Approaching | not destroyed/onPosition/lookTOPath | flies straight to `point`, turns to the player  |
//   | On station  | onPosition                          | rides the point's path at speed x 0.5, turns,   |
//   |             |                                     | fires on StartAttack until StopAttack           |
//   | Riding path | lookTOPath                          | carried by a path point: no own motion, no turn |
//   | Destroyed   | destroyed                           | parts off, death clip, HideModel pending        |
//   | Leaving     | myHp null, leave clip, not attack   | fires no more; HideModel(5 s) pending           |
//
//   Pooled -> Approaching / Riding path : taken, activation step, InitEnemy (battle controller)
//   Approaching -> On station           : nearer than 1 unit to the point (Update)
//   any -> Destroyed                    : hit points at 0 (GetDmg -> DestroyAirCraft), BreakEngine
//   any -> Leaving                      : EnemyWin (the player was destroyed)
//   Destroyed, Leaving -> Pooled        : HideModel's wait is over
//
// The virtual operations keep this slot order, so the bomber replaces what it
// replaces: GetDmg, DestroyAirCraft (FlyUnit's), then OnActivated (the
// activation step), InitEnemy, DoDot, BreakEngine, StartStopAttack,
// BreakLeftWing, BreakRightWing, StartAttack, StopAttack. Every other
// operation runs this class's version.
//
// The file is split: enemy.cpp (activation, flight, damage, attack, leaving)
// and enemy_breaks.cpp (destruction, break sequences, damage over time).
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "battle/fly_unit.h"

namespace sky {

class Animation;
class Collider;
class Enemy_Module;
class HpGUI;
class ParticleEffect;
class Point_Controller;

class Enemy : public FlyUnit {
public:
    static constexpr int kEnemyShellPool = 201;
    static constexpr int kFirePool = 301;
    static constexpr int kHpLinePool = 500;

    int id = 100;         // the pool this aircraft returns to; equal to the pool it is registered in
    bool rare = false;    // an ace
    bool attack = false;  // the firing loop is wanted
    ParticleEffect* gunFX = nullptr;
    HpGUI* myHp = nullptr;
    Animation* myAnim = nullptr;
    Node* mark = nullptr;
    std::vector<Node*> wingsParts;   // [0], [1] left wing; [2], [3] right wing
    std::vector<Node*> wintModels;   // propeller models, scale zero while the engine runs
    std::vector<Node*> wintSprites;  // spinning propeller discs
    std::vector<Node*> engineSmokes;
    Node* point = nullptr;       // the spawn point
    Node* player = nullptr;      // what it turns towards: the player's gun model
    Node* shootPoint = nullptr;  // shells leave along its backward axis
    std::vector<glm::vec3> wingsPos;
    std::vector<glm::quat> wingsRot;
    bool onPosition = false;
    bool lookTOPath = false;
    float desiredRot = 0.0f;  // declared, not read
    float rotSpeed = 250.0f;  // turning rate factor
    float damping = 10.0f;    // declared, not read

    // ---- virtual operations, in slot order after FlyUnit's
    bool GetDmg(float _amount) override;
    void DestroyAirCraft() override;
    virtual void OnActivated();
    virtual void InitEnemy(Node* _tr);
    virtual void DoDot(Node* _fire, Collider* _col);
    virtual void BreakEngine();
    virtual void StartStopAttack(bool value);
    virtual void BreakLeftWing();
    virtual void BreakRightWing();
    virtual void StartAttack();
    virtual void StopAttack();

    // ---- plain operations
    void EnemyWin();
    void LateOnParent();
    void Shoot(ParticleEffect* fx);
    void HideModel(float _value);

    // The spawn point's component (null without a point).
    Point_Controller* PointController() const;
    bool LateOnParentPending() const { return lateOnParentPending; }

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

    // Shared by the fighter and the bomber.
    void EnableModules(bool enabled);
    void RecycleAttachedEffects();
    void TurnTowardsPlayer(float stepSec);
    void MoveTowardsPoint(float stepSec);
    // Flies towards the point and attaches to it once there.
    void ApproachPoint(float stepSec, bool rideAtHalfSpeed);
    void WingBreak(int first, float side, const char* clip);
    Sequence PropellerSpin();
    // The engine break of either kind: smoke, the death clip, the propeller
    // stopping about `spinAxis` (its sprites give way to its models, shown or
    // scaled back to size as `showModels` says), then back to the pool.
    void BreakEngineWith(glm::vec3 spinAxis, bool showModels);
    Sequence StopPropeller(glm::vec3 spinAxis, bool showModels);
    Sequence AttackAnimation(bool needsPlayer);
    Sequence HideModelAfter(float seconds);
    Sequence DotTicks(Node* fire, Collider* col);
    void ReturnToPool();

    SequenceHandle attackLoop;
    bool lateOnParentPending = false;

private:
    std::vector<Enemy_Module*> modules;  // found once, so disabling allocates nothing
    std::vector<class PooledEffect*> effectScratch;
    friend class Bomber;
};

}  // namespace sky
