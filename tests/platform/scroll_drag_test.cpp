// Scroll views that coast after a released drag and tween to a position,
// and drag-and-drop as the hangar relies on it: the order of the events
// through zones, a dragged widget moved to the front and back, and the
// hit-test switches that let the zone beneath a dragged widget see the
// pointer. Every test steps game time; none waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_input.h"
#include "platform/world.h"
#include "tests/common/pointer_fixture.h"

namespace sky {
namespace {

using UiFixture = PointerFixture;

// ---------------------------------------------------------------- scroll views

// A 400 x 300 viewport in the middle of the screen over a 3000 high list:
// 2700 units of overflow.
class ScrollTest : public UiFixture {
protected:
    ScrollView* scroll = nullptr;
    RectTransform* content = nullptr;
    Node* view = nullptr;

    ScrollTest() {
        view = &Box(*canvas, "view", {960, 540}, {400, 300});
        view->AddComponent<RectMask>();
        scroll = &view->AddComponent<ScrollView>();
        Node& list = view->CreateChild("content");
        content = &list.AddComponent<RectTransform>();
        content->sizeDelta = {400, 3000};
        scroll->content = content;
        world.LoadScene();
        scroll->SetNormalizedPosition({0.0f, 0.0f});
    }

    float Position() const { return scroll->NormalizedPosition().y; }

