// The physics of a battle: 200 kinematic part colliders on 20 aircraft that
// fly by code, 100 continuous shells in flight (those that hit or fly out are
// returned to their pool and fired again), 10 ray casts a frame.
//
// BM_BattlePhysicsStep times the Physics phase alone (the game's updates run
// untimed between steps); BM_BattleFrame times the whole frame. The goal is
// well under 1 ms for the physics of a 60 frames per second frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/world.h"

namespace {

using namespace sky;

// Simulates a battle and times it in two ways: the physics step by itself at two step lengths, and
// the whole frame. Battle builds the scene, the shell pool and the collision rules; each frame
// Fire tops up the shells, CastRays queries the player's layer, and the world's frame moves the
// aircraft and ages the shells. Shells return themselves to the pool on a hit or when too old,
// which is what makes room for the next Fire. Both ways warm the battle up first, so that
// measuring starts with shells of mixed ages.
constexpr int kShellPool = 1;
constexpr int kPlayerShell = 8;
constexpr int kPlayer = 9;
constexpr int kEnemy = 10;
constexpr float kShellSpeed = 300.0f;

struct Circler : Component {
    glm::vec3 centre{0.0f};
    float radius = 40.0f;
    float angularSpeed = 0.4f;
    float angle = 0.0f;
    // Moves along a level circle around centre; at angle 0 and radius 40 the node is 40 units
    // along x from it. The factor 57.29578 turns radians into degrees for the Euler angles, and 25
    // is a constant tilt.
    void Update() override {
        angle += angularSpeed * Time::DeltaTime();
        node().localPosition = centre + glm::vec3(radius * std::cos(angle), 0.0f, radius * std::sin(angle));
        node().SetLocalEulerAngles(glm::vec3(0.0f, -angle * 57.29578f, 25.0f));
    }
};

struct Shell : Component, CollisionListener {
    float ageSec = 0.0f;
    // Points at the battle's counter. It is followed without a test, so the pool's factory has to
    // set it before a shell can collide.
    int* hits = nullptr;
    // Shells are reused, so the age starts again here; with its old age a shell would go back to
    // the pool on its first update.
    void OnEnable() override { ageSec = 0.0f; }
    void Update() override {
        ageSec += Time::DeltaTime();
        // At 300 units per second, 0.4 s lets a shell fly about 120 units.
        if (ageSec > 0.4f) world().pools().Return(node());
    }
    void OnCollisionEnter(const Collision&) override {
        ++*hits;
        world().pools().Return(node());
    }
};

struct Battle {
    World world;
    // Declared after world because it is built from it, and so also destroyed before it.
    PhysicsWorld physics{world};
    std::vector<Node*> aircraft;
    Node* player = nullptr;
    int hits = 0;
    int rayHits = 0;
    long long frame = 0;

    Battle() {
        physics.SetLayerCollision(kPlayerShell, kPlayer, false);
        // All shells start from the same point, so without this rule those fired in one frame
        // could hit each other at once.
        physics.SetLayerCollision(kPlayerShell, kPlayerShell, false);
        player = &world.Root().CreateChild("player");
        player->layer = kPlayer;
        player->AddComponent<BoxCollider>().size = glm::vec3(4, 1, 8);
        for (int i = 0; i < 20; ++i) {
            Node& plane = world.Root().CreateChild("enemy");
            auto& circler = plane.AddComponent<Circler>();
            circler.centre = glm::vec3(0.0f, 8.0f + static_cast<float>(i % 5) * 4.0f, 0.0f);
            circler.radius = 30.0f + static_cast<float>(i) * 1.5f;
            circler.angle = 0.31f * static_cast<float>(i);
            for (int p = 0; p < 10; ++p) {
                Node& part = plane.CreateChild("part");
                part.layer = kEnemy;
                // Two rows of five: part 7 gets x = 7 % 5 - 2 = 0 and z = 1 * 2 - 1 = 1.
                part.localPosition =
                    glm::vec3(static_cast<float>(p % 5) - 2.0f, 0.0f, static_cast<float>(p / 5) * 2.0f - 1.0f);
                part.AddComponent<BoxCollider>().size = glm::vec3(0.9f, 0.3f, 1.8f);
            }
            aircraft.push_back(&plane);
        }
        Node& shells = world.Root().CreateChild("shells");
        world.LoadScene();
        world.pools().Register(
            kShellPool, shells,
            [this] {
                auto node = std::make_unique<Node>("shell");
                node->layer = kPlayerShell;
                auto& body = node->AddComponent<Rigidbody>();
                body.useGravity = false;
                body.mass = 0.1f;
                // A shell covers 5 units in a step of 1/60 s, far more than a part's size, so
                // checks at the end positions alone would miss most hits.
                body.collisionDetection = CollisionDetection::Continuous;
                node->AddComponent<SphereCollider>().radius = 0.05f;
                node->AddComponent<Shell>().hits = &hits;
                return node;
            },
            160);
        std::vector<Node*> taken;
        // Takes every shell out once before any timing. They are collected and returned afterwards
        // because returning each at once would keep InUse below Size and the loop would never end.
        while (world.pools().InUse(kShellPool) < world.pools().Size(kShellPool))
            taken.push_back(world.pools().Take(kShellPool));
        for (Node* shell : taken) world.pools().Return(kShellPool, *shell);
    }

