// The world: one scene and the services of its frame loop.
//
// Provides: the scene root, game time, the timed-sequence and delayed-call
// runner (platform/sequence_runner.h), tweens, object pools, the seeded random
// numbers, the main-thread queue that other threads post results to
// (platform/main_thread_queue.h), the screen size, the systems that
// run animation players, path animations and camera brains (components join
// them while enabled), and the frame function that runs them all in order:
//
//   1. main-thread queue (results posted by network and ad threads)
//   2. input: the devices' state of this frame (desktop input's aiming
//      axes, text input, gyroscope), then interface events
//   3. first-frame steps (Start) of newly active components
//   4. per-frame updates in scene order
//   5. timed sequences whose wait is over, and delayed calls that are due
//   6. tweens, then path animations
//   7. physics step and collision callbacks
//   8. animation sampling and cameras: animation players, then camera
//      brains, then the other Animation-phase systems
//   9. render (desktop only): sound, then drawing the frame
//  10. deferred destruction
//
// Later layers (physics, animation, rendering, sound, input) attach to their
// step as FrameSystems; the order above stays in RunFrame and nowhere else.
// The desktop game attaches its input at step 2 ahead of the interface events,
// and its sound and drawing at step 9; a headless game attaches neither, so
// its frames are the same frames without them.
//
// One world runs at a time: it is the Current() world from construction to
// destruction, and the static facades (Time, Random, Pools, ...) read it.
//
// Threading: everything but MainThreadQueue::Post is main loop only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine_settings.h"
#include "platform/game_time.h"
#include "platform/main_thread_queue.h"
#include "platform/operations.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/sequence_runner.h"

namespace sky {

class TweenRunner;
class Pools;
class RandomGenerator;
class AnimationSystem;
class PathSystem;
class CameraSystem;

// The size of the screen in pixels (headless: a fixed size).
struct ScreenSize {
    int widthPx = 1280;
    int heightPx = 720;
};

enum class FramePhase { Input, Physics, Animation, Render, Count };

// Where a system joins its phase: after the systems already there, or ahead
// of them (device input, which the interface events of the same step read).
enum class SystemOrder { AfterOthers, BeforeOthers };

class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual void RunFrameStep(World& world) = 0;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();

    Node& Root() { return *root; }
    Node* Find(std::string_view path) const { return root->Find(path); }

    // Wakes the built scene: Awake and OnEnable on every active component in
    // scene order. Before this nothing of the lifecycle runs.
    void LoadScene();
    bool IsLoaded() const { return loaded; }

    GameTime& time() { return gameTime; }
    SequenceRunner& sequences() { return sequenceRunner; }
    TweenRunner& tweens() { return *tweenRunner; }
    Pools& pools() { return *poolSet; }
    RandomGenerator& random() { return *randomGenerator; }
    MainThreadQueue& mainThread() { return mainThreadQueue; }
    ScreenSize& screen() { return screenSize; }
    const ScreenSize& screen() const { return screenSize; }
    OperationRegistry& operations() { return operationRegistry; }
    EngineSettings& settings() { return engineSettings; }
    AnimationSystem& animations() { return *animationSystem; }
    PathSystem& paths() { return *pathSystem; }
    CameraSystem& cameras() { return *cameraSystem; }

    // A per-world service of type T (an audio log, a gyroscope state),
    // made on first use and destroyed with the world, after its scene.
    template <class T>
    T& Service();

    // Systems of one phase run in the order they joined it (BeforeOthers
    // puts one ahead of those there now).
    void AddSystem(FramePhase phase, FrameSystem* system, SystemOrder order = SystemOrder::AfterOthers);
    void RemoveSystem(FramePhase phase, FrameSystem* system);

    // One frame of rawDeltaSec real seconds.
    void RunFrame(float rawDeltaSec);
    // Frames of stepSec until `seconds` of real time have passed.
    void Advance(double seconds, float stepSec = kDefaultStepSec);
    void Frames(int count, float stepSec = kDefaultStepSec);

    static constexpr float kDefaultStepSec = 1.0f / 60.0f;

    // Called by nodes when the tree changes, so the update pass rebuilds its list.
    void MarkStructureChanged() { ++structureVersion; }
    void QueueStart(Component& component);
    void QueueDestroy(Node& node);

private:
    void RunMainThreadQueue();
    void RunSystems(FramePhase phase);
    void RunFirstFrameSteps();
    void RunUpdates();
    void RunSequences();
    void RunTweens();
    void RunPaths();
    void RunAnimations();
    void RunCameras();
    void RunDeferredDestruction();
    void RebuildUpdateList();
    void TearDown();

    // Declared before the scene root so that they outlive every component
    // that may still be registered with them.
    std::unique_ptr<AnimationSystem> animationSystem;
    std::unique_ptr<PathSystem> pathSystem;
    std::unique_ptr<CameraSystem> cameraSystem;
    std::unique_ptr<Node> root;
    GameTime gameTime;
    SequenceRunner sequenceRunner;
    std::unique_ptr<TweenRunner> tweenRunner;
    std::unique_ptr<Pools> poolSet;
    std::unique_ptr<RandomGenerator> randomGenerator;
    MainThreadQueue mainThreadQueue;
    ScreenSize screenSize;
    OperationRegistry operationRegistry;
    EngineSettings engineSettings;
    std::array<std::vector<FrameSystem*>, static_cast<size_t>(FramePhase::Count)> systems;

    struct ServiceHolder {
        virtual ~ServiceHolder() = default;
    };
    template <class T>
    struct ServiceOf : ServiceHolder {
        T value;
    };
    std::unordered_map<std::type_index, std::unique_ptr<ServiceHolder>> services;

    std::vector<Component*> startQueue;
    std::vector<Component*> startRunning;
    std::vector<Component*> updateList;
    std::vector<Node*> destroyQueue;
    std::vector<Node*> destroyRunning;
    std::vector<std::unique_ptr<Node>> destroyFreed;
    unsigned long long structureVersion = 1;
    unsigned long long updateListVersion = 0;
    double accumulatedSec = 0.0;
    bool loaded = false;
    World* previous = nullptr;
};

template <class T>
T& World::Service() {
    auto& slot = services[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<ServiceOf<T>>();
    return static_cast<ServiceOf<T>*>(slot.get())->value;
}

}  // namespace sky