    // A flick up: `frames` moves of `pxPerFrame`, one a frame, then release
    // where the last move ended.
    void Flick(float pxPerFrame, int frames, float startY = 450.0f) {
        Down({960, startY});
        for (int i = 1; i <= frames; ++i) Move({960, startY + pxPerFrame * static_cast<float>(i)});
        Up({960, startY + pxPerFrame * static_cast<float>(frames)});
    }
};

TEST_F(ScrollTest, AReleasedDragCoastsLosingSpeedByTheDecelerationRateEachSecond) {
    Flick(10.0f, 8);  // 600 units a second at the release
    const float atRelease = Position();
    const float v0 = scroll->Velocity().y;
    EXPECT_GT(v0, 300.0f) << "the speed of the drag carries over";
    EXPECT_LE(v0, 600.0f + 1.0f);
    EXPECT_EQ(scroll->Velocity().x, 0.0f) << "a vertical list never moves sideways";

    Frames(60);  // one second
    EXPECT_NEAR(scroll->Velocity().y, v0 * scroll->decelerationRate, v0 * 0.01f);
    const float afterOneSecond = Position();
    EXPECT_GT(afterOneSecond, atRelease) << "it went on after the release";

    // It comes to rest by itself, well inside the list, and then stays.
    Frames(600);
    EXPECT_EQ(scroll->Velocity(), glm::vec2(0.0f));
    const float rest = Position();
    EXPECT_GT(rest, afterOneSecond);
    EXPECT_LT(rest, 1.0f);
    Frames(30);
    EXPECT_EQ(Position(), rest);
    // The whole coast is about the speed times the integral of the decay,
    // v0 * (1 - r^t) / -ln r, short of the small tail below the stop speed.
    const float coasted = (rest - atRelease) * 2700.0f;
    const float expected = v0 / -std::log(scroll->decelerationRate);
    EXPECT_NEAR(coasted, expected, expected * 0.05f);
}

TEST_F(ScrollTest, CoastingStopsAtTheEdgesAndWithoutInertiaTheListStopsWithThePointer) {
    struct Case {
        const char* name;
        float startPosition;
        float pxPerFrame;  // + up (towards the end), - down (towards the start)
        float edge;
    } cases[] = {
        {"towards the end", 0.9f, 40.0f, 1.0f},
        {"towards the start", 0.1f, -40.0f, 0.0f},
    };
    for (const Case& c : cases) {
        scroll->SetNormalizedPosition({0.0f, c.startPosition});
        Flick(c.pxPerFrame, 4, c.pxPerFrame > 0 ? 450.0f : 630.0f);
        Frames(60);
        EXPECT_FLOAT_EQ(Position(), c.edge) << c.name;
        EXPECT_EQ(scroll->Velocity(), glm::vec2(0.0f)) << c.name << ": it stops at the edge, not pressing on";
    }

    scroll->inertia = false;
    scroll->SetNormalizedPosition({0.0f, 0.2f});
    Flick(10.0f, 8);
    const float atRelease = Position();
    Frames(30);
    EXPECT_EQ(Position(), atRelease);
    EXPECT_EQ(scroll->Velocity(), glm::vec2(0.0f));
}

TEST_F(ScrollTest, ADragHeldStillBeforeTheReleaseBarelyCoastsAndTheWheelOrAPressStopsIt) {
    Down({960, 450});
    for (int i = 1; i <= 8; ++i) Move({960, 450.0f + 10.0f * static_cast<float>(i)});
    Frames(30);  // held still for half a second
    Up({960, 530});
    EXPECT_LT(scroll->Velocity().y, 5.0f);

    // A new flick coasts; a wheel step takes over and stops it.
    scroll->SetNormalizedPosition({0.0f, 0.2f});
    Flick(10.0f, 8);
    ASSERT_GT(scroll->Velocity().y, 100.0f);
    events->Wheel({960, 540}, {0.0f, -1.0f});
    Frame();
    EXPECT_EQ(scroll->Velocity(), glm::vec2(0.0f));
    const float afterWheel = Position();
    Frames(10);
    EXPECT_EQ(Position(), afterWheel);

    // Hiding the list ends its coast.
    Flick(10.0f, 8);
    ASSERT_GT(scroll->Velocity().y, 100.0f);
    view->SetActive(false);
    view->SetActive(true);
    EXPECT_EQ(scroll->Velocity(), glm::vec2(0.0f));
}

TEST_F(ScrollTest, TheScrollTweenReachesItsPositionOnTimeAndADragTakesOver) {
    scroll->SetNormalizedPosition({0.0f, 0.8f});
    Tween tween = scroll->ScrollTo({0.0f, 0.0f}, 0.5f, Ease::Linear);
    ASSERT_TRUE(tween.IsActive());
    Frames(15);
    EXPECT_NEAR(Position(), 0.4f, 1e-4f) << "half-way after half the time";
    Frames(15);
    EXPECT_FLOAT_EQ(Position(), 0.0f);
    EXPECT_FALSE(tween.IsActive());

    // Past the end is the end; no duration jumps at once.
    scroll->ScrollTo({0.0f, 7.0f}, 0.0f);
    EXPECT_FLOAT_EQ(Position(), 1.0f);

    // A drag on the list during the tween ends the tween where it is.
    tween = scroll->ScrollTo({0.0f, 0.0f}, 1.0f, Ease::Linear);
    Frames(10);
    Down({960, 450});
    Move({960, 470});
    EXPECT_FALSE(tween.IsActive());
    const float grabbed = Position();
    Frames(60);
    EXPECT_FLOAT_EQ(Position(), grabbed);
    Up({960, 470});
}

TEST_F(ScrollTest, RowsScrolledOutOfTheViewportTakeNoPointerHits) {
    // Rows of 100 from the list's top; the viewport shows three of them.
    std::vector<Node*> rows;
    const float top = content->WorldCorners()[1].y;
    for (int i = 0; i < 6; ++i) {
        Node& row = Box(content->node(), "row" + std::to_string(i), {960, top - 50.0f - 100.0f * i}, {400, 100});
        row.AddComponent<Button>();
        rows.push_back(&row);
    }
    EXPECT_EQ(events->Raycast({960, 640}), rows[0]);
    EXPECT_EQ(events->Raycast({960, top - 350.0f}), nullptr) << "row 3 lies below the viewport";

    scroll->ScrollBy({0.0f, 150.0f});  // rows move up by 150: the viewport spans y 390..690
    Frame();
    struct Case {
        glm::vec2 point;
        Node* expected;
    } cases[] = {
        {{960, 665}, rows[1]},   // row 1 is half in view: its visible half takes hits
        {{960, 715}, nullptr},   // its other half is above the viewport
        {{960, 790}, nullptr},   // row 0 lies wholly above it
        {{960, 590}, rows[2]},   //
        {{960, 415}, rows[4]},   // the visible top of row 4
        {{960, 365}, nullptr},   // its hidden bottom
        {{1200, 540}, nullptr},  // beside the viewport
    };
    for (const Case& c : cases) EXPECT_EQ(events->Raycast(c.point), c.expected) << c.point.x << "," << c.point.y;
}

// ---------------------------------------------------------------- drag and drop

// Records the events it gets; as the hangar's zones do, it also notes the
// widget being dragged while the pointer enters or leaves.
class Zone : public Component, public IPointerEnterHandler, public IPointerExitHandler, public IDropHandler {
public:
    std::vector<std::string>* log = nullptr;
    void OnPointerEnter(PointerEventData& e) override {
        if (e.pointerDrag) log->push_back(node().name + ":enter");
    }
    void OnPointerExit(PointerEventData& e) override {
        if (e.pointerDrag) log->push_back(node().name + ":exit");
    }
    void OnDrop(PointerEventData& e) override {
        log->push_back(node().name + ":drop " + (e.pointerDrag ? e.pointerDrag->name : "?"));
    }
};

// A dragged widget as the hangar makes it: at the start of a drag it goes to
// the front keeping its place on screen and stops catching pointer hits (by
// its graphic or by a canvas group); it follows the pointer; at the end it
// goes back into the container and place it came from.
class DraggedWidget : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    enum class Switch { Graphic, Group };
    std::vector<std::string>* log = nullptr;
    Switch hitSwitch = Switch::Graphic;
    Node* returnTo = nullptr;
    int returnIndex = 0;
    glm::vec3 localBefore{0.0f};
    glm::vec3 worldBeforeFront{0.0f};
    glm::vec3 worldAfterFront{0.0f};

