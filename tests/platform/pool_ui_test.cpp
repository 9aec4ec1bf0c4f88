// Object pools, widgets and the control actions.
#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {
namespace {

// Counts enable and disable callbacks, so a test can tell from a pooled node how often the pool
// has switched it on or off.
class Counter : public Component {
public:
    int enables = 0;
    int disables = 0;
    bool sequenceEnded = false;
    // No test here advances the world's time, so a started Long stays suspended at its wait. That
    // makes a running count of zero proof that something stopped it, not that it finished.
    Sequence Long() {
        co_await Wait(100.0f);
        sequenceEnded = true;
    }

protected:
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
};

// A loaded world with one pool under id 7. The factory lambda captures this, so the fixture has to
// stay where it was built: a copy or a move would leave the pool counting into the old object.
struct PoolFixture {
    World world;
    Node* container;
    int built = 0;
    PoolFixture() {
        container = &world.Root().CreateChild("pool");
        world.LoadScene();
        // The last argument is how many items are built at registration, here 2; later ones are
        // built when a Take finds the pool empty.
        world.pools().Register(
            7, *container,
            [this] {
                ++built;
                auto node = std::make_unique<Node>("item");
                node->AddComponent<Counter>();
                return node;
            },
            2);
    }
};

TEST(Pools, TakeActivatesReturnDeactivatesAndEndsSequences) {
    PoolFixture f;
    EXPECT_EQ(f.built, 2);
    Node* object = f.world.pools().Take(7);
    ASSERT_NE(object, nullptr);
    auto* counter = object->GetComponent<Counter>();
    EXPECT_TRUE(object->activeInHierarchy());
    // Exactly one enable: building the item and parking it in the pool must not count as a first
    // one.
    EXPECT_EQ(counter->enables, 1);
    EXPECT_EQ(f.world.pools().InUse(7), 1);
    counter->StartSequence(counter->Long());

    Node& elsewhere = f.world.Root().CreateChild("elsewhere");
    // Moved out of its container first, so that the return has to put it back.
    object->SetParent(&elsewhere);
    f.world.pools().Return(7, *object);
    EXPECT_FALSE(object->activeSelf());
    EXPECT_EQ(object->parent(), f.container) << "back under its container";
    EXPECT_EQ(counter->RunningSequenceCount(), 0);
    EXPECT_EQ(f.world.pools().InUse(7), 0);
}

// Two items are built up front. After the double return, b and c use up both and d forces the
// third build. Had the second return queued a again, d would have been served from the queue and
// built would still be 2.
TEST(Pools, ADoubleReturnIsIgnoredAndAnEmptyPoolGrows) {
    PoolFixture f;
    Node* a = f.world.pools().Take(7);
    f.world.pools().Return(7, *a);
    f.world.pools().Return(7, *a);
    Node* b = f.world.pools().Take(7);
    Node* c = f.world.pools().Take(7);
    EXPECT_NE(b, c) << "one object is never handed out twice";
    Node* d = f.world.pools().Take(7);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(f.built, 3);
    EXPECT_EQ(f.world.pools().Take(99), nullptr) << "no such pool";
}

TEST(Widgets, AnchoredPositionsFollowTheParentRectangle) {
    World world;
    Node& canvasNode = world.Root().CreateChild("Canvas");
    canvasNode.AddComponent<RectTransform>();
    auto& canvas = canvasNode.AddComponent<Canvas>();
    canvas.ApplyScreen(1920, 1080);
    Node& corner = canvasNode.CreateChild("corner");
    auto& rect = corner.AddComponent<RectTransform>();
    rect.anchorMin = rect.anchorMax = glm::vec2(1.0f, 1.0f);
    // Both anchors sit at the top right corner, so the offset counts from (1920, 1080): 1920 - 100
    // = 1820 and 1080 - 50 = 1030.
    rect.SetAnchoredPosition({-100.0f, -50.0f});
    EXPECT_NEAR(glm::distance(corner.Position(), glm::vec3(1820, 1030, 0)), 0.0f, 1e-3f)
        << "world positions are screen pixels from the bottom left";

    canvas.ApplyScreen(2400, 1080);  // a wider screen: the corner widget stays at its corner
    EXPECT_NEAR(rect.AnchoredPosition().x, -100.0f, 1e-3f);
    EXPECT_NEAR(corner.Position().x, 2300.0f, 1e-2f);

    Node& fill = canvasNode.CreateChild("fill");
    // The first and third insets shorten the width (10 + 30 = 40), the second and fourth the
    // height (20 + 40 = 60).
    fill.AddComponent<RectTransform>().Stretch(10, 20, 30, 40);
    glm::vec2 size = fill.GetComponent<RectTransform>()->Size();
    EXPECT_NEAR(size.x, 2400.0f - 40.0f, 1e-2f);
    EXPECT_NEAR(size.y, 1080.0f - 60.0f, 1e-2f);
}

TEST(Widgets, ControlsTakeInputOnlyWhenShownAndInteractable) {
    World world;
    Node& node = world.Root().CreateChild("btn");
    auto& button = node.AddComponent<Button>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    world.LoadScene();
    std::string error;
    EXPECT_TRUE(Tap(node, error));
    button.interactable = false;
    EXPECT_FALSE(Tap(node, error));
    EXPECT_NE(error.find("not interactable"), std::string::npos);
    button.interactable = true;
    node.SetActive(false);
    EXPECT_FALSE(Tap(node, error));
    EXPECT_NE(error.find("hidden"), std::string::npos);
    // The two refused taps must not have reached the listener.
    EXPECT_EQ(clicks, 1);
}

TEST(Widgets, HoldControlsReportPressAndReleaseOnce) {
    World world;
    Node& fire = world.Root().CreateChild("fire");
    auto& pointer = fire.AddComponent<PointerEvents>();
    std::vector<std::string> events;
    pointer.onPointerDown.AddListener([&] { events.push_back("down"); });
    pointer.onPointerUp.AddListener([&] { events.push_back("up"); });
    world.LoadScene();
    std::string error;
    EXPECT_TRUE(Press(fire, error));
    EXPECT_TRUE(Release(fire, error));
    // A tap goes through press and release, so it adds its own "down" and "up" to the pair already
    // recorded.
    EXPECT_TRUE(Tap(fire, error));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up", "down", "up"}));
}

TEST(Widgets, TogglesOfAGroupSwitchEachOtherOffAndSlidersClamp) {
    World world;
    auto& group = world.Root().CreateChild("group").AddComponent<ToggleGroup>();
    Node& aNode = world.Root().CreateChild("a");
    Node& bNode = world.Root().CreateChild("b");
    auto& a = aNode.AddComponent<Toggle>();
    auto& b = bNode.AddComponent<Toggle>();
    group.Register(a);
    group.Register(b);
    world.LoadScene();
    std::string error;
    Tap(aNode, error);
    EXPECT_TRUE(a.IsOn());
    Tap(bNode, error);
    EXPECT_TRUE(b.IsOn());
    EXPECT_FALSE(a.IsOn());
    Tap(bNode, error);
    EXPECT_TRUE(b.IsOn()) << "the one that is on stays on";

    auto& slider = world.Root().CreateChild("s").AddComponent<Slider>();
    // With the limits untouched the upper one is 1, so 3 is cut to 1. Below, 2.4 lies within 0 to
    // 4 and is changed by the rounding alone.
    slider.SetValue(3.0f);
    EXPECT_EQ(slider.Value(), 1.0f);
    slider.minValue = 0;
    slider.maxValue = 4;
    slider.wholeNumbers = true;
    slider.SetValue(2.4f);
    EXPECT_EQ(slider.Value(), 2.0f);
}

TEST(Camera, ProjectsWorldPointsToScreenPixels) {
    World world;
    world.screen() = ScreenSize{1280, 720};
    Node& eye = world.Root().CreateChild("camera");
    auto& camera = eye.AddComponent<Camera>();
    // The angle is vertical: half of 90 degrees has a tangent of 1, so at depth 10 the view
    // reaches 10 units up, and the point at height 10 lands on y = 720.
    camera.fieldOfViewDeg = 90.0f;
    glm::vec3 centre = camera.WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(centre.x, 640.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 360.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-4f);
    glm::vec3 top = camera.WorldToScreenPoint({0, 10, 10});  // 45 degrees up: the top edge
    EXPECT_NEAR(top.y, 720.0f, 1e-2f);
    glm::vec3 right = camera.WorldToScreenPoint({10, 0, 10});
    EXPECT_GT(right.x, 640.0f) << "+X is to the right";
    // The sign of z is what tells a caller that a point lies behind; x and y are not checked for
    // it.
    EXPECT_LT(camera.WorldToScreenPoint({0, 0, -10}).z, 0.0f) << "behind the camera";
}

}  // namespace
}  // namespace sky
