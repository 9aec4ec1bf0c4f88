/*
 * Lays out UI rectangles in a tree, fits them to the screen, and runs the state of the controls on
 * top. Sizes are worked out on demand by walking up the parents, while positions live in the
 * node's local position, so code that changes anchors or a parent's size has to read the anchored
 * position first and write it back afterwards. Controls change their own state, then redraw, then
 * notify listeners; the WithoutNotify setters skip the last step. Scrolling funnels drags,
 * coasting and tweens through one normalized position, which is where the limits are enforced.
 * Press, Release and Tap at the end drive the controls by node and report refusals as text.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/rich_text.h"
#include "platform/world.h"

namespace sky {
namespace {

// Null both for a root node and for a parent that has no RectTransform; the layout code treats the
// two alike, as a parent of zero size.
const RectTransform* ParentRect(const Node& node) {
    return node.parent() ? node.parent()->GetComponent<RectTransform>() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- RectTransform

glm::vec2 RectTransform::Size() const {
    const RectTransform* parent = ParentRect(node());
    glm::vec2 parentSize = parent ? parent->Size() : glm::vec2(0.0f);
    // The anchors claim a share of the parent and sizeDelta is added to it. With anchors 0 to 1, a
    // parent 800 wide and a sizeDelta of -40 the width is 760; with equal anchors the parent drops
    // out and sizeDelta is the size. The parent's size is computed the same way, so the recursion
    // climbs until an ancestor has no rectangle above it.
    return (anchorMax - anchorMin) * parentSize + sizeDelta;
}

// The node's origin is the pivot, so the corner lies at a negative offset: a width of 100 with
// pivot 0.5 starts at -50.
glm::vec2 RectTransform::LocalMin() const { return -pivot * Size(); }

glm::vec2 RectTransform::AnchorReference() const {
    const RectTransform* parent = ParentRect(node());
    if (!parent) return glm::vec2(0.0f);
    glm::vec2 parentSize = parent->Size();
    glm::vec2 parentMin = -parent->pivot * parentSize;
    // The reference point inside the anchor box, chosen by the pivot.
    glm::vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
    // Worked along x: a parent 800 wide with pivot 0.5 starts at -400. Anchors 0 to 1 with this
    // pivot at 0.25 give an anchor of 0.25, so the reference is -400 + 200 = -200 in the parent's
    // space.
    return parentMin + anchor * parentSize;
}

glm::vec2 RectTransform::AnchoredPosition() const { return glm::vec2(node().localPosition) - AnchorReference(); }

void RectTransform::SetAnchoredPosition(glm::vec2 position) {
    glm::vec2 local = AnchorReference() + position;
    // Only x and y are written, so a depth set on the node survives layout.
    node().localPosition.x = local.x;
    node().localPosition.y = local.y;
}

// Without a parent rectangle only the anchors and sizeDelta are set and the node stays where it
// is.
void RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin = glm::vec2(0.0f);
    anchorMax = glm::vec2(1.0f);
    sizeDelta = glm::vec2(-(left + right), -(bottom + top));
    // The rectangle spans [left, W - right] x [bottom, H - top] of the parent,
    // so its pivot sits at left + pivot * width from the parent's left edge.
    if (const RectTransform* parent = ParentRect(node())) {
        glm::vec2 parentMin = -parent->pivot * parent->Size();
        // Size() already sees the anchors and sizeDelta assigned above, so those must come first.
        // For a parent 800 wide with pivot 0.5, left 10, right 30 and own pivot 0.5, the width is
        // 760 and the pivot lands at -400 + 10 + 380 = -10.
        glm::vec2 pivotAt = parentMin + glm::vec2(left, bottom) + pivot * Size();
        node().localPosition.x = pivotAt.x;
        node().localPosition.y = pivotAt.y;
    }
}

void RectTransform::SetAnchors(glm::vec2 min, glm::vec2 max) {
    // Has to be read before the anchors change, because the anchored position is measured from a
    // reference point that depends on them.
    const glm::vec2 anchored = AnchoredPosition();
    anchorMin = min;
    anchorMax = max;
    SetAnchoredPosition(anchored);
}

std::array<glm::vec3, 4> RectTransform::WorldCorners() const {
    const glm::vec2 min = LocalMin();
    const glm::vec2 size = Size();
    const glm::mat4 toWorld = node().LocalToWorldMatrix();
    auto at = [&](float x, float y) { return glm::vec3(toWorld * glm::vec4(x, y, 0.0f, 1.0f)); };
    return {at(min.x, min.y), at(min.x, min.y + size.y), at(min.x + size.x, min.y + size.y), at(min.x + size.x, min.y)};
}

RectTransform::Bounds RectTransform::WorldBounds() const {
    const auto corners = WorldCorners();
    // Starts from a real corner rather than zero; otherwise the box would be stretched to include
    // the screen's origin.
    Bounds bounds{glm::vec2(corners[0]), glm::vec2(corners[0])};
    for (const glm::vec3& corner : corners) {
        bounds.low = glm::min(bounds.low, glm::vec2(corner));
        bounds.high = glm::max(bounds.high, glm::vec2(corner));
    }
    return bounds;
}

bool RectTransform::ScreenToLocal(glm::vec2 worldPoint, glm::vec2& local) const {
    const glm::mat4 toWorld = node().LocalToWorldMatrix();
    // Screen widgets lie in the z = 0 plane of the screen; only their x and y
    // map, so invert the 2D part of the transform.
    const glm::mat2 linear{glm::vec2(toWorld[0]), glm::vec2(toWorld[1])};
    const float det = glm::determinant(linear);
    // The determinant is the factor by which the transform scales area, so a widget shrunk to
    // nothing along either axis is refused here. `local` is left unwritten in that case, and
    // callers must not read it.
    if (std::fabs(det) < 1e-12f) return false;
    // Column 3 is the translation; taking it off first leaves a pure rotation and scale to undo.
    local = glm::inverse(linear) * (worldPoint - glm::vec2(toWorld[3]));
    return true;
}

// Tested in the rectangle's own space, so a rotated widget is hit by its true outline and not by
// the larger box of WorldBounds. Points on the edges count as inside.
bool RectTransform::Contains(glm::vec2 worldPoint) const {
    glm::vec2 local;
    if (!ScreenToLocal(worldPoint, local)) return false;
    const glm::vec2 min = LocalMin();
    const glm::vec2 max = min + Size();
    return local.x >= min.x && local.y >= min.y && local.x <= max.x && local.y <= max.y;
}

// ---------------------------------------------------------------- Canvas

void Canvas::Awake() {
    // Outside a world there is no screen size to read, so the canvas keeps its scale until
    // ApplyScreen is called.
    if (node().world()) {
        const ScreenSize& screen = node().world()->screen();
        ApplyScreen(screen.widthPx, screen.heightPx);
    }
}

void Canvas::ApplyScreen(int widthPx, int heightPx) {
    // A zero size would give a zero scale, which the sizeDelta computation below divides by.
    if (widthPx <= 0 || heightPx <= 0) return;
    // Widgets keep their anchored positions when the canvas changes size, so
    // a widget anchored to a corner stays at that corner. Parents come before
    // their children in this list, so each is placed in an updated parent.
    std::vector<RectTransform*> rects;
    node().GetComponentsInChildren<RectTransform>(rects, /*includeInactive=*/true);
    std::vector<glm::vec2> anchored;
    anchored.reserve(rects.size());
    // Must run before the canvas is touched: anchored positions are derived from the parents'
    // current sizes, and after the resize the old offsets could no longer be recovered.
    for (RectTransform* rect : rects) anchored.push_back(rect->AnchoredPosition());
    // On a 1280 x 1080 screen with a 1920 x 1080 reference the ratios are 0.667 and 1, so the
    // scale is 0.667. The canvas then measures 1920 x 1620 units: the whole reference width fits
    // and the spare height becomes extra canvas.
    scale = std::min(static_cast<float>(widthPx) / referenceResolution.x,
                     static_cast<float>(heightPx) / referenceResolution.y);
    node().localPosition = glm::vec3(static_cast<float>(widthPx) * 0.5f, static_cast<float>(heightPx) * 0.5f, 0.0f);
    node().localScale = glm::vec3(scale, scale, 1.0f);
    if (auto* rect = node().GetComponent<RectTransform>()) {
        // Equal anchors take any parent out of Size(), so the canvas measures exactly the screen
        // divided by the scale.
        rect->anchorMin = rect->anchorMax = rect->pivot = glm::vec2(0.5f);
        rect->sizeDelta = glm::vec2(static_cast<float>(widthPx), static_cast<float>(heightPx)) / scale;
    }
    // The canvas's own rectangle is in the list too, but it is skipped because its node has just
    // been placed at the screen's centre.
    for (size_t i = 0; i < rects.size(); ++i)
        if (&rects[i]->node() != &node()) rects[i]->SetAnchoredPosition(anchored[i]);
}

