// User interface widgets, as components of the one scene tree.
//
// Provides: RectTransform (anchored rectangles), Canvas (the root that maps
// canvas units to screen pixels), Image (picture, tint; simple, nine-slice
// or filled horizontally, vertically or radially), Label (rich text, see
// rich_text.h), Selectable's looks (normal, highlighted, pressed and
// disabled tints), Button, Toggle (with the graphic shown while on) and
// ToggleGroup, Slider (moving its fill and handle), TextInput (a one-line
// text field with a caret), RectMask (clips what lies under it to its
// rectangle), ScrollView, and PointerEvents for controls that act while
// held. Also the control actions the input layer and the script driver use:
// Tap, Press, Release. Layout groups are in ui_layout.h, pointer and
// drag-and-drop event routing in ui_input.h.
//
// Graphics under a Canvas are drawn on the screen in canvas order (later in
// the tree is in front). Graphics with no Canvas above them are world-space
// widgets (the markers over enemies): their rectangles are in world units
// and they are drawn in the 3D view.
//
// Units and frames: canvas units are the reference resolution's pixels. A
// Canvas node sits at the centre of the screen with a uniform scale, so the
// world position of any widget is its screen position in pixels with the
// origin at the bottom left, as a camera's WorldToScreenPoint gives it. A
// RectTransform's anchored position is the offset of its pivot from its
// anchor reference point in the parent's rectangle; it reads and writes the
// node's local position, which stays the one source of truth.
//
// Events: listeners run synchronously, in the order they were added, on the
// main loop. A control that is hidden (not active in the hierarchy) or not
// interactable ignores taps and presses.
//
// Threading: main loop only.
#pragma once

#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene.h"
#include "platform/tween.h"

namespace sky {

struct Picture;

template <class... Args>
class UiEvent {
public:
    void AddListener(std::function<void(Args...)> fn) { listeners.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners.clear(); }
    std::size_t ListenerCount() const { return listeners.size(); }
    void Invoke(Args... args) {
        // A listener may add or remove listeners; run the ones present now.
        auto snapshot = listeners;
        for (auto& fn : snapshot)
            if (fn) fn(args...);
    }

private:
    std::vector<std::function<void(Args...)>> listeners;
};

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    glm::vec2 AnchoredPosition() const;
    void SetAnchoredPosition(glm::vec2 position);
    // Width and height in the parent's units.
    glm::vec2 Size() const;
    // The rectangle in the node's own space: bottom-left corner and size.
    glm::vec2 LocalMin() const;

    // Stretches to fill the parent with the given margins.
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // Sets the anchors keeping the anchored position and size delta (the
    // node moves with the new reference point).
    void SetAnchors(glm::vec2 min, glm::vec2 max);

    // The rectangle in screen pixels (or world units for world-space
    // widgets): the four corners after the node's world transform, bottom
    // left, top left, top right, bottom right.
    std::array<glm::vec3, 4> WorldCorners() const;
    // The x-y box around those corners (a rotated widget's too): its lowest
    // and highest corner, in screen pixels from the bottom left.
    struct Bounds {
        glm::vec2 low{0.0f};
        glm::vec2 high{0.0f};
    };
    Bounds WorldBounds() const;
    // The point at `worldPoint` (a screen position for screen widgets) in
    // this rectangle's own space; false when the transform cannot be
    // inverted (a zero scale).
    bool ScreenToLocal(glm::vec2 worldPoint, glm::vec2& local) const;
    bool Contains(glm::vec2 worldPoint) const;

private:
    glm::vec2 AnchorReference() const;
};

// Maps the reference resolution onto the screen: scale by the smaller of the
// two ratios, so the whole reference area stays visible on any aspect ratio.
class Canvas : public Component {
public:
    glm::vec2 referenceResolution{1920.0f, 1080.0f};
    int sortingOrder = 0;  // canvases with a higher order draw (and catch pointers) in front
    void ApplyScreen(int widthPx, int heightPx);
    float Scale() const { return scale; }

protected:
    void Awake() override;

private:
    float scale = 1.0f;
};

class Graphic : public Component {
public:
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    bool raycastTarget = true;  // pointer events hit it (and what it belongs to)
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    const Picture* sprite = nullptr;  // null: a plain rectangle of `color`
    Type type = Type::Simple;
    // Filled: the part shown. Horizontal fills from the left (origin 0) or
    // the right (1); Vertical from the bottom (0) or the top (1); Radial360
    // sweeps from the bottom (0), right (1), top (2) or left (3), clockwise
    // unless told otherwise.
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1.0f;  // 0 to 1, used by Filled images
    // Sliced: the picture's borders (left, bottom, right, top) in its pixels,
    // drawn unstretched at one canvas unit per pixel; the middle stretches.
    glm::vec4 border{0.0f};
    bool preserveAspect = false;  // Simple: fit the picture inside the rect
    void SetFillAmount(float value);
};

