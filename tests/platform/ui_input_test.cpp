// Pointer routing through the event system: hit-testing order, masks and
// groups, clicks, holds, drags and drops, scroll views, sliders, sticks,
// several fingers, text fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "platform/world.h"
#include "tests/common/pointer_fixture.h"

namespace sky {
namespace {

using PointerTest = PointerFixture;

// Records the drag-and-drop events it gets, in order.
class Recorder : public Component,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerClickHandler {
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    bool letHitsThrough = false;  // while dragged, as a dragged item widget does
    void OnBeginDrag(PointerEventData&) override {
        log->push_back(name + ":begin");
        if (letHitsThrough) node().GetComponent<CanvasGroup>()->blocksRaycasts = false;
    }
    void OnDrag(PointerEventData& e) override {
        node().SetPosition(glm::vec3(e.position, 0.0f));
        if (log->empty() || log->back() != name + ":drag") log->push_back(name + ":drag");
    }
    void OnEndDrag(PointerEventData&) override {
        log->push_back(name + ":end");
        if (letHitsThrough) node().GetComponent<CanvasGroup>()->blocksRaycasts = true;
    }
    void OnDrop(PointerEventData& e) override {
        log->push_back(name + ":drop " + (e.pointerDrag ? e.pointerDrag->name : "?"));
    }
    void OnPointerEnter(PointerEventData&) override { log->push_back(name + ":enter"); }
    void OnPointerExit(PointerEventData&) override { log->push_back(name + ":exit"); }
    void OnPointerClick(PointerEventData&) override { log->push_back(name + ":click"); }
};

TEST_F(PointerTest, TheTopmostTargetIsHitMasksAndGroupsAndHiddenNodesAreSeenThrough) {
    Node& back = Box(*canvas, "back", {500, 500}, {400, 400});
    Node& front = Box(*canvas, "front", {500, 500}, {100, 100});
    Node& mask = Box(*canvas, "mask", {1200, 500}, {100, 100});
    mask.AddComponent<RectMask>();
    Node& clipped = Box(mask, "clipped", {1300, 500}, {300, 100});  // sticks out to the right
    Node& ghost = Box(*canvas, "ghost", {500, 800}, {100, 100});
    ghost.AddComponent<CanvasGroup>().blocksRaycasts = false;
    Node& label = Box(*canvas, "decor", {800, 800}, {100, 100});
    label.GetComponent<Image>()->raycastTarget = false;
    Start();

    struct Case {
        glm::vec2 point;
        Node* expected;
    } cases[] = {
        {{500, 500}, &front},                             // later in the tree is in front
        {{350, 500}, &back},                              // outside the front box
        {{1220, 500}, &clipped}, {{1400, 500}, nullptr},  // the part of `clipped` outside its mask
        {{500, 800}, nullptr},                            // a group that lets hits through
        {{800, 800}, nullptr},                            // not a raycast target
        {{1900, 50}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(events->Raycast(c.point), c.expected) << c.point.x << "," << c.point.y;

    front.SetActive(false);
    EXPECT_EQ(events->Raycast({500, 500}), &back);
    // A second canvas with a higher order is on top of the first.
    Node& overlay = world.Root().CreateChild("Overlay");
    overlay.AddComponent<RectTransform>();
    overlay.AddComponent<Canvas>().sortingOrder = 5;
    overlay.GetComponent<Canvas>()->ApplyScreen(1920, 1080);
    Node& top = Box(overlay, "top", {500, 500}, {50, 50});
    EXPECT_EQ(events->Raycast({500, 500}), &top);
}

TEST_F(PointerTest, AButtonClicksOnlyWhenReleasedOverItAndLooksPressedWhileHeld) {
    Node& node = Box(*canvas, "button", {500, 500}, {200, 100});
    auto& button = node.AddComponent<Button>();
    Box(node, "label", {500, 500}, {200, 100});  // the caption is hit first
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    Start();

    Move({500, 500});
    EXPECT_TRUE(button.IsHighlighted());
    Down({500, 500});
    EXPECT_TRUE(button.IsPressed());
    EXPECT_EQ(button.StateTint(), button.colors.pressed);
    Up({520, 510});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.IsPressed());

    Down({500, 500});
    Up({900, 900});  // dragged off before release
    EXPECT_EQ(clicks, 1);
    Move({900, 900});
    EXPECT_FALSE(button.IsHighlighted());

    button.interactable = false;
    Click({500, 500});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.StateTint(), button.colors.disabled);
}

TEST_F(PointerTest, AHoldControlFollowsItsOwnFingerWhileAnotherFingerWorksTheStick) {
    Node& fire = Box(*canvas, "fire", {1700, 200}, {200, 200});
    auto& hold = fire.AddComponent<PointerEvents>();
    hold.onPointerDown.AddListener([&] { log.push_back("fire down"); });
    hold.onPointerUp.AddListener([&] { log.push_back("fire up"); });
    Node& stickNode = Box(*canvas, "stick", {300, 300}, {320, 320});
    auto& stick = stickNode.AddComponent<Joystick>();
    stick.radius = 100.0f;
    Start();

    Down({300, 300}, 1);
    Down({1700, 200}, 2);
    Move({400, 300}, 1);  // full deflection to the right
    EXPECT_NEAR(stick.Horizontal(), 1.0f, 1e-4f);
    Move({1900, 900}, 2);  // the fire finger slides off: still held until it lifts
    EXPECT_EQ(log, (std::vector<std::string>{"fire down"}));
    Up({1900, 900}, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"fire down", "fire up"}));
    EXPECT_NEAR(stick.Horizontal(), 1.0f, 1e-4f) << "the stick's finger is still down";
    Up({400, 300}, 1);
    EXPECT_EQ(stick.Horizontal(), 0.0f);