// ---------------------------------------------------------------- Image, Label

void Image::SetFillAmount(float value) { fillAmount = std::clamp(value, 0.0f, 1.0f); }

std::string Label::PlainText() const { return StripRichText(text); }

// ---------------------------------------------------------------- CanvasGroup

float GroupAlpha(const Node& node) {
    // Nested groups multiply, so 0.5 inside 0.5 shows at 0.25. A disabled group counts as if it
    // were absent.
    float alpha = 1.0f;
    for (const Node* n = &node; n; n = n->parent())
        if (auto* group = n->GetComponent<CanvasGroup>(); group && group->enabled()) alpha *= group->alpha;
    return alpha;
}

// One enabled group that lets pointers through is enough to decide it; a blocking group nested
// deeper cannot turn hits back on.
bool GroupsBlockRaycasts(const Node& node) {
    for (const Node* n = &node; n; n = n->parent())
        if (auto* group = n->GetComponent<CanvasGroup>(); group && group->enabled() && !group->blocksRaycasts)
            return false;
    return true;
}

bool GroupsInteractable(const Node& node) {
    for (const Node* n = &node; n; n = n->parent())
        if (auto* group = n->GetComponent<CanvasGroup>(); group && group->enabled() && !group->interactable)
            return false;
    return true;
}

