// The lifecycle contract of scene.h, observed by recording the callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/world.h"

namespace sky {
namespace {

// Builds small node trees whose Recorder components write a label and callback name to a shared
// Journal, then drives the World through LoadScene and RunFrame and compares the exact order of
// the lines. Tests clear the journal between phases, so a comparison covers just the phase before
// it. Hooks on a Recorder let a test change the tree from inside a callback. Other tests check
// poses, rotations and lookup by path.
struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
};

// An override with a hook logs before it runs the hook, so lines the hook causes, such as another
// node waking, land after the callback that caused them. The journal is held by reference and must
// outlive the component, because OnDisable and OnDestroy still write to it at teardown.
class Recorder : public Component {
public:
    Recorder(Journal& j, std::string n) : journal(j), label(std::move(n)) {}
    Journal& journal;
    std::string label;
    // An empty hook is skipped, so a test sets just the ones it needs and can switch one off again
    // by assigning nullptr.
    std::function<void()> onUpdate;
    std::function<void()> onAwake;
    std::function<void()> onEnable;

protected:
    void Awake() override {
        journal.Add(label + ".Awake");
        if (onAwake) onAwake();
    }
    void OnEnable() override {
        journal.Add(label + ".OnEnable");
        if (onEnable) onEnable();
    }
    void Start() override { journal.Add(label + ".Start"); }
    void Update() override {
        journal.Add(label + ".Update");
        if (onUpdate) onUpdate();
    }
    void OnDisable() override { journal.Add(label + ".OnDisable"); }
    void OnDestroy() override { journal.Add(label + ".OnDestroy"); }
};

using Lines = std::vector<std::string>;

TEST(SceneLifecycle, LoadWakesInSceneOrderAndStartsOnTheFirstFrame) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    Node& a = world.Root().CreateChild("a");
    a.AddComponent<Recorder>(j, "a1");
    a.AddComponent<Recorder>(j, "a2");
    a.CreateChild("b").AddComponent<Recorder>(j, "b");
    world.Root().CreateChild("c").AddComponent<Recorder>(j, "c");
    EXPECT_TRUE(j.lines.empty()) << "nothing runs while the scene is built";

    world.LoadScene();
    // Awake and OnEnable come as a pair per component, depth first: both components of a, then its
    // child b, then the sibling c.
    EXPECT_EQ(j.lines, (Lines{"a1.Awake", "a1.OnEnable", "a2.Awake", "a2.OnEnable", "b.Awake", "b.OnEnable", "c.Awake",
                              "c.OnEnable"}));
    j.lines.clear();
    world.RunFrame(0.1f);
    // All four Starts come before the first Update, so an Update here can rely on the other
    // components having started.
    EXPECT_EQ(j.lines,
              (Lines{"a1.Start", "a2.Start", "b.Start", "c.Start", "a1.Update", "a2.Update", "b.Update", "c.Update"}));
}

TEST(SceneLifecycle, InactiveNodesWakeWhenFirstActivatedAndStartOnTheNextFrame) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    Node& hidden = world.Root().CreateChild("hidden");
    // Switched off before the component is added and the scene loaded, so neither the load nor the
    // frame gives it a callback.
    hidden.SetActive(false);
    hidden.AddComponent<Recorder>(j, "h");
    world.LoadScene();
    world.RunFrame(0.1f);
    EXPECT_TRUE(j.lines.empty());

    hidden.SetActive(true);
    // Both lines appear without a frame in between: waking happens inside SetActive, while Start
    // waits for the next frame.
    EXPECT_EQ(j.lines, (Lines{"h.Awake", "h.OnEnable"}));
    j.lines.clear();
    world.RunFrame(0.1f);
    EXPECT_EQ(j.lines, (Lines{"h.Start", "h.Update"}));

    j.lines.clear();
    hidden.SetActive(false);
    hidden.SetActive(true);
    EXPECT_EQ(j.lines, (Lines{"h.OnDisable", "h.OnEnable"})) << "wake and start run once";
}

TEST(SceneLifecycle, ComponentActivatedDuringUpdatePassStartsNextFrame) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    Node& late = world.Root().CreateChild("late");
    late.SetActive(false);
    late.AddComponent<Recorder>(j, "late");
    auto& first = world.Root().CreateChild("first").AddComponent<Recorder>(j, "first");
    // This runs after the frame's Starts, so late wakes at once but gets its Start and Update in
    // the next frame.
    first.onUpdate = [&] { late.SetActive(true); };
    world.LoadScene();
    j.lines.clear();
    world.RunFrame(0.1f);
    EXPECT_EQ(j.lines, (Lines{"first.Start", "first.Update", "late.Awake", "late.OnEnable"}));
    j.lines.clear();
    first.onUpdate = nullptr;
    world.RunFrame(0.1f);
    EXPECT_EQ(j.lines, (Lines{"late.Start", "late.Update", "first.Update"})) << "updates keep scene order";
}

TEST(SceneLifecycle, NodeSwitchedOffEarlierInThePassDoesNotUpdate) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    auto& first = world.Root().CreateChild("first").AddComponent<Recorder>(j, "first");
    Node& second = world.Root().CreateChild("second");
    second.AddComponent<Recorder>(j, "second");
    world.LoadScene();
    world.RunFrame(0.1f);
    j.lines.clear();
    // first precedes second in scene order, so second goes off before the pass reaches it. Its
    // OnDisable runs inside the call and its Update is skipped.
    first.onUpdate = [&] { second.SetActive(false); };
    world.RunFrame(0.1f);
    EXPECT_EQ(j.lines, (Lines{"first.Update", "second.OnDisable"}));
}