    // Losing focus mid-hold releases everything.
    Down({1700, 200}, 3);
    events->CancelAll();
    Frame();
    EXPECT_EQ(log.back(), "fire up");
}

TEST_F(PointerTest, ADragStartsPastTheThresholdAndTheZoneGetsTheDropBeforeTheDragEnds) {
    Node& zone = Box(*canvas, "zone", {1400, 500}, {300, 300});
    auto& zoneRecorder = zone.AddComponent<Recorder>();
    zoneRecorder.log = &log;
    zoneRecorder.name = "zone";
    Node& item = Box(*canvas, "item", {400, 500}, {100, 100});
    item.AddComponent<CanvasGroup>();
    auto& itemRecorder = item.AddComponent<Recorder>();
    itemRecorder.log = &log;
    itemRecorder.name = "item";
    itemRecorder.letHitsThrough = true;
    Start();

    Down({400, 500});
    Move({405, 500});  // under the threshold: no drag yet
    EXPECT_EQ(std::count(log.begin(), log.end(), "item:begin"), 0);
    Move({600, 500});
    Move({1400, 500});  // over the zone, the item under the pointer lets hits through
    Up({1400, 500});
    // The pointer leaves the item before its drag moves it along.
    std::vector<std::string> expected = {"item:enter", "item:exit", "item:begin",     "item:drag",
                                         "zone:enter", "item:drag", "zone:drop item", "item:end"};
    EXPECT_EQ(log, expected);
    EXPECT_NEAR(item.Position().x, 1400.0f, 1e-3f);

    // A drag released over nothing ends without a drop, and no click follows.
    log.clear();
    Down({1400, 500});
    Move({1000, 900});
    Up({1000, 900});
    EXPECT_EQ(std::count(log.begin(), log.end(), "item:end"), 1);
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.find("drop") != std::string::npos; }),
        0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "item:click"), 0);
}

TEST_F(PointerTest, AScrollViewScrollsByDragsAndTheWheelWithinItsContentAndADragCancelsAClick) {
    Node& view = Box(*canvas, "view", {960, 540}, {400, 300});
    view.AddComponent<RectMask>();
    auto& scroll = view.AddComponent<ScrollView>();
    Node& contentNode = view.CreateChild("content");
    auto& content = contentNode.AddComponent<RectTransform>();
    content.sizeDelta = {400, 900};
    scroll.content = &content;
    Start();
    scroll.SetNormalizedPosition({0.0f, 0.0f});
    Node& row = Box(contentNode, "row", {960, 540}, {400, 100});  // a row in view
    auto& rowButton = row.AddComponent<Button>();
    int clicks = 0;
    rowButton.onClick.AddListener([&] { ++clicks; });
    EXPECT_NEAR(scroll.NormalizedPosition().y, 0.0f, 1e-4f);
    const float topAtStart = content.WorldCorners()[1].y;
    EXPECT_NEAR(topAtStart, 540.0f + 150.0f, 1e-2f) << "a list starts with its top at the viewport's top";

    // Dragging up by 300 px shows what is further down: half of the 600 overflow.
    const float rowY = row.Position().y;
    Down({960, rowY});
    Move({960, rowY + 150});
    Move({960, rowY + 300});
    Up({960, rowY + 300});
    EXPECT_NEAR(scroll.NormalizedPosition().y, 0.5f, 0.02f);
    EXPECT_EQ(clicks, 0) << "the drag went to the list, not the row";

    events->Wheel({960, 540}, {0.0f, -100.0f});  // far past the end
    Frame();
    EXPECT_NEAR(scroll.NormalizedPosition().y, 1.0f, 1e-4f);
    EXPECT_NEAR(content.WorldCorners()[0].y, 540.0f - 150.0f, 1e-2f) << "never past the content's bottom edge";
    events->Wheel({960, 540}, {0.0f, 100.0f});
    Frame();
    EXPECT_NEAR(scroll.NormalizedPosition().y, 0.0f, 1e-4f);
}