    void OnBeginDrag(PointerEventData&) override {
        log->push_back(node().name + ":begin");
        returnTo = node().parent();
        returnIndex = node().GetSiblingIndex();
        localBefore = node().localPosition;
        worldBeforeFront = node().Position();
        BringToFront(node());
        worldAfterFront = node().Position();
        SetCatchesHits(false);
    }
    void OnDrag(PointerEventData& e) override {
        node().SetPosition(glm::vec3(e.position, 0.0f));
        if (log->back() != node().name + ":drag") log->push_back(node().name + ":drag");
    }
    void OnEndDrag(PointerEventData&) override {
        log->push_back(node().name + ":end");
        node().SetParent(returnTo);
        node().SetSiblingIndex(returnIndex);
        node().localPosition = localBefore;  // where the list's layout would put it
        SetCatchesHits(true);
    }

private:
    void SetCatchesHits(bool value) {
        if (hitSwitch == Switch::Graphic) node().GetComponent<Image>()->raycastTarget = value;
        else node().GetComponent<CanvasGroup>()->blocksRaycasts = value;
    }
};

class DragTest : public UiFixture {
protected:
    // Drags a widget out of a list, through a first zone, onto a second.
    void DragThroughTwoZones(DraggedWidget::Switch hitSwitch) {
        Node& list = Box(*canvas, "list", {300, 540}, {300, 600}, /*image=*/false);
        Node& before = Box(list, "before", {300, 740}, {100, 100});
        Node& item = Box(list, "item", {300, 540}, {100, 100});
        Node& after = Box(list, "after", {300, 340}, {100, 100});
        if (hitSwitch == DraggedWidget::Switch::Group) {
            item.AddComponent<CanvasGroup>();
            Box(item, "icon", {300, 540}, {80, 80});  // a child graphic: only the group lets it through
        }
        auto& widget = item.AddComponent<DraggedWidget>();
        widget.log = &log;
        widget.hitSwitch = hitSwitch;
        for (const char* name : {"first", "second"})
            Box(*canvas, name, {name[0] == 'f' ? 900.0f : 1500.0f, 540.0f}, {200, 200}).AddComponent<Zone>().log = &log;
        // A panel later in the tree than the list: a widget that stayed in
        // the list would draw under it.
        Box(*canvas, "panel", {1500, 900}, {600, 200}, /*image=*/false);
        world.LoadScene();

        Down({300, 540});
        for (float x : {320.0f, 600.0f, 900.0f, 1200.0f, 1500.0f}) Move({x, 540.0f});
        EXPECT_EQ(item.parent(), canvas) << "at the front while dragged";
        EXPECT_EQ(item.GetSiblingIndex(), canvas->childCount() - 1);
        EXPECT_EQ(widget.worldAfterFront, widget.worldBeforeFront) << "where it was on screen";
        Up({1500, 540});

        const std::vector<std::string> expected = {"item:begin",       "item:drag", "first:enter",  "item:drag",
                                                   "first:exit",       "item:drag", "second:enter", "item:drag",
                                                   "second:drop item", "item:end"};
        EXPECT_EQ(log, expected);
        // Back in its list at its place, catching hits again.
        EXPECT_EQ(item.parent(), &list);
        EXPECT_EQ(item.GetSiblingIndex(), 1);
        EXPECT_EQ(list.GetChild(0), &before);
        EXPECT_EQ(list.GetChild(2), &after);
        Node* hitAtItem = events->Raycast(glm::vec2(item.Position()));
        EXPECT_EQ(hitAtItem, hitSwitch == DraggedWidget::Switch::Group ? item.Find("icon") : &item);
    }
};

TEST_F(DragTest, ADragThroughTwoZonesLeavesTheFirstAndDropsOnTheSecondBeforeItEndsWithTheGraphicSwitch) {
    DragThroughTwoZones(DraggedWidget::Switch::Graphic);
}

TEST_F(DragTest, ADragThroughTwoZonesLeavesTheFirstAndDropsOnTheSecondBeforeItEndsWithTheGroupSwitch) {
    DragThroughTwoZones(DraggedWidget::Switch::Group);
}

TEST_F(DragTest, WhileTheDraggedWidgetCatchesHitsItHidesTheZoneAndBringingToFrontNeedsACanvas) {
    // Without the hit-test switch the dragged widget is what the pointer
    // hits once it has followed the pointer onto the zone: the zone beneath
    // loses the pointer and takes no drop.
    Node& item = Box(*canvas, "item", {300, 540}, {100, 100});
    struct Follower : Component, IDragHandler {
        void OnDrag(PointerEventData& e) override { node().SetPosition(glm::vec3(e.position, 0.0f)); }
    };
    item.AddComponent<Follower>();
    Node& zone = Box(*canvas, "zone", {900, 540}, {200, 200});
    zone.SetSiblingIndex(0);  // behind the item
    zone.AddComponent<Zone>().log = &log;
    world.LoadScene();
    Down({300, 540});
    for (float x : {320.0f, 600.0f, 900.0f, 905.0f}) Move({x, 540.0f});
    Up({905, 540});
    EXPECT_EQ(std::count(log.begin(), log.end(), "zone:drop item"), 0);
    EXPECT_EQ(log.back(), "zone:exit") << "once the widget covers the zone, the pointer is over the widget";

    // Outside a canvas there is no front to go to; nothing moves.
    Node& loose = world.Root().CreateChild("loose");
    Node& child = loose.CreateChild("child");
    EXPECT_FALSE(BringToFront(child));
    EXPECT_EQ(child.parent(), &loose);
    EXPECT_FALSE(BringToFront(*canvas)) << "the canvas itself";
    // A widget already on the canvas goes last.
    EXPECT_TRUE(BringToFront(zone));
    EXPECT_EQ(zone.GetSiblingIndex(), canvas->childCount() - 1);
}

}  // namespace
}  // namespace sky