TEST(SceneLifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    Node& doomed = world.Root().CreateChild("doomed");
    doomed.AddComponent<Recorder>(j, "d");
    doomed.CreateChild("child").AddComponent<Recorder>(j, "child");
    // Taken while the node is alive, to show that the reference tests false once the node is gone.
    NodeRef ref = doomed.Ref();
    auto& killer = world.Root().CreateChild("killer").AddComponent<Recorder>(j, "k");
    world.LoadScene();
    world.RunFrame(0.1f);
    j.lines.clear();
    // killer is last in the tree, so both doomed nodes have already updated. Find still works on
    // doomed after its Destroy because the node lives until the frame ends.
    killer.onUpdate = [&] {
        Node::Destroy(&doomed);
        Node::Destroy(doomed.Find("child"));  // a descendant of a destroyed node goes with it
    };
    world.RunFrame(0.1f);
    // Both OnDisable lines come before the first OnDestroy, parent before child in each pair, and
    // the second Destroy request adds no repeated lines.
    EXPECT_EQ(j.lines, (Lines{"d.Update", "child.Update", "k.Update", "d.OnDisable", "child.OnDisable", "d.OnDestroy",
                              "child.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(world.Find("doomed"), nullptr);
}

TEST(SceneLifecycle, ReparentingKeepsOrResetsTheWorldPose) {
    World world;
    Node& a = world.Root().CreateChild("a");
    a.localPosition = {10, 0, 0};
    a.SetLocalEulerAngles({0, 90, 0});
    Node& b = world.Root().CreateChild("b");
    b.localPosition = {0, 0, 5};
    // b must stay at (0, 0, 5) in the world, so its local pose has to be worked out anew against
    // a's offset and quarter turn.
    b.SetParent(&a, /*worldPositionStays=*/true);
    EXPECT_NEAR(glm::distance(b.Position(), glm::vec3(0, 0, 5)), 0.0f, 1e-4f);
    EXPECT_EQ(b.Path(), "a/b");

    Node& c = world.Root().CreateChild("c");
    c.localPosition = {1, 0, 0};
    // Here the local position is kept and the world position changes: a's origin (10, 0, 0) plus
    // the turned offset (0, 0, -1) gives (10, 0, -1).
    c.SetParent(&a, /*worldPositionStays=*/false);
    EXPECT_EQ(c.localPosition, glm::vec3(1, 0, 0));
    // Rotated a quarter turn about up, the child's +X lands on the world's -Z.
    EXPECT_NEAR(glm::distance(c.Position(), glm::vec3(10, 0, -1)), 0.0f, 1e-4f);
}

TEST(SceneLifecycle, EulerAnglesReadBackAsWrittenAndConvertBothWays) {
    struct Case {
        glm::vec3 degrees;
    };
    const Case cases[] = {{{0, 0, 0}}, {{30, 0, 0}}, {{0, 200, 0}}, {{10, 20, 30}}, {{45, 300, 10}}};
    for (const auto& c : cases) {
        // Different angle triples can describe the same rotation, so the angles read back are
        // converted again and the rotations compared, not the numbers.
        glm::vec3 back = EulerFromQuat(QuatFromEuler(c.degrees));
        glm::quat again = QuatFromEuler(back);
        // q and -q are the same rotation, hence the absolute value. For unit quaternions a result
        // of 1 means the rotations match.
        EXPECT_NEAR(std::fabs(glm::dot(again, QuatFromEuler(c.degrees))), 1.0f, 1e-5f)
            << c.degrees.x << " " << c.degrees.y << " " << c.degrees.z;
    }
    Node node("turret");
    node.SetLocalEulerAngles({0, 370, 0});
    EXPECT_EQ(node.LocalEulerAngles(), glm::vec3(0, 370, 0)) << "a heading past 360 reads back as written";
    // Writing the quaternion directly makes the stored heading of 370 stale, so the angles must
    // now be derived from the new rotation.
    node.localRotation = QuatFromEuler({0, 90, 0});
    EXPECT_NEAR(node.LocalEulerAngles().y, 90.0f, 1e-3f);
}

TEST(SceneLifecycle, LookRotationPointsForwardAlongTheGivenDirection) {
    // None of these is parallel to up, where the heading would be undefined. Some are not of unit
    // length, so the expected vector is normalized before comparing.
    glm::vec3 directions[] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 3}, {-2, 1, -5}};
    for (const auto& d : directions) {
        glm::quat q = LookRotation(d);
        EXPECT_NEAR(glm::distance(q * glm::vec3(0, 0, 1), glm::normalize(d)), 0.0f, 1e-5f);
        EXPECT_GT((q * glm::vec3(0, 1, 0)).y, 0.0f) << "up stays up";
    }
}

TEST(SceneLifecycle, FindWalksNamesAndTearDownDestroysEverything) {
    Journal j;
    {
        // The inner scope destroys the world before the check, while j is still alive to receive
        // the teardown lines.
        World world;
        Node& canvas = world.Root().CreateChild("Canvas");
        canvas.CreateChild("mainMenu").CreateChild("gameBtn").AddComponent<Recorder>(j, "btn");
        EXPECT_EQ(world.Find("Canvas/mainMenu/gameBtn")->name, "gameBtn");
        EXPECT_EQ(world.Find("Canvas/nothing"), nullptr);
        world.LoadScene();
        j.lines.clear();
    }
    EXPECT_EQ(j.lines, (Lines{"btn.OnDisable", "btn.OnDestroy"}));
}

}  // namespace
}  // namespace sky
