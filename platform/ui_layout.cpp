/*
 * Measures and places the rectangles under layout groups. Once a frame the system gathers the
 * enabled groups, sorts them deepest first and calls Rebuild on each, which fits the group's own
 * rectangle where asked and then lets Arrange place the children. Measuring goes through
 * PreferredSizeOf, which asks nested groups for their content in turn, while placing goes through
 * Place, which writes anchors, size and local position. PreferredSize and Arrange keep their child
 * lists apart, and must agree on spacing and column counts or a fitted group will not match what
 * it holds.
 */
#include "platform/ui_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui.h"

namespace sky {
namespace {

// Counts the ancestors, so a root node has depth 0 and a child is always deeper than its parent.
int Depth(const Node& node) {
    int depth = 0;
    for (const Node* n = node.parent(); n; n = n->parent()) ++depth;
    return depth;
}

// Alignment as fractions: 0 left / top, 0.5 centre, 1 right / bottom.
glm::vec2 AlignmentFraction(TextAnchor anchor) {
    // Relies on TextAnchor being declared row by row, three to a row. MiddleRight is 5: 5 % 3 = 2
    // gives x = 1, and 5 / 3 = 1 gives y = 0.5.
    const int index = static_cast<int>(anchor);
    return glm::vec2(static_cast<float>(index % 3) * 0.5f, static_cast<float>(index / 3) * 0.5f);
}

}  // namespace

// ---------------------------------------------------------------- LayoutGroup

glm::vec2 LayoutGroup::PreferredSizeOf(const RectTransform& rect) {
    // Later sources override earlier ones, per axis: current size, fitted content, the element's
    // preferred size, and last its minimum as a floor. With a current width of 80, a preferred
    // width of 50 and a minimum of 60, the result is 60.
    glm::vec2 size = rect.Size();
    if (auto* group = rect.node().GetComponent<LayoutGroup>(); group && group->enabled()) {
        const glm::vec2 content = group->PreferredSize();
        if (group->fitWidth) size.x = content.x;
        if (group->fitHeight) size.y = content.y;
    }
    if (auto* element = rect.node().GetComponent<LayoutElement>(); element && element->enabled()) {
        if (element->preferredWidth >= 0.0f) size.x = element->preferredWidth;
        if (element->preferredHeight >= 0.0f) size.y = element->preferredHeight;
        if (element->minWidth >= 0.0f) size.x = std::max(size.x, element->minWidth);
        if (element->minHeight >= 0.0f) size.y = std::max(size.y, element->minHeight);
    }
    return size;
}

glm::vec2 LayoutGroup::FlexibleSizeOf(const RectTransform& rect) {
    glm::vec2 flexible(0.0f);
    if (auto* element = rect.node().GetComponent<LayoutElement>(); element && element->enabled()) {
        // The "not set" value of -1 counts as 0 here, so it cannot reduce the total that shares
        // are divided by.
        flexible.x = std::max(element->flexibleWidth, 0.0f);
        flexible.y = std::max(element->flexibleHeight, 0.0f);
    }
    return flexible;
}

void LayoutGroup::OnEnable() { world().Service<LayoutSystem>().Register(*this, world()); }

void LayoutGroup::OnDisable() { world().Service<LayoutSystem>().Unregister(*this); }

void LayoutGroup::LayoutChildren(std::vector<RectTransform*>& out) const {
    out.clear();
    for (const auto& child : node().children()) {
        // Skipped children leave no gap, since spacing is counted from the resulting list alone.
        if (!child->activeSelf()) continue;
        auto* rect = child->GetComponent<RectTransform>();
        if (!rect) continue;
        if (auto* element = child->GetComponent<LayoutElement>();
            element && element->enabled() && element->ignoreLayout)
            continue;
        out.push_back(rect);
    }
}

glm::vec2 LayoutGroup::InnerSize() const {
    const auto* rect = node().GetComponent<RectTransform>();
    const glm::vec2 size = rect ? rect->Size() : glm::vec2(0.0f);
    // Padding larger than the rectangle gives an inner size of 0 rather than a negative one.
    return glm::max(size - glm::vec2(padding.left + padding.right, padding.top + padding.bottom), glm::vec2(0.0f));
}

glm::vec2 LayoutGroup::AlignedStart(glm::vec2 contentSize) const {
    // The spare space is negative when the content is larger than the inner area; the caller
    // decides whether to clamp the start.
    const glm::vec2 spare = InnerSize() - contentSize;
    return spare * AlignmentFraction(childAlignment);
}

void LayoutGroup::Place(RectTransform& child, glm::vec2 topLeft, glm::vec2 size) const {
    const auto* rect = node().GetComponent<RectTransform>();
    if (!rect) return;
    const glm::vec2 groupMin = rect->LocalMin();
    const glm::vec2 groupSize = rect->Size();
    // The inner area's top-left corner in the group's own space.
    const glm::vec2 innerTopLeft(groupMin.x + padding.left, groupMin.y + groupSize.y - padding.top);
    // Both anchors on one point mean the parent's size adds nothing to the child's, so sizeDelta
    // is the child's whole size.
    child.anchorMin = child.anchorMax = glm::vec2(0.0f, 1.0f);
    child.sizeDelta = size;
    // Turns a y-down corner into the y-up position of the pivot. With the inner corner at (10,
    // 90), topLeft (5, 20), size (40, 10) and a centred pivot, the pivot lands at (10 + 5 + 20, 90
    // - 20 - 5) = (35, 65).
    const glm::vec2 pivotAt(innerTopLeft.x + topLeft.x + child.pivot.x * size.x,
                            innerTopLeft.y - topLeft.y - (1.0f - child.pivot.y) * size.y);
    child.node().localPosition.x = pivotAt.x;
    child.node().localPosition.y = pivotAt.y;
}

void LayoutGroup::Rebuild() {
    auto* rect = node().GetComponent<RectTransform>();
    if (!rect) return;
    if (fitWidth || fitHeight) {
        // Grow or shrink about the pivot's anchored position, so a list whose
        // pivot is at its top stays put at the top while it grows downwards.
        const glm::vec2 anchored = rect->AnchoredPosition();
        glm::vec2 content = PreferredSize();
        // A list that fits its content still fills the area its own minimum
        // asks for (a scroll view's viewport), so a short list takes drops
        // and drags over its whole visible width.
        if (auto* element = node().GetComponent<LayoutElement>(); element && element->enabled()) {
            if (element->minWidth >= 0.0f) content.x = std::max(content.x, element->minWidth);
            if (element->minHeight >= 0.0f) content.y = std::max(content.y, element->minHeight);
        }
        // The part of the size that comes from the anchors. If the width is 300 with a sizeDelta
        // of 100, the anchors give 200, so content of 260 needs a sizeDelta of 60. It has to be
        // taken before sizeDelta changes.
        const glm::vec2 anchorBox = rect->Size() - rect->sizeDelta;
        if (fitWidth) rect->sizeDelta.x = content.x - anchorBox.x;
        if (fitHeight) rect->sizeDelta.y = content.y - anchorBox.y;
        rect->SetAnchoredPosition(anchored);
    }
    // Runs after fitting, because Arrange reads the inner size from the rectangle just resized.
    Arrange();
}

// ---------------------------------------------------------------- rows and columns

glm::vec2 LineLayoutGroup::PreferredSize() const {
    const int cross = 1 - axis;
    LayoutChildren(measured);
    glm::vec2 size(0.0f);
    for (RectTransform* child : measured) {
        const glm::vec2 preferred = PreferredSizeOf(*child);
        size[axis] += preferred[axis];
        size[cross] = std::max(size[cross], preferred[cross]);
    }
    // The empty check matters: size() is unsigned, so subtracting 1 from 0 would wrap to a huge
    // count.
    if (!measured.empty()) size[axis] += spacing * static_cast<float>(measured.size() - 1);
    return size + glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
}

void LineLayoutGroup::Arrange() {
    const int cross = 1 - axis;
    std::vector<RectTransform*>& children = arranged;
    LayoutChildren(children);
    if (children.empty()) return;
    const glm::vec2 inner = InnerSize();
    sizes.clear();
    float total = spacing * static_cast<float>(children.size() - 1);
    float flexibleTotal = 0.0f;
    for (RectTransform* child : children) {
        glm::vec2 size = PreferredSizeOf(*child);
        // Replaces the measured cross size outright, including any minimum the child's
        // LayoutElement sets there.
        if (controlChildSize) size[cross] = inner[cross];
        sizes.push_back(size);
        total += size[axis];
        flexibleTotal += FlexibleSizeOf(*child)[axis];
    }
    // Negative when the children overflow the line. They are then neither shrunk nor expanded, and
    // run past the far edge.
    const float spare = inner[axis] - total;
    if (expandChildren && spare > 0.0f) {
        for (size_t i = 0; i < children.size(); ++i) {
            // With 100 spare and flexible sizes 1 and 3, the children gain 25 and 75. Once one
            // child has a flexible size, those without get nothing.
            const float share = flexibleTotal > 0.0f ? FlexibleSizeOf(*children[i])[axis] / flexibleTotal
                                                     : 1.0f / static_cast<float>(children.size());
            sizes[i][axis] += spare * share;
        }
        // The line is now full, so the alignment offset below becomes 0.
        total = inner[axis];
    }
    const glm::vec2 fraction = AlignmentFraction(childAlignment);
    float along = std::max(inner[axis] - total, 0.0f) * fraction[axis];
    for (size_t i = 0; i < children.size(); ++i) {
        glm::vec2 topLeft;
        topLeft[axis] = along;
        // Not clamped, unlike the main axis: a child 140 across in an inner size of 100, centred,
        // starts at -20 and overhangs both sides equally.
        topLeft[cross] = (inner[cross] - sizes[i][cross]) * fraction[cross];
        Place(*children[i], topLeft, sizes[i]);
        along += sizes[i][axis] + spacing;
    }
}

// ---------------------------------------------------------------- grid

int GridLayoutGroup::ColumnCount() const {
    if (columns > 0) return columns;
    const float width = InnerSize().x;
    const float step = cellSize.x + spacing.x;
    // Guards the division below against a zero or negative step.
    if (step <= 0.0f) return 1;
    // n cells need n * cell + (n - 1) * spacing, hence the one extra spacing in the width. A width
    // of 320 with cells of 100 and spacing 10 gives 330 / 110 = 3 columns. The small addition
    // keeps a quotient just under a whole number from losing a column.
    return std::max(1, static_cast<int>(std::floor((width + spacing.x) / step + 1e-4f)));
}

glm::vec2 GridLayoutGroup::PreferredSize() const {
    LayoutChildren(measured);
    const int count = static_cast<int>(measured.size());
    // A grid that fits its width to its content lays out its fixed columns
    // (or all children on one row when it has none).
    const int cols = columns > 0 ? columns : (fitWidth ? std::max(count, 1) : ColumnCount());
    // A part-filled single row measures only the cells in use: two children in four columns are
    // two cells wide.
    const int usedCols = std::min(cols, std::max(count, 1));
    // Rounds up, so 7 children in 3 columns take (7 + 2) / 3 = 3 rows.
    const int rows = count == 0 ? 0 : (count + cols - 1) / cols;
    glm::vec2 size(0.0f);
    if (count > 0) {
        size.x = static_cast<float>(usedCols) * cellSize.x + static_cast<float>(usedCols - 1) * spacing.x;
        size.y = static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
    }
    return size + glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
}

void GridLayoutGroup::Arrange() {
    std::vector<RectTransform*>& children = arranged;
    LayoutChildren(children);
    if (children.empty()) return;
    const int count = static_cast<int>(children.size());
    // Must choose columns as PreferredSize does, or a fitted group would be sized for a different
    // grid from the one placed.
    const int cols = columns > 0 ? columns : (fitWidth ? count : ColumnCount());
    const int usedCols = std::min(cols, count);
    const int rows = (count + cols - 1) / cols;
    const glm::vec2 content(static_cast<float>(usedCols) * cellSize.x + static_cast<float>(usedCols - 1) * spacing.x,
                            static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y);
    // An overflowing grid starts at the inner top-left corner, whatever the alignment, and spills
    // right and down.
    const glm::vec2 start = glm::max(AlignedStart(content), glm::vec2(0.0f));
    for (int i = 0; i < count; ++i) {
        // Child 5 of a three-column grid lands in column 2, row 1. The children's own preferred
        // sizes play no part.
        const glm::vec2 cell(static_cast<float>(i % cols), static_cast<float>(i / cols));
        Place(*children[static_cast<size_t>(i)], start + cell * (cellSize + spacing), cellSize);
    }
}

// ---------------------------------------------------------------- LayoutSystem

void LayoutSystem::Register(LayoutGroup& group, World& world) {
    // Joins the frame step with the first group; the flag keeps later groups from adding the
    // system again.
    if (!attached) {
        world.AddSystem(FramePhase::Animation, this);
        attached = true;
    }
    groups.Add(group);
}

void LayoutSystem::Unregister(LayoutGroup& group) { groups.Remove(group); }

void LayoutSystem::RunFrameStep(World&) { RebuildAll(); }

void LayoutSystem::RebuildAll() {
    order.clear();
    groups.ForEach([this](LayoutGroup& group) {
        // The list's length before the push serves as the registration index, making each sort key
        // unique.
        if (group.IsActiveAndEnabled()) order.push_back({Depth(group.node()), static_cast<int>(order.size()), &group});
    });
    // Innermost first, so a parent arranges children whose fitted sizes are
    // already final; equal depths keep registration order. A plain sort on
    // (depth, registration) rather than a stable sort, which takes a buffer
    // from the heap every frame a window with layout groups is open.
    std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.registration < b.registration;
    });
    for (const Ordered& entry : order) entry.group->Rebuild();
}

}  // namespace sky
