/*
 * Keeps one scene alive from construction to teardown and drives it frame by frame. The queues and
 * lists hold raw pointers into the node tree owned by root. LoadScene activates the tree,
 * components then pass through the start queue before they join the updates, and nodes queued for
 * destruction are freed at the end of RunFrame. A structure version counter tells the update pass
 * when its flat component list is stale. The static time functions read whichever world is current
 * and fall back to fixed values when there is none.
 */
#include "platform/world.h"

#include <algorithm>

#include "platform/animation.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/path_animation.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/tween.h"
#include "platform/virtual_camera.h"

namespace sky {
namespace {
World* gCurrentWorld = nullptr;
}  // namespace

// ---------------------------------------------------------------- GameTime

void GameTime::BeginFrame(float rawDeltaSec) {
    // A negative step counts as zero, so unscaled time never runs backwards.
    if (rawDeltaSec < 0.0f) rawDeltaSec = 0.0f;
    unscaledDeltaTimeSec = rawDeltaSec;
    // Holding stops only the scaled clock. With a raw step of 0.02 and a scale of 0.5, scaled time
    // gains 0.01 and unscaled time 0.02; while held they gain 0 and 0.02.
    deltaTimeSec = held ? 0.0f : rawDeltaSec * timeScale;
    timeSec += static_cast<double>(deltaTimeSec);
    unscaledTimeSec += static_cast<double>(rawDeltaSec);
    ++frameCount;
}

float Time::UnscaledDeltaTime() { return gCurrentWorld ? gCurrentWorld->time().UnscaledDeltaTime() : 0.0f; }
float Time::DeltaTime() { return gCurrentWorld ? gCurrentWorld->time().DeltaTime() : 0.0f; }
double Time::Now() { return gCurrentWorld ? gCurrentWorld->time().Now() : 0.0; }
float Time::TimeScale() { return gCurrentWorld ? gCurrentWorld->time().TimeScale() : 1.0f; }
void Time::SetTimeScale(float scale) {
    if (gCurrentWorld) gCurrentWorld->time().SetTimeScale(scale);
}
long long Time::FrameCount() { return gCurrentWorld ? gCurrentWorld->time().FrameCount() : 0; }

void Application::SetTargetFrameRate(int framesPerSec) { DisplaySettings::SetFrameCap(framesPerSec); }
int Application::TargetFrameRate() {
    const int cap = DisplaySettings::FrameCap();
    return cap > 0 ? cap : -1;
}

// ---------------------------------------------------------------- World

World::World()
    : animationSystem(std::make_unique<AnimationSystem>()),
      pathSystem(std::make_unique<PathSystem>()),
      cameraSystem(std::make_unique<CameraSystem>()),
      root(std::make_unique<Node>("")),
      tweenRunner(std::make_unique<TweenRunner>()),
      poolSet(std::make_unique<Pools>(*this)),
      randomGenerator(std::make_unique<RandomGenerator>(1)) {
    // Worlds nest like a stack: the destructor puts this pointer back unconditionally, so a world
    // made later must be destroyed first.
    previous = gCurrentWorld;
    gCurrentWorld = this;
    root->AttachToWorld(this);
}

// Teardown comes before the pointer is restored, so OnDestroy handlers still find this world
// through Current() and the static functions.
World::~World() {
    TearDown();
    gCurrentWorld = previous;
}

World* World::Current() { return gCurrentWorld; }

OperationRegistry* CurrentOperations() { return gCurrentWorld ? &gCurrentWorld->operations() : nullptr; }

void World::TearDown() {
    if (!root) return;
    if (loaded) {
        // The scene unloads: every live component is disabled, then destroyed.
        root->PropagateActivation(false);
        std::vector<Component*> all;
        root->GetComponentsInChildren<Component>(all, true);
        // Components that never awoke get no OnDestroy. The flag is set before the call, so a
        // handler already sees its component as destroyed.
        for (Component* c : all)
            if (c->awoken && !c->destroyed) {
                c->destroyed = true;
                c->OnDestroy();
            }
    }
    tweenRunner->KillAll();
    sequenceRunner.StopEverything();
    root.reset();
    // Stops whatever was registered while the nodes were being freed.
    sequenceRunner.StopEverything();
}

void World::LoadScene() {
    if (loaded) return;
    // Set before activation, so a LoadScene call from within an Awake returns at once.
    loaded = true;
    MarkStructureChanged();
    root->PropagateActivation(true);
}

// The list stores plain pointers and owns nothing. Each BeforeOthers goes to the very front:
// adding A, then B and C as BeforeOthers, gives C, B, A.
void World::AddSystem(FramePhase phase, FrameSystem* system, SystemOrder order) {
    auto& list = systems[static_cast<size_t>(phase)];
    if (order == SystemOrder::BeforeOthers) {
        list.insert(list.begin(), system);
    } else {
        list.push_back(system);
    }
}

void World::RemoveSystem(FramePhase phase, FrameSystem* system) {
    auto& list = systems[static_cast<size_t>(phase)];
    list.erase(std::remove(list.begin(), list.end(), system), list.end());
}

void World::QueueStart(Component& component) {
    // The two flags keep a component in the queue at most once and stop a second Start.
    if (component.startQueued || component.started) return;
    component.startQueued = true;
    startQueue.push_back(&component);
}

void World::QueueDestroy(Node& node) { destroyQueue.push_back(&node); }

// One frame, in the order every part of the game relies on.
void World::RunFrame(float rawDeltaSec) {
    gameTime.BeginFrame(rawDeltaSec);
    RunMainThreadQueue();
    RunSystems(FramePhase::Input);
    RunFirstFrameSteps();
    RunUpdates();
    RunSequences();
    RunTweens();
    RunPaths();
    RunSystems(FramePhase::Physics);
    RunAnimations();
    RunCameras();
    RunSystems(FramePhase::Animation);
    RunSystems(FramePhase::Render);
    RunDeferredDestruction();
}

void World::Advance(double seconds, float stepSec) {
    // A step of zero would never use up the accumulated time, and the loop would not end.
    if (stepSec <= 0.0f) return;
    accumulatedSec += seconds;
    // The remainder carries over to the next call: 0.05 s at a step of 0.02 runs two frames and
    // keeps 0.01, and another 0.01 s then runs a third. The epsilon lets a sum that rounding left
    // just short of a step still count.
    while (accumulatedSec + kTimeEpsilonSec >= stepSec) {
        RunFrame(stepSec);
        accumulatedSec -= stepSec;
    }
    if (accumulatedSec < 0.0) accumulatedSec = 0.0;
}

void World::Frames(int count, float stepSec) {
    for (int i = 0; i < count; ++i) RunFrame(stepSec);
}

void World::RunMainThreadQueue() { mainThreadQueue.Drain(); }

void World::RunSystems(FramePhase phase) {
    for (FrameSystem* system : systems[static_cast<size_t>(phase)]) system->RunFrameStep(*this);
}

void World::RunFirstFrameSteps() {
    // Components queued by a Start go into the emptied queue and wait for the next frame, so this
    // loop's list stays fixed.
    startRunning.swap(startQueue);
    for (Component* c : startRunning) {
        // Cleared before the checks, so a component skipped as inactive can be queued again.
        c->startQueued = false;
        if (c->started || c->destroyed) continue;
        if (!c->IsActiveAndEnabled()) continue;  // queued again when it is next enabled
        c->started = true;
        c->Start();
    }
    startRunning.clear();
}

// Lists a node's components before those of its children and leaves out inactive subtrees.
// Disabled components stay in the list, as RunUpdates tests them itself.
void World::RebuildUpdateList() {
    updateList.clear();
    struct Walker {
        std::vector<Component*>& out;
        void Walk(const Node& node) {
            if (!node.activeSelf()) return;
            for (const auto& c : node.components()) out.push_back(c.get());
            for (const auto& child : node.children()) Walk(*child);
        }
    } walker{updateList};
    walker.Walk(*root);
    updateListVersion = structureVersion;
}

void World::RunUpdates() {
    // Checked once per pass: nodes added during an Update are first listed in the next frame.
    if (updateListVersion != structureVersion) RebuildUpdateList();
    for (size_t i = 0; i < updateList.size(); ++i) {
        Component* c = updateList[i];
        // Components switched off earlier in this pass, or not yet started,
        // do not update.
        if (!c->started || c->destroyed || !c->IsActiveAndEnabled()) continue;
        c->Update();
    }
}

void World::RunSequences() { sequenceRunner.RunDue(gameTime); }

void World::RunTweens() { tweenRunner->Step(gameTime); }

void World::RunPaths() { pathSystem->Step(gameTime.DeltaTime()); }

void World::RunAnimations() { animationSystem->RunFrameStep(*this); }

void World::RunCameras() { cameraSystem->Follow(gameTime.DeltaTime()); }

void World::RunDeferredDestruction() {
    if (destroyQueue.empty()) return;
    destroyRunning.swap(destroyQueue);
    for (Node* node : destroyRunning) {
        bool ancestorPending = false;
        for (Node* n = node->parent(); n; n = n->parent())
            if (n->destroyPending) ancestorPending = true;
        // With a parent and its child both queued, the child is skipped here and its components
        // are handled in the parent's pass. The root has no parent and is not destroyed this way.
        if (ancestorPending || !node->parent()) continue;  // freed with its ancestor
        if (node->activeInHierarchy()) node->PropagateActivation(false);
        std::vector<Component*> all;
        node->GetComponentsInChildren<Component>(all, true);
        for (Component* c : all) {
            if (c->awoken && !c->destroyed) c->OnDestroy();
            c->destroyed = true;
            c->CancelInvoke();
        }
        Node* parent = node->parent();
        auto& siblings = parent->childNodes;
        auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& p) { return p.get() == node; });
        if (it != siblings.end()) {
            // Detached but kept alive until the loop ends, because later entries may still walk up
            // through this node. A node queued twice is not found among its siblings the second
            // time.
            destroyFreed.push_back(std::move(*it));
            siblings.erase(it);
        }
        // Makes the next RunUpdates rebuild the list that is cleared below.
        MarkStructureChanged();
    }
    destroyRunning.clear();
    // Nothing may keep pointing at the components about to be freed.
    startQueue.erase(std::remove_if(startQueue.begin(), startQueue.end(), [](Component* c) { return c->destroyed; }),
                     startQueue.end());
    updateList.clear();
    destroyFreed.clear();
}

}  // namespace sky
