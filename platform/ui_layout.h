// Layout groups: rows, columns and grids of widgets that arrange their
// children, and the sizes children ask for.
//
// Provides:
//   LayoutElement: a child's own minimum, preferred and flexible sizes (a
//     value below 0 means "not set": the child's current size is used as its
//     preferred size); ignoreLayout leaves the child where it is.
//   HorizontalLayoutGroup / VerticalLayoutGroup: the active children in
//     sibling order, left to right / top to bottom, `spacing` apart inside
//     `padding`, aligned by `childAlignment`. With `controlChildSize` on the
//     cross axis the children take the group's inner size there; with
//     `expandChildren` the space left on the main axis is shared by the
//     children's flexible sizes (equally when none has one).
//   GridLayoutGroup: cells of `cellSize`, left to right then top to bottom,
//     `columns` per row (0: as many as fit).
//   fitWidth / fitHeight on a group make its own rectangle as large as its
//     content (a scroll view's content list).
//   LayoutSystem: rebuilds every enabled group once a frame, at the
//     animation step (after the game has moved and added widgets, before the
//     frame is drawn and before the next frame's pointer events hit-test
//     it), innermost groups first so a parent sees its children's sizes.
//     Rebuild() on a group arranges it at once.
//
// Units: canvas units of the group's own rectangle. Arranged children get
// top-left anchors; their local position is written directly.
//
// Threading: main loop only.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/registered_list.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace sky {

class RectTransform;

class LayoutElement : public Component {
public:
    float minWidth = -1.0f;
    float minHeight = -1.0f;
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;
    float flexibleWidth = -1.0f;
    float flexibleHeight = -1.0f;
    bool ignoreLayout = false;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct Padding {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool fitWidth = false;
    bool fitHeight = false;

    // Arranges the children now (and fits the group's size if asked).
    void Rebuild();
    // The size the content asks for: padding plus the children's preferred
    // sizes and spacing.
    virtual glm::vec2 PreferredSize() const = 0;

    // A widget's preferred size in a layout: its LayoutElement's, a fitted
    // group's content size, or its current size.
    static glm::vec2 PreferredSizeOf(const RectTransform& rect);
    static glm::vec2 FlexibleSizeOf(const RectTransform& rect);

protected:
    void OnEnable() override;
    void OnDisable() override;
    // The children taking part, in sibling order.
    void LayoutChildren(std::vector<RectTransform*>& out) const;
    // Places `child` with its top-left corner at `topLeft` (from the group's
    // inner top-left corner, y growing downwards) and the given size.
    void Place(RectTransform& child, glm::vec2 topLeft, glm::vec2 size) const;
    // Where content of `contentSize` starts inside the inner area, by the
    // alignment (from the inner top-left corner, y downwards).
    glm::vec2 AlignedStart(glm::vec2 contentSize) const;
    glm::vec2 InnerSize() const;
    virtual void Arrange() = 0;

    // Reused lists, one set per group, so nested groups measuring each other
    // never share one and a steady layout allocates nothing.
    mutable std::vector<RectTransform*> measured;
    std::vector<RectTransform*> arranged;
    std::vector<glm::vec2> sizes;
};

// A row or a column: children one after another along the main axis,
// aligned across it.
class LineLayoutGroup : public LayoutGroup {
public:
    float spacing = 0.0f;
    bool controlChildSize = false;  // children take the inner size across the line
    bool expandChildren = false;    // share the spare size along it
    glm::vec2 PreferredSize() const override;

protected:
    explicit LineLayoutGroup(int mainAxis) : axis(mainAxis) {}
    void Arrange() override;

private:
    int axis;  // 0: a row (x), 1: a column (y)
};

class HorizontalLayoutGroup : public LineLayoutGroup {
public:
    HorizontalLayoutGroup() : LineLayoutGroup(0) {}
};

class VerticalLayoutGroup : public LineLayoutGroup {
public:
    VerticalLayoutGroup() : LineLayoutGroup(1) {}
};

class GridLayoutGroup : public LayoutGroup {
public:
    glm::vec2 cellSize{100.0f, 100.0f};
    glm::vec2 spacing{0.0f};
    int columns = 0;  // 0: as many as the inner width holds (at least 1)
    glm::vec2 PreferredSize() const override;
    int ColumnCount() const;

protected:
    void Arrange() override;
};

class LayoutSystem : public FrameSystem {
public:
    void RunFrameStep(World& world) override;
    void Register(LayoutGroup& group, World& world);
    void Unregister(LayoutGroup& group);
    // Rebuilds every enabled group now, innermost first.
    void RebuildAll();

private:
    RegisteredList<LayoutGroup> groups;
    struct Ordered {
        int depth;
        int registration;  // the group's place among the enabled ones
        LayoutGroup* group;
    };
    std::vector<Ordered> order;  // reused each frame, so a frame allocates nothing
    bool attached = false;
};

}  // namespace sky