Node* RootCanvasNode(Node& node) {
    Node* found = nullptr;
    // The walk doesn't stop at the first canvas, so the last one found, nearest the root, wins.
    for (Node* n = &node; n; n = n->parent())
        if (n->GetComponent<Canvas>()) found = n;
    return found;
}

bool BringToFront(Node& widget) {
    Node* canvas = RootCanvasNode(widget);
    if (!canvas || canvas == &widget) return false;
    // A direct child of the canvas only needs reordering. A deeper widget is reparented with its
    // world position kept, which means its local position and old parent are lost to it; a caller
    // that wants to put it back has to note them beforehand.
    if (widget.parent() == canvas) widget.SetAsLastSibling();
    else widget.SetParent(canvas, /*worldPositionStays=*/true);
    return true;
}

// ---------------------------------------------------------------- Selectable

bool Selectable::IsInteractable() const { return interactable && IsActiveAndEnabled() && GroupsInteractable(node()); }

glm::vec4 Selectable::StateTint() const {
    // The disabled look depends on the flag and the groups alone, whereas IsInteractable also asks
    // whether the component is active and enabled.
    if (!interactable || !GroupsInteractable(node())) return colors.disabled;
    if (pressed) return colors.pressed;
    if (highlighted) return colors.highlighted;
    return colors.normal;
}

// Looked up on each call when no target is set, so a Graphic added to the node later is picked up.
// Null if there is none.
Graphic* Selectable::TargetGraphic() const { return targetGraphic ? targetGraphic : node().GetComponent<Graphic>(); }

void Selectable::OnDisable() {
    // A control hidden while held or hovered comes back in its normal state.
    pressed = false;
    highlighted = false;
}

// ---------------------------------------------------------------- Button, Toggle

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

// Brings the check mark in line with the state, which may have been set before the node woke.
void Toggle::Awake() { ShowGraphic(); }

void Toggle::ShowGraphic() {
    if (graphic) graphic->SetEnabled(isOn);
}

// The state is stored and drawn before the group hears of it, and the group's other toggles are
// switched off before this one's event runs. Moving from A to B therefore reports A off first,
// then B on, and B's listeners already see A off. Switching off doesn't notify the group, which is
// what ends the mutual calls.
void Toggle::SetIsOn(bool value) {
    if (value == isOn) return;
    isOn = value;
    ShowGraphic();
    if (group && value) group->NotifyOn(*this);
    onValueChanged.Invoke(isOn);
}

// There is no early return for an unchanged value, so this also serves to redraw the graphic. The
// others are written directly instead of through SetIsOn, which would fire their events.
void Toggle::SetIsOnWithoutNotify(bool value) {
    isOn = value;
    ShowGraphic();
    if (group && value) {
        for (Toggle* other : group->toggles)
            if (other != this) {
                other->isOn = false;
                other->ShowGraphic();
            }
    }
}