TEST_F(PointerTest, ASliderFollowsThePointerAlongItsFillArea) {
    Node& node = Box(*canvas, "slider", {960, 540}, {400, 40});
    auto& slider = node.AddComponent<Slider>();
    Node& area = node.CreateChild("fillArea");
    area.AddComponent<RectTransform>().Stretch();
    Node& fill = area.CreateChild("fill");
    auto& fillRect = fill.AddComponent<RectTransform>();
    fillRect.sizeDelta = glm::vec2(0.0f);  // exactly the span its anchors give
    fill.AddComponent<Image>();
    slider.fillRect = &fillRect;
    slider.maxValue = 10.0f;
    std::vector<float> values;
    slider.onValueChanged.AddListener([&](float v) { values.push_back(v); });
    Start();

    Down({760 + 100, 540});  // a quarter of the way
    EXPECT_NEAR(slider.Value(), 2.5f, 1e-3f);
    Move({760 + 300, 540});
    EXPECT_NEAR(slider.Value(), 7.5f, 1e-3f);
    Move({2000, 540});  // past the end: clamped
    Up({2000, 540});
    EXPECT_EQ(slider.Value(), 10.0f);
    EXPECT_EQ(values.size(), 3u);
    // The fill reaches the value's end of the area.
    slider.SetValue(5.0f);
    EXPECT_NEAR(fill.GetComponent<RectTransform>()->WorldCorners()[2].x, 960.0f, 1e-2f);
    EXPECT_NEAR(fill.GetComponent<RectTransform>()->WorldCorners()[0].x, 760.0f, 1e-2f);
}

TEST_F(PointerTest, ATextFieldTakesFocusOnAPressEditsWholeCharactersAndEndsOnEnterOrAPressElsewhere) {
    Node& node = Box(*canvas, "name", {960, 540}, {400, 80});
    auto& input = node.AddComponent<TextInput>();
    input.characterLimit = 6;
    Node& textNode = Box(node, "text", {960, 540}, {400, 80}, false);
    input.textComponent = &textNode.AddComponent<Label>();
    std::vector<std::string> ended;
    input.onEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });
    Start();

    events->Text("ignored");  // nothing is focused
    Frame();
    EXPECT_EQ(input.Text(), "");
    Click({960, 540});
    EXPECT_TRUE(input.IsFocused());
    EXPECT_EQ(events->Focused(), &input);
    events->Text("Пилот");
    events->Text("日本語");  // only one more character fits
    events->Key(EditKey::Left);
    events->Key(EditKey::Backspace);  // removes the "т", not a byte of it
    Frame();
    EXPECT_EQ(input.Text(), "Пило日");
    EXPECT_EQ(input.CaretCharacterIndex(), 4u);
    EXPECT_EQ(input.textComponent->Text(), "Пило日");
    events->Key(EditKey::Enter);
    Frame();
    EXPECT_FALSE(input.IsFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"Пило日"}));

    Click({960, 540});
    Click({100, 100});  // a press elsewhere ends editing too
    EXPECT_FALSE(input.IsFocused());
    EXPECT_EQ(ended.size(), 2u);
}

TEST(TextInput, AdmitsOnlyWhatItsTypeAllowsAndDropsMalformedBytes) {
    World world;
    auto& input = world.Root().CreateChild("field").AddComponent<TextInput>();
    world.LoadScene();
    struct Case {
        TextInput::ContentType type;
        std::string typed;
        std::string expected;
    } cases[] = {
        {TextInput::ContentType::IntegerNumber, "-12a3-4", "-1234"},
        {TextInput::ContentType::Alphanumeric, "Ace_99 !", "Ace99"},
        {TextInput::ContentType::Standard, std::string("ok\xff\xfe\n\x01", 6) + "\xe6\x97", "ok"},
        {TextInput::ContentType::Standard, "\xc3\xa9t\xc3\xa9", "été"},
    };
    for (const Case& c : cases) {
        input.contentType = c.type;
        input.SetTextWithoutNotify("");
        input.Focus();
        input.InsertText(c.typed);
        EXPECT_EQ(input.Text(), c.expected) << c.typed;
        input.Blur();
    }
}

}  // namespace
}  // namespace sky