class Label : public Graphic {
public:
    enum class Align { Left, Center, Right };
    float fontSize = 36.0f;  // canvas units
    Align alignment = Align::Center;
    // Best fit: a text wider than its rect is drawn smaller, down to
    // minFontSize, so that it fits on one line (a caption in every
    // language); what still does not fit wraps.
    bool bestFit = false;
    float minFontSize = 0.0f;

    const std::string& Text() const { return text; }
    void SetText(std::string value) { text = std::move(value); }
    // The text without its markup tags.
    std::string PlainText() const;

private:
    std::string text;
};

// A control's looks: its target graphic (its own node's Graphic unless set)
// is tinted by the state it is in.
struct ColorBlock {
    glm::vec4 normal{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 highlighted{0.96f, 0.96f, 0.96f, 1.0f};
    glm::vec4 pressed{0.78f, 0.78f, 0.78f, 1.0f};
    glm::vec4 disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

class Selectable : public Component {
public:
    bool interactable = true;
    ColorBlock colors;
    Graphic* targetGraphic = nullptr;

    // Interactable, shown, and not switched off by a CanvasGroup above it.
    bool IsInteractable() const;
    bool IsPressed() const { return pressed; }
    bool IsHighlighted() const { return highlighted; }
    // The tint of the state the control is in now (disabled, pressed,
    // highlighted or normal, in that order of precedence).
    glm::vec4 StateTint() const;
    // The graphic the tint applies to.
    Graphic* TargetGraphic() const;

protected:
    void OnDisable() override;

    friend bool Press(Node&, std::string&);
    friend bool Release(Node&, std::string&);
    friend class EventSystem;
    bool pressed = false;
    bool highlighted = false;
};

class Button : public Selectable {
public:
    UiEvent<> onClick;
    // Runs the listeners when the button takes input; false otherwise.
    bool Click();
};

class ToggleGroup;

class Toggle : public Selectable {
public:
    ToggleGroup* group = nullptr;
    Graphic* graphic = nullptr;  // the check mark: enabled while the toggle is on
    UiEvent<bool> onValueChanged;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);
    // What a tap does: switch, unless the group keeps this one on.
    void Toggled();

protected:
    void Awake() override;

private:
    friend class ToggleGroup;
    void ShowGraphic();
    bool isOn = false;
};

// At most one toggle of a group is on; with allowSwitchOff false, the one
// that is on cannot be switched off by tapping it.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    void Register(Toggle& toggle);
    void NotifyOn(Toggle& toggle);
    bool CanSwitchOff(const Toggle& toggle) const;

private:
    friend class Toggle;
    std::vector<Toggle*> toggles;
};

class Slider : public Selectable {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    // The fill stretches from the start of its parent's rectangle to the
    // value; the handle sits at the value. Either may be null.
    RectTransform* fillRect = nullptr;
    RectTransform* handleRect = nullptr;
    UiEvent<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float newValue);
    void SetValueWithoutNotify(float newValue);
    float NormalizedValue() const;
    void SetNormalizedValue(float normalized);
    // The value under a pointer at `screenPx` (a press or a drag on the
    // slider): its position along the slider's own rectangle.
    void SetFromPointer(glm::vec2 screenPx);
    // Moves the fill and the handle to the value.
    void UpdateVisuals();

protected:
    void Awake() override;

private:
    float Clamp(float v) const;
    float value = 0.0f;
};

// A one-line text field. `text` is UTF-8; the caret is a byte offset that
// always sits between whole characters. While focused, typed text arrives
// through InsertText (the system's text input events, so any language and
// input method works) and editing keys through the other operations.
class TextInput : public Selectable {
public:
    enum class ContentType { Standard, IntegerNumber, Alphanumeric };
    Label* textComponent = nullptr;  // shows the text (or nothing while empty)
    Label* placeholder = nullptr;    // shown while the text is empty
    int characterLimit = 0;          // characters, 0 for no limit
    ContentType contentType = ContentType::Standard;
    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onEndEdit;

    const std::string& Text() const { return text; }
    void SetText(std::string value);               // notifies when it changes
    void SetTextWithoutNotify(std::string value);  // cut to the limit and type
    bool IsFocused() const { return focused; }
    std::size_t CaretPosition() const { return caret; }
    // Characters before the caret (for drawing it).
    std::size_t CaretCharacterIndex() const;

