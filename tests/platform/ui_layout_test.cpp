// Layout groups: rows, columns and grids, preferred and flexible sizes,
// fitted content and nesting; the toggle's mark follows its state.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "platform/ui_layout.h"
#include "platform/world.h"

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

}  // namespace
}  // namespace sky