void Toggle::Toggled() {
    // The group's refusal applies to taps only; SetIsOn(false) from code still switches the last
    // toggle off.
    if (isOn && group && !group->CanSwitchOff(*this)) return;
    SetIsOn(!isOn);
}

// Registering twice is harmless. The group stores plain pointers and doesn't own the toggles, so
// they must stay alive for as long as the group is used.
void ToggleGroup::Register(Toggle& toggle) {
    if (std::find(toggles.begin(), toggles.end(), &toggle) == toggles.end()) toggles.push_back(&toggle);
    toggle.group = this;
}

void ToggleGroup::NotifyOn(Toggle& toggle) {
    for (Toggle* other : toggles)
        if (other != &toggle && other->isOn) other->SetIsOn(false);
}

bool ToggleGroup::CanSwitchOff(const Toggle& toggle) const {
    (void)toggle;
    return allowSwitchOff;
}

// ---------------------------------------------------------------- Slider

float Slider::Clamp(float v) const {
    // std::clamp requires its low bound not to exceed the high one, and sorting them allows a
    // reversed range such as 10 down to 0.
    float low = std::min(minValue, maxValue);
    float high = std::max(minValue, maxValue);
    v = std::clamp(v, low, high);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::Awake() { UpdateVisuals(); }

void Slider::SetValue(float newValue) {
    float clamped = Clamp(newValue);
    // Compared after clamping and rounding, so dragging a whole-number slider from 3.2 to 3.4
    // stores 3 both times and fires nothing.
    if (clamped == value) return;
    value = clamped;
    UpdateVisuals();
    onValueChanged.Invoke(value);
}

void Slider::SetValueWithoutNotify(float newValue) {
    value = Clamp(newValue);
    UpdateVisuals();
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero; it reads as the start. In a reversed range both
    // differences change sign, so 2.5 between 10 and 0 gives 0.75.
    if (maxValue == minValue) return 0.0f;
    return (value - minValue) / (maxValue - minValue);
}

void Slider::SetNormalizedValue(float normalized) {
    SetValue(minValue + std::clamp(normalized, 0.0f, 1.0f) * (maxValue - minValue));
}

void Slider::SetFromPointer(glm::vec2 screenPx) {
    // Measured along the fill's area (the fill's parent) when there is one,
    // so the value under the pointer is where the fill ends.
    const RectTransform* area = fillRect && fillRect->node().parent()
                                    ? fillRect->node().parent()->GetComponent<RectTransform>()
                                    : node().GetComponent<RectTransform>();
    if (!area) return;
    glm::vec2 local;
    if (!area->ScreenToLocal(screenPx, local)) return;
    const glm::vec2 min = area->LocalMin();
    const glm::vec2 size = area->Size();
    const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const float length = vertical ? size.y : size.x;
    if (length <= 0.0f) return;
    // On an area 200 wide starting at -100, a pointer at local x 50 gives 150 / 200 = 0.75, which
    // right-to-left turns into 0.25. Beyond the ends t leaves 0 to 1 and SetNormalizedValue clamps
    // it, so a drag may run past the slider.
    float t = vertical ? (local.y - min.y) / length : (local.x - min.x) / length;
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1.0f - t;
    SetNormalizedValue(t);
}

void Slider::UpdateVisuals() {
    // Clamped again because minValue and maxValue are public and can be changed after the value
    // was stored.
    const float t = std::clamp(NormalizedValue(), 0.0f, 1.0f);
    const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    if (fillRect) {
        glm::vec2 min = fillRect->anchorMin;
        glm::vec2 max = fillRect->anchorMax;
        // Only the anchors along the sliding axis move; those across it keep what the layout gave
        // them. At t = 0.25 reversed, the fill spans 0.75 to 1 and the handle sits at 0.75, so the
        // handle meets the fill's moving edge.
        min[axis] = reversed ? 1.0f - t : 0.0f;
        max[axis] = reversed ? 1.0f : t;
        fillRect->SetAnchors(min, max);
    }
    if (handleRect) {
        glm::vec2 min = handleRect->anchorMin;
        glm::vec2 max = handleRect->anchorMax;
        min[axis] = max[axis] = reversed ? 1.0f - t : t;
        handleRect->SetAnchors(min, max);
    }
}

// ---------------------------------------------------------------- TextInput

namespace {

// In UTF-8 every byte after the first of a character has 10 as its top two bits. Counting, cutting
// and caret movement all find character boundaries with this test.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t CharacterCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if (!IsContinuationByte(c)) ++n;
    return n;
}

// Whole UTF-8 characters of `in` that the field's type admits; malformed
// bytes are dropped rather than stored.
std::string Admitted(std::string_view in, TextInput::ContentType type) {
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        // The lead byte's high bits give the length: 0xC3 shifted right by 5 is 6, so two bytes
        // follow as one character. Length 0 means a stray continuation byte or a byte that cannot
        // start a character.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > in.size()) {
            // Skips one byte rather than the claimed length, so good text after a broken sequence
            // survives: 0xC3 followed by "A" drops the first byte and keeps the "A".
            ++i;
            continue;
        }
        bool whole = true;
        for (std::size_t k = 1; k < length; ++k) whole = whole && IsContinuationByte(in[i + k]);
        if (!whole) {
            ++i;
            continue;
        }
        // Tabs and line breaks fall under this as well, which keeps pasted text on one line.
        const bool control = length == 1 && (lead < 0x20 || lead == 0x7F);
        bool ok = !control;
        if (type == TextInput::ContentType::IntegerNumber)
            ok = length == 1 && (std::isdigit(lead) || (lead == '-' && out.empty()));
        else if (type == TextInput::ContentType::Alphanumeric) ok = length == 1 && std::isalnum(lead);
        // For integers a minus is admitted only while nothing has been kept yet: "12-3" becomes
        // "123", while "x-5" becomes "-5" because the "x" was already dropped.
        if (ok) out.append(in.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

// Needs neither focus nor an interactable field, so code can fill in a text at any time. Filtering
// comes before the limit, so dropped characters don't use up room.
void TextInput::SetTextWithoutNotify(std::string value) {
    std::string admitted = Admitted(value, contentType);
    if (characterLimit > 0) {
        // Cut at a character boundary.
        std::size_t count = 0;
        for (std::size_t i = 0; i < admitted.size(); ++i) {
            if (IsContinuationByte(admitted[i])) continue;
            // Reached at the first byte of the character one past the limit. With a limit of 2,
            // "aéb" is cut at byte 3, where "b" starts, leaving "aé" whole.
            if (count == static_cast<std::size_t>(characterLimit)) {
                admitted.resize(i);
                break;
            }
            ++count;
        }
    }
    text = std::move(admitted);
    // The caret keeps its byte offset where it can. The new text may have a multi-byte character
    // at that offset, so the caret then steps back to where that character starts.
    caret = std::min(caret, text.size());
    while (caret > 0 && caret < text.size() && IsContinuationByte(text[caret])) --caret;
    Refresh();
}

void TextInput::SetText(std::string value) {
    const std::string before = text;
    SetTextWithoutNotify(std::move(value));
    // Compares the stored result and not the argument, so a text that is filtered or cut back to
    // what was there doesn't notify.
    if (text != before) onValueChanged.Invoke(text);
}

std::size_t TextInput::CaretCharacterIndex() const { return CharacterCount(std::string_view(text).substr(0, caret)); }

void TextInput::Focus() {
    // Focusing a field that already has focus leaves the caret where the user put it.
    if (!IsInteractable() || focused) return;
    focused = true;
    caret = text.size();
}

void TextInput::Blur() {
    if (!focused) return;
    // Cleared before the listeners run, so one that blurs or hides the field doesn't trigger a
    // second onEndEdit.
    focused = false;
    onEndEdit.Invoke(text);
}

void TextInput::OnDisable() {
    // The base call resets the pressed and highlighted flags. Hiding a focused field also ends the
    // edit, so onEndEdit still delivers the text.
    Selectable::OnDisable();
    Blur();
}

void TextInput::InsertText(std::string_view utf8) {
    if (!focused) return;
    std::string piece = Admitted(utf8, contentType);
    // Admitted sees only the new piece, so the sign is checked against the existing text here.
    // With the caret after "12", inserting "-3" adds just "3".
    if (contentType == ContentType::IntegerNumber && !piece.empty() && piece[0] == '-' &&
        (caret != 0 || (!text.empty() && text[0] == '-')))
        piece.erase(0, 1);
    if (characterLimit > 0) {
        // The inner minimum keeps the unsigned subtraction from wrapping when the text is already
        // longer than the limit, for example after the limit was lowered; room is then 0.
        const std::size_t room =
            static_cast<std::size_t>(characterLimit) - std::min<std::size_t>(CharacterCount(text), characterLimit);
        std::size_t count = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (IsContinuationByte(piece[i])) continue;
            if (count == room) {
                piece.resize(i);
                break;
            }
            ++count;
        }
    }
    // Input that was wholly filtered out or had no room must not raise a change event.
    if (piece.empty()) return;
    text.insert(caret, piece);
    caret += piece.size();
    Refresh();
    onValueChanged.Invoke(text);
}

void TextInput::Backspace() {
    if (!focused || caret == 0) return;
    // Removes one code point, whatever its byte count. In "a€" the caret is at 4; start moves from
    // 3 to 1 over the continuation bytes, three bytes go and the caret ends at 1.
    std::size_t start = caret - 1;
    while (start > 0 && IsContinuationByte(text[start])) --start;
    text.erase(start, caret - start);
    caret = start;
    Refresh();
    onValueChanged.Invoke(text);
}

void TextInput::DeleteForward() {
    // The caret itself stays put; the following character's bytes are removed from under it.
    if (!focused || caret >= text.size()) return;
    std::size_t end = caret + 1;
    while (end < text.size() && IsContinuationByte(text[end])) ++end;
    text.erase(caret, end - caret);
    Refresh();
    onValueChanged.Invoke(text);
}

// Negative counts move left, positive ones right, one code point at a time. Steps beyond either
// end are ignored.
void TextInput::MoveCaret(int characters) {
    for (; characters < 0 && caret > 0; ++characters) {
        --caret;
        while (caret > 0 && IsContinuationByte(text[caret])) --caret;
    }
    for (; characters > 0 && caret < text.size(); --characters) {
        ++caret;
        while (caret < text.size() && IsContinuationByte(text[caret])) ++caret;
    }
}

void TextInput::Refresh() {
    if (textComponent) textComponent->SetText(text);
    if (placeholder) placeholder->SetEnabled(text.empty());
}

// ---------------------------------------------------------------- ScrollView

RectTransform& ScrollView::Viewport() {
    if (viewport) return *viewport;
    auto* own = node().GetComponent<RectTransform>();
    return own ? *own : node().AddComponent<RectTransform>();
}

// Read-only lookup that may return null, unlike Viewport, which adds a missing rectangle; the
// callers test for it.
const RectTransform* ScrollView::ViewportRect() const {
    return viewport ? viewport : node().GetComponent<RectTransform>();
}

glm::vec2 ScrollView::Overflow() const {
    const RectTransform* view = ViewportRect();
    if (!content || !view) return glm::vec2(0.0f);
    return glm::max(content->Size() - view->Size(), glm::vec2(0.0f));
}

glm::vec2 ScrollView::NormalizedPosition() const {
    const RectTransform* view = ViewportRect();
    if (!content || !view) return glm::vec2(0.0f);
    // The content's top-left corner against the viewport's, in the
    // viewport's units (content is a child of the viewport).
    const glm::vec2 overflow = Overflow();
    const glm::vec2 viewMin = view->LocalMin();
    const glm::vec2 viewSize = view->Size();
    const glm::vec2 contentMin = glm::vec2(content->node().localPosition) + content->LocalMin();
    const glm::vec2 contentSize = content->Size();
    glm::vec2 result(0.0f);
    // Content moves left as x grows but up as y grows, hence the opposite order of the
    // subtractions. For y, with a viewport top at 300, a content top at 400 and an overflow of
    // 400, the result is 0.25. An axis that fits stays at 0, avoiding a division by zero.
    if (overflow.x > 0.0f) result.x = (viewMin.x - contentMin.x) / overflow.x;
    if (overflow.y > 0.0f) result.y = ((contentMin.y + contentSize.y) - (viewMin.y + viewSize.y)) / overflow.y;
    return glm::clamp(result, glm::vec2(0.0f), glm::vec2(1.0f));
}

void ScrollView::SetNormalizedPosition(glm::vec2 position) {
    const RectTransform* view = ViewportRect();
    if (!content || !view) return;
    position = glm::clamp(position, glm::vec2(0.0f), glm::vec2(1.0f));
    const glm::vec2 overflow = Overflow();
    const glm::vec2 viewMin = view->LocalMin();
    const glm::vec2 viewSize = view->Size();
    const glm::vec2 contentSize = content->Size();
    const glm::vec2 localMin = content->LocalMin();
    glm::vec3& at = content->node().localPosition;
    const glm::vec2 before(at);
    // A locked axis that overflows is left where it is, while an axis that fits is pinned to its
    // start whether or not it may scroll. For y at 0.25, with viewport height 600, content height
    // 1000 and both pivots 0.5: -300 + 600 + 100 - 500 = -100, which puts the content's top at
    // 400.
    if (horizontal || overflow.x <= 0.0f)
        at.x = viewMin.x + (overflow.x > 0.0f ? -position.x * overflow.x : 0.0f) - localMin.x;
    // Vertical lists start at the top: content's top edge on the viewport's.
    if (vertical || overflow.y <= 0.0f)
        at.y = viewMin.y + viewSize.y + (overflow.y > 0.0f ? position.y * overflow.y : 0.0f) -
               (localMin.y + contentSize.y);
    // Listeners get the position read back from the node, since a locked axis may not have
    // followed the request.
    if (glm::vec2(at) != before) onValueChanged.Invoke(NormalizedPosition());
}

void ScrollView::ScrollBy(glm::vec2 deltaUnits) { MoveBy(deltaUnits); }

glm::vec2 ScrollView::MoveBy(glm::vec2 deltaUnits) {
    if (!content) return glm::vec2(0.0f);
    const glm::vec2 before(content->node().localPosition);
    const glm::vec2 overflow = Overflow();
    glm::vec2 position = NormalizedPosition();
    // Converts units to a share of the travel: 40 units up with an overflow of 400 adds 0.1 to y.
    // Rightward movement lowers x, because it brings the start back into view.
    if (horizontal && overflow.x > 0.0f) position.x -= deltaUnits.x / overflow.x;
    if (vertical && overflow.y > 0.0f) position.y += deltaUnits.y / overflow.y;
    SetNormalizedPosition(position);
    // The true movement after clamping. Drag and Update both rely on it to notice an edge.
    return glm::vec2(content->node().localPosition) - before;
}

void ScrollView::BeginDrag() {
    // A running tween would keep writing the position and pull the list away from the pointer.
    scrollTween.Kill();
    dragging = true;
    velocity = glm::vec2(0.0f);
    draggedSinceUpdate = glm::vec2(0.0f);
}

void ScrollView::Drag(glm::vec2 deltaUnits) {
    if (!dragging) BeginDrag();
    // Sums what the content moved rather than what the pointer did, so pulling against an edge
    // builds up no speed.
    draggedSinceUpdate += MoveBy(deltaUnits);
}

void ScrollView::EndDrag() {
    // The list shows where the pointer let go on the frame of the release,
    // and coasts from the next one.
    releasedThisFrame = dragging;
    dragging = false;
    draggedSinceUpdate = glm::vec2(0.0f);
    if (!inertia) velocity = glm::vec2(0.0f);
}

void ScrollView::StopMovement() {
    scrollTween.Kill();
    releasedThisFrame = false;
    velocity = glm::vec2(0.0f);
    draggedSinceUpdate = glm::vec2(0.0f);
}

Tween ScrollView::ScrollTo(glm::vec2 position, float durationSec, Ease ease) {
    // Coasting has to stop first, or Update would keep moving the list against the tween.
    StopMovement();
    position = glm::clamp(position, glm::vec2(0.0f), glm::vec2(1.0f));
    if (durationSec <= 0.0f) {
        SetNormalizedPosition(position);
        return Tween();
    }
    // The lambdas hold `this`, so the tween must not outlive the component; the link to the node
    // and the Kill in OnDisable and OnDestroy end it.
    scrollTween = Tweens::To([this] { return NormalizedPosition(); },
                             [this](glm::vec2 value) { SetNormalizedPosition(value); }, position, durationSec)
                      .SetEase(ease)
                      .SetLink(node());
    return scrollTween;
}

void ScrollView::Update() {
    const float dt = world().time().UnscaledDeltaTime();
    // Also protects the division by dt below.
    if (dt <= 0.0f) return;
    if (dragging) {
        // The speed follows the pointer's over a few frames, so a drag that
        // pauses before the release barely coasts.
        if (inertia) velocity = glm::mix(velocity, draggedSinceUpdate / dt, std::min(1.0f, dt * 10.0f));
        draggedSinceUpdate = glm::vec2(0.0f);
        return;
    }
    if (releasedThisFrame) {
        releasedThisFrame = false;
        return;
    }
    if (velocity == glm::vec2(0.0f)) return;
    if (!inertia) {
        velocity = glm::vec2(0.0f);
        return;
    }
    // The step is taken at the current speed and slowed afterwards, so even a rate of 0 moves the
    // list once.
    const glm::vec2 wanted = velocity * dt;
    const glm::vec2 moved = MoveBy(wanted);
    // An axis that could not move its whole step has reached an edge (the
    // tolerance covers the rounding of the normalized position).
    for (int axis = 0; axis < 2; ++axis)
        if (std::fabs(moved[axis]) < std::fabs(wanted[axis]) * 0.99f) velocity[axis] = 0.0f;
    // Raising the rate to dt makes the slowdown independent of the frame rate: 1000 units a second
    // becomes 135 after one second at the default rate, however many frames that took.
    velocity *= std::pow(glm::clamp(decelerationRate, 0.0f, 1.0f), dt);
    // Exponential decay never reaches zero, so without a cutoff the list would creep on and keep
    // firing events.
    if (glm::length(velocity) < kStopSpeed) velocity = glm::vec2(0.0f);
}

void ScrollView::OnDisable() {
    // StopMovement leaves this flag alone, so it is cleared here; otherwise the list would come
    // back still believing it was held.
    dragging = false;
    StopMovement();
}

void ScrollView::OnDestroy() { scrollTween.Kill(); }

// ---------------------------------------------------------------- control actions

namespace {

bool Reachable(Node& control, std::string& error) {
    if (!control.activeInHierarchy()) {
        error = "control is hidden: " + control.Path();
        return false;
    }
    return true;
}

bool TakesInput(const Selectable& selectable, Node& control, std::string& error) {
    if (!selectable.IsInteractable()) {
        error = "control is not interactable: " + control.Path();
        return false;
    }
    return true;
}

}  // namespace

// All checks come before any change, so a refused press leaves no flag set and fires no event. A
// node with PointerEvents but no Selectable only has to be visible.
bool Press(Node& control, std::string& error) {
    if (!Reachable(control, error)) return false;
    auto* selectable = control.GetComponent<Selectable>();
    auto* pointer = control.GetComponent<PointerEvents>();
    if (!selectable && !pointer) {
        error = "not a control: " + control.Path();
        return false;
    }
    if (selectable && !TakesInput(*selectable, control, error)) return false;
    if (selectable) selectable->pressed = true;
    if (pointer) pointer->onPointerDown.Invoke();
    return true;
}

bool Release(Node& control, std::string& error) {
    auto* selectable = control.GetComponent<Selectable>();
    auto* pointer = control.GetComponent<PointerEvents>();
    if (!selectable && !pointer) {
        error = "not a control: " + control.Path();
        return false;
    }
    // Read before the flag is cleared below. A node without a Selectable has no flag to consult,
    // so its pointer-up event fires on every release.
    bool wasPressed = selectable ? selectable->pressed : true;
    if (selectable) selectable->pressed = false;
    // A release always reaches the control, so a hold never sticks when the
    // control was hidden while held.
    if (pointer && wasPressed) pointer->onPointerUp.Invoke();
    return true;
}

// The first kind found decides: Button, Toggle, TextInput, then bare PointerEvents. Hidden nodes
// are refused before any of them is looked at.
bool Tap(Node& control, std::string& error) {
    if (!Reachable(control, error)) return false;
    if (auto* button = control.GetComponent<Button>()) {
        if (!TakesInput(*button, control, error)) return false;
        if (auto* pointer = control.GetComponent<PointerEvents>()) pointer->onPointerDown.Invoke();
        button->Click();
        // Looked up again instead of being kept across Click, whose listeners may change the
        // node's components. The order down, click, up matches a real press.
        if (auto* pointer = control.GetComponent<PointerEvents>()) pointer->onPointerUp.Invoke();
        return true;
    }
    if (auto* toggle = control.GetComponent<Toggle>()) {
        if (!TakesInput(*toggle, control, error)) return false;
        toggle->Toggled();
        return true;
    }
    if (auto* input = control.GetComponent<TextInput>()) {
        if (!TakesInput(*input, control, error)) return false;
        input->Focus();
        return true;
    }
    if (control.GetComponent<PointerEvents>()) {
        if (!Press(control, error)) return false;
        return Release(control, error);
    }
    error = "not a control: " + control.Path();
    return false;
}

}  // namespace sky