    void Focus();
    // Ends editing: onEndEdit with the text.
    void Blur();
    void InsertText(std::string_view utf8);
    void Backspace();
    void DeleteForward();
    void MoveCaret(int characters);
    void MoveCaretToStart() { caret = 0; }
    void MoveCaretToEnd() { caret = text.size(); }
    // Enter: ends editing.
    void Submit() { Blur(); }

protected:
    void OnDisable() override;

private:
    void Refresh();
    std::string text;
    std::size_t caret = 0;
    bool focused = false;
};

// Clips the graphics under it to its rectangle (a scroll view's viewport).
class RectMask : public Component {};

// Fades and switches off pointer hits for everything under it (a widget
// being dragged lets the drop zones beneath it receive the pointer).
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool blocksRaycasts = true;
    bool interactable = true;
};

// The product of the CanvasGroup alphas above `node` (itself included), and
// whether pointer hits reach it through its groups.
float GroupAlpha(const Node& node);
bool GroupsBlockRaycasts(const Node& node);
bool GroupsInteractable(const Node& node);

// The node of the outermost Canvas above `node` (itself included), or null.
Node* RootCanvasNode(Node& node);
// Moves `widget` to the end of its outermost canvas, where it shows at the
// same place on screen and draws and catches pointers above everything else
// of that canvas (a dragged widget). SetParent with worldPositionStays and
// SetSiblingIndex put it back. False, changing nothing, outside a canvas.
bool BringToFront(Node& widget);

// Scrolls `content` inside `viewport` (which clips it) by drags and the
// mouse wheel, never past the content's edges. A released drag coasts: the
// content keeps the speed it was dragged at, losing speed by
// decelerationRate per second, and stops at an edge. Coasting and the
// scroll tween run on the frame's unscaled time, so a list still moves while
// the game is paused, and never on the wall clock.
class ScrollView : public Component {
public:
    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;  // the node's own rectangle when null
    bool horizontal = false;
    bool vertical = true;
    float wheelUnits = 60.0f;  // canvas units one wheel step scrolls
    bool inertia = true;
    // The share of its speed a coasting list keeps after one second (0 stops
    // at once, 1 never slows down).
    float decelerationRate = 0.135f;
    UiEvent<glm::vec2> onValueChanged;

    // A coasting list slower than this, in canvas units per second, stops.
    static constexpr float kStopSpeed = 1.0f;

    // Moves the content by `deltaUnits` in canvas units (as a drag does:
    // dragging up moves the content up), clamped to its edges.
    void ScrollBy(glm::vec2 deltaUnits);
    // 0 at the start (left / top), 1 at the end, per axis.
    glm::vec2 NormalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 position);

    // A drag of the list, as the event system reports it: the content
    // follows the pointer and the drag's speed is measured frame by frame;
    // the end lets the list coast at that speed.
    void BeginDrag();
    void Drag(glm::vec2 deltaUnits);
    void EndDrag();
    bool IsDragging() const { return dragging; }
    // The coasting speed in canvas units per second, in the sense of
    // ScrollBy; zero when still.
    glm::vec2 Velocity() const { return velocity; }
    // Ends coasting and the scroll tween where they are.
    void StopMovement();

    // Moves to a normalized position over durationSec (the scroll tween);
    // a drag, the wheel or StopMovement takes over from it. A duration of 0 or less jumps.
    Tween ScrollTo(glm::vec2 position, float durationSec, Ease ease = kDefaultEase);

protected:
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    RectTransform& Viewport();
    const RectTransform* ViewportRect() const;
    // How far the content can move along each axis (0 when it fits).
    glm::vec2 Overflow() const;
    // ScrollBy, answering how far the content really moved.
    glm::vec2 MoveBy(glm::vec2 deltaUnits);

    bool dragging = false;
    bool releasedThisFrame = false;
    glm::vec2 draggedSinceUpdate{0.0f};
    glm::vec2 velocity{0.0f};
    Tween scrollTween;
};

// A control that acts while it is held (the fire control).
class PointerEvents : public Component {
public:
    UiEvent<> onPointerDown;
    UiEvent<> onPointerUp;
};

// Control actions: a tap (press and release), or a press and a release on
// their own. They act on the node's Button, Toggle, Slider or PointerEvents;
// false with `error` saying why when the node cannot take the action (hidden,
// not interactable, nothing to act on).
bool Tap(Node& control, std::string& error);
bool Press(Node& control, std::string& error);
bool Release(Node& control, std::string& error);

}  // namespace sky
