// Layout groups: rows, columns and grids, preferred and flexible sizes,
// fitted content and nesting; the toggle's mark follows its state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_layout.h"
#include "platform/world.h"
#include "tests/common/allocation_counter.h"

namespace sky {
namespace {

class LayoutTest : public ::testing::Test {
protected:
    World world;
    Node* canvas = nullptr;

    LayoutTest() {
        world.screen() = ScreenSize{1920, 1080};
        canvas = &world.Root().CreateChild("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>().ApplyScreen(1920, 1080);
        world.LoadScene();
    }

    RectTransform& Rect(Node& parent, const std::string& name, glm::vec2 size) {
        auto& rect = parent.CreateChild(name).AddComponent<RectTransform>();
        rect.sizeDelta = size;
        return rect;
    }
    // The top-left corner of a rectangle on screen.
    static glm::vec2 TopLeft(const RectTransform& rect) { return glm::vec2(rect.WorldCorners()[1]); }
    void Frame() { world.RunFrame(1.0f / 60.0f); }
};

TEST_F(LayoutTest, ARowPlacesChildrenInOrderWithSpacingAndSharesSpareWidthByFlexibleSize) {
    RectTransform& group = Rect(*canvas, "row", {1000, 200});  // centred: spans x 460..1460, y 440..640
    auto& row = group.node().AddComponent<HorizontalLayoutGroup>();
    row.padding = {10, 10, 20, 20};
    row.spacing = 5;
    RectTransform& a = Rect(group.node(), "a", {100, 50});
    RectTransform& b = Rect(group.node(), "b", {200, 80});
    RectTransform& hidden = Rect(group.node(), "hidden", {300, 80});
    hidden.node().SetActive(false);
    RectTransform& c = Rect(group.node(), "c", {100, 50});
    c.node().AddComponent<LayoutElement>().preferredWidth = 150;
    Frame();  // the layout step arranges

    EXPECT_EQ(TopLeft(a), glm::vec2(470, 620));
    EXPECT_EQ(TopLeft(b), glm::vec2(575, 620));
    EXPECT_EQ(TopLeft(c), glm::vec2(780, 620)) << "hidden children take no room";
    EXPECT_EQ(c.Size().x, 150.0f);
    EXPECT_EQ(row.PreferredSize(), glm::vec2(10 + 100 + 5 + 200 + 5 + 150 + 10, 80 + 40));

    // Spare width (980 - 460 = 520) goes by flexible weight; children fill the height.
    row.expandChildren = true;
    row.controlChildSize = true;
    a.node().AddComponent<LayoutElement>().flexibleWidth = 1;
    c.node().GetComponent<LayoutElement>()->flexibleWidth = 3;
    row.Rebuild();
    EXPECT_FLOAT_EQ(a.Size().x, 100 + 130);
    EXPECT_FLOAT_EQ(b.Size().x, 200);
    EXPECT_FLOAT_EQ(c.Size().x, 150 + 390);
    EXPECT_FLOAT_EQ(b.Size().y, 160);
}

TEST_F(LayoutTest, AColumnAlignsAndAFittedListGrowsDownwardsFromItsTop) {
    RectTransform& list = Rect(*canvas, "list", {400, 10});
    list.pivot = {0.5f, 1.0f};  // grows downwards from its top edge
    list.SetAnchoredPosition({0, 300});
    auto& column = list.node().AddComponent<VerticalLayoutGroup>();
    column.spacing = 10;
    column.childAlignment = TextAnchor::UpperCenter;
    column.fitHeight = true;
    for (int i = 0; i < 4; ++i) Rect(list.node(), "row" + std::to_string(i), {200, 50});
    Frame();

    EXPECT_FLOAT_EQ(list.Size().y, 4 * 50 + 3 * 10);
    EXPECT_FLOAT_EQ(TopLeft(list).y, 540 + 300) << "the top stays where it was";
    auto& third = *list.node().Find("row2")->GetComponent<RectTransform>();
    EXPECT_EQ(TopLeft(third), glm::vec2(960 - 100, 840 - 2 * 60));
}

TEST_F(LayoutTest, AGridWrapsIntoRowsAndANestedFittedGroupIsMeasuredFirst) {
    RectTransform& panel = Rect(*canvas, "panel", {330, 400});  // x 795..1125, top at 740
    auto& grid = panel.node().AddComponent<GridLayoutGroup>();
    grid.cellSize = {100, 100};
    grid.spacing = {10, 10};
    for (int i = 0; i < 7; ++i) Rect(panel.node(), "cell" + std::to_string(i), {30, 30});
    Frame();
    EXPECT_EQ(grid.ColumnCount(), 3);
    auto& sixth = *panel.node().Find("cell5")->GetComponent<RectTransform>();
    EXPECT_EQ(TopLeft(sixth), glm::vec2(795 + 2 * 110, 740 - 110));
    EXPECT_EQ(sixth.Size(), glm::vec2(100, 100));
    EXPECT_EQ(grid.PreferredSize(), glm::vec2(3 * 100 + 2 * 10, 3 * 100 + 2 * 10));

    // A row whose width fits its content, inside a column: the column sees
    // the fitted width even though the row was added last.
    RectTransform& outer = Rect(*canvas, "outer", {800, 300});
    auto& column = outer.node().AddComponent<VerticalLayoutGroup>();
    column.fitWidth = true;
    RectTransform& inner = Rect(outer.node(), "inner", {10, 40});
    auto& row = inner.node().AddComponent<HorizontalLayoutGroup>();
    row.fitWidth = true;
    Rect(inner.node(), "x", {120, 40});
    Rect(inner.node(), "y", {80, 40});
    Frame();
    EXPECT_FLOAT_EQ(inner.Size().x, 200);
    EXPECT_FLOAT_EQ(outer.Size().x, 200);
}

TEST_F(LayoutTest, AFittedListIsNeverNarrowerThanItsOwnMinimumButGrowsPastIt) {
    RectTransform& list = Rect(*canvas, "list", {10, 100});
    auto& row = list.node().AddComponent<HorizontalLayoutGroup>();
    row.fitWidth = true;
    list.node().AddComponent<LayoutElement>().minWidth = 500;
    Rect(list.node(), "a", {120, 40});
    Frame();
    EXPECT_FLOAT_EQ(list.Size().x, 500) << "a short list keeps the width of its viewport";
    for (int i = 0; i < 5; ++i) Rect(list.node(), "more" + std::to_string(i), {120, 40});
    Frame();
    EXPECT_FLOAT_EQ(list.Size().x, 6 * 120) << "a long one fits its content";
}

TEST_F(LayoutTest, AToggleShowsItsMarkOnlyWhileOnAndAGroupMovesTheMark) {
    auto& group = canvas->CreateChild("group").AddComponent<ToggleGroup>();
    Toggle* toggles[2];
    Graphic* marks[2];
    for (int i = 0; i < 2; ++i) {
        Node& node = canvas->CreateChild("t" + std::to_string(i));
        toggles[i] = &node.AddComponent<Toggle>();
        marks[i] = &node.CreateChild("mark").AddComponent<Image>();
        toggles[i]->graphic = marks[i];
        group.Register(*toggles[i]);
    }
    toggles[0]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(marks[0]->enabled());
    EXPECT_FALSE(marks[1]->enabled());
    toggles[1]->SetIsOn(true);
    EXPECT_FALSE(marks[0]->enabled());
    EXPECT_TRUE(marks[1]->enabled());
}

TEST_F(LayoutTest, ARowFollowsItsChildrensSiblingIndexAndAPlaceholderTakesItsPreferredSizeOnly) {
    RectTransform& group = Rect(*canvas, "inventory", {1000, 200});  // spans x 460..1460, top at 640
    auto& row = group.node().AddComponent<HorizontalLayoutGroup>();
    row.spacing = 10;
    RectTransform* items[3];
    for (int i = 0; i < 3; ++i) items[i] = &Rect(group.node(), "item" + std::to_string(i), {100, 100});
    Frame();
    EXPECT_EQ(TopLeft(*items[2]).x, 460 + 2 * 110);

    // A placeholder of the dragged widget's preferred size, with no flexible
    // size, put at the dragged widget's index: it holds that gap.
    RectTransform& gap = Rect(group.node(), "placeholder", {0, 0});
    auto& element = gap.node().AddComponent<LayoutElement>();
    element.preferredWidth = 100;
    element.preferredHeight = 100;
    element.flexibleWidth = 0;
    element.flexibleHeight = 0;
    gap.node().SetSiblingIndex(1);
    items[1]->node().SetActive(false);  // the dragged widget has left the list
    Frame();
    EXPECT_EQ(gap.Size(), glm::vec2(100, 100));
    EXPECT_EQ(TopLeft(gap).x, 460 + 110);
    EXPECT_EQ(TopLeft(*items[2]).x, 460 + 2 * 110) << "the rest stays put";

    // The gap moved to the front: everything after it shifts one place.
    gap.node().SetSiblingIndex(0);
    Frame();
    struct Case {
        RectTransform* rect;
        float left;
    } order[] = {{&gap, 460}, {items[0], 460 + 110}, {items[2], 460 + 2 * 110}};
    for (const Case& c : order) EXPECT_EQ(TopLeft(*c.rect).x, c.left) << c.rect->node().name;

    // With spare width shared out, a placeholder without flexible size does
    // not grow while the flexible widget takes all of it.
    row.expandChildren = true;
    items[0]->node().AddComponent<LayoutElement>().flexibleWidth = 1;
    row.Rebuild();
    EXPECT_FLOAT_EQ(gap.Size().x, 100);
    EXPECT_FLOAT_EQ(items[0]->Size().x, 100 + (1000 - 3 * 100 - 2 * 10));

    // The dragged widget comes back at the gap's index and the gap goes.
    items[1]->node().SetActive(true);
    items[1]->node().SetSiblingIndex(gap.node().GetSiblingIndex());
    gap.node().SetActive(false);
    row.expandChildren = false;
    Frame();
    EXPECT_EQ(items[1]->node().GetSiblingIndex(), 0);
    EXPECT_EQ(TopLeft(*items[1]).x, 460);
    EXPECT_EQ(TopLeft(*items[0]).x, 460 + 110);
}

TEST_F(LayoutTest, AToggleGroupKeepsAtMostOneOnAndOnlyLetsItGoWhenSwitchingOffIsAllowed) {
    // Taps by index (-1: switch one on in code), with the toggles' states after each.
    struct Case {
        const char* name;
        bool allowSwitchOff;
        std::vector<int> taps;
        std::vector<bool> on;
        int notifications;  // onValueChanged calls over all toggles
    } cases[] = {
        {"a tap switches one on", false, {0}, {true, false, false}, 1},
        {"another tap moves the mark", false, {0, 2}, {false, false, true}, 3},
        {"the one on stays on when tapped", false, {1, 1}, {false, true, false}, 1},
        {"with switching off allowed it goes off", true, {1, 1}, {false, false, false}, 2},
        {"and the others still switch each other off", true, {0, 1, 2}, {false, false, true}, 5},
    };
    for (const Case& c : cases) {
        Node& root = canvas->CreateChild(std::string("group ") + c.name);
        auto& group = root.AddComponent<ToggleGroup>();
        group.allowSwitchOff = c.allowSwitchOff;
        std::vector<Toggle*> toggles;
        int notifications = 0;
        for (int i = 0; i < 3; ++i) {
            Node& node = root.CreateChild("t" + std::to_string(i));
            node.AddComponent<RectTransform>();
            auto& toggle = node.AddComponent<Toggle>();
            group.Register(toggle);
            toggle.onValueChanged.AddListener([&notifications](bool) { ++notifications; });
            toggles.push_back(&toggle);
        }
        Frame();
        std::string error;
        for (int index : c.taps) EXPECT_TRUE(Tap(toggles[static_cast<size_t>(index)]->node(), error)) << error;
        for (size_t i = 0; i < toggles.size(); ++i)
            EXPECT_EQ(toggles[i]->IsOn(), c.on[i]) << c.name << ", toggle " << i;
        EXPECT_EQ(notifications, c.notifications) << c.name;
        // Switching one on from code (a window that opens on its "all" tab)
        // switches the others off without telling anyone.
        toggles[1]->SetIsOnWithoutNotify(true);
        EXPECT_EQ(std::count_if(toggles.begin(), toggles.end(), [](Toggle* t) { return t->IsOn(); }), 1) << c.name;
        EXPECT_EQ(notifications, c.notifications) << c.name;
        root.SetActive(false);
    }
}

// An open window's groups are arranged every frame: once the lists are
// built that costs no allocation (a window left open allocates nothing).
TEST_F(LayoutTest, ArrangingNestedGroupsEveryFrameAllocatesNothing) {
    RectTransform& outer = Rect(*canvas, "outer", {800, 300});
    auto& column = outer.node().AddComponent<VerticalLayoutGroup>();
    column.fitWidth = true;
    for (int r = 0; r < 3; ++r) {
        RectTransform& inner = Rect(outer.node(), "row" + std::to_string(r), {10, 40});
        auto& row = inner.node().AddComponent<HorizontalLayoutGroup>();
        row.fitWidth = true;
        for (int i = 0; i < 4; ++i) Rect(inner.node(), "cell" + std::to_string(i), {50.0f + 10.0f * r, 40});
    }
    Frame();
    EXPECT_FLOAT_EQ(outer.Size().x, 4 * 70) << "the widest row, measured before the column";
    test::AllocationCounter counter;
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(counter.Stop(), 0);
    EXPECT_FLOAT_EQ(outer.Size().x, 4 * 70);
}

}  // namespace
}  // namespace sky