    // Keeps 100 shells in the air, half aimed at aircraft, half into the sky.
    void Fire() {
        int index = 0;
        while (world.pools().InUse(kShellPool) < 100) {
            Node* shell = world.pools().Take(kShellPool);
            shell->localPosition = glm::vec3(0.0f, 1.0f, 0.0f);
            glm::vec3 aim;
            if (index % 2 == 0) {
                // Aims at where the aircraft is now, without lead. In frame 121, index 0 picks
                // aircraft 1 and index 2 picks aircraft 3.
                aim = aircraft[static_cast<size_t>((frame + index) % 20)]->Position() - shell->localPosition;
            } else {
                float a = static_cast<float>(frame * 7 + index);
                aim = glm::vec3(std::cos(a), 0.6f, std::sin(a));
            }
            shell->GetComponent<Rigidbody>()->SetVelocity(glm::normalize(aim) * kShellSpeed);
            ++index;
        }
    }

    void CastRays() {
        RaycastHit hit;
        for (int i = 0; i < 10; ++i) {
            glm::vec3 from = aircraft[static_cast<size_t>(i * 2)]->Position();
            // Only the player's layer is tested, so the aircraft's own parts cannot stop the ray.
            if (physics.Raycast(from, player->Position() - from, 200.0f, hit, LayerBit(kPlayer))) ++rayHits;
        }
    }

    void Warm(int frames, float stepSec) {
        for (int i = 0; i < frames; ++i) {
            ++frame;
            Fire();
            CastRays();
            world.RunFrame(stepSec);
        }
    }
};

void Report(benchmark::State& state, const Battle& battle, long long frames, int hitsBefore) {
    state.counters["colliders"] = battle.physics.ColliderCount();
    // Hits from the warm-up are subtracted, leaving those of the measured frames.
    state.counters["hits/frame"] = static_cast<double>(battle.hits - hitsBefore) / static_cast<double>(frames);
}

void RunPhysicsStep(benchmark::State& state, float stepSec) {
    Battle battle;
    battle.Warm(120, stepSec);
    // The physics phase is run by hand below, timed alone.
    battle.world.RemoveSystem(FramePhase::Physics, &battle.physics);
    int hitsBefore = battle.hits;
    long long frames = 0;
    for (auto _ : state) {
        ++battle.frame;
        battle.Fire();
        // With the physics system removed, this runs the updates only; the step follows by hand,
        // timed together with the ray casts.
        battle.world.RunFrame(stepSec);
        auto start = std::chrono::steady_clock::now();
        battle.CastRays();
        battle.physics.RunFrameStep(battle.world);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ++frames;
    }
    Report(state, battle, frames, hitsBefore);
}

void BM_BattlePhysicsStep60(benchmark::State& state) { RunPhysicsStep(state, 1.0f / 60.0f); }
// The longer step doubles a shell's path per step to 10 units.
void BM_BattlePhysicsStep30(benchmark::State& state) { RunPhysicsStep(state, 1.0f / 30.0f); }

void BM_BattleFrame(benchmark::State& state) {
    Battle battle;
    battle.Warm(120, 1.0f / 60.0f);
    int hitsBefore = battle.hits;
    long long frames = 0;
    for (auto _ : state) {
        ++battle.frame;
        battle.Fire();
        battle.CastRays();
        // Physics is still registered here, so this call includes it.
        battle.world.RunFrame(1.0f / 60.0f);
        ++frames;
    }
    Report(state, battle, frames, hitsBefore);
}

BENCHMARK(BM_BattlePhysicsStep60)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattlePhysicsStep30)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
