// Pointer, wheel, text and key input for the interface: hit-testing, the
// widgets' own reactions, and pointer and drag-and-drop events for
// components that handle them.
//
// Provides:
//   PointerEventData: one pointer's state as handlers see it.
//   Handler interfaces (IPointerDownHandler, ... IDropHandler): a component
//     that also derives from one receives that event when it happens on its
//     node or on a node under it (the nearest node with a handler of that
//     kind takes it, as with the widgets).
//   EventSystem: the world's router. The desktop layer (and the script
//     driver's `drag`) queue raw input at any time; the queue is delivered
//     at the frame's input step, so input is part of the frame like
//     everything else and a run with the same inputs is the same run.
//
// Hit-testing: the topmost Graphic with raycastTarget on, on an active node
// under a screen Canvas, whose rectangle holds the point, inside every
// RectMask above it and not under a CanvasGroup that lets hits through.
// Canvases with a higher sortingOrder are on top; within a canvas, later in
// the tree is on top. World-space widgets take no pointer hits.
//
// What the widgets do (the nearest one above the hit node):
//   press: Selectable pressed; PointerEvents onPointerDown; a TouchStick
//     follows the pointer; a Slider jumps to it; a TextInput takes focus
//     (a press anywhere else ends editing).
//   move: hover highlight (enter/exit); a held TouchStick or Slider follows;
//     past dragThresholdPx a drag begins: on the nearest IBeginDragHandler /
//     IDragHandler, else the nearest ScrollView, which then scrolls.
//   release: Selectable released; PointerEvents onPointerUp; a TouchStick
//     lets go; after a drag, IDropHandler under the pointer first, then the
//     dragged object's IEndDragHandler (a dragged ScrollView coasts on);
//     without a drag, a click (Button,
//     Toggle, IPointerClickHandler) when released over the pressed control.
//   wheel: IScrollHandler, else the nearest ScrollView.
//   text and editing keys: the focused TextInput.
// Several pointers (fingers) are tracked independently by id.
//
// Units: screen pixels, origin bottom left (the frame widgets live in).
// Threading: queueing and delivery on the main loop.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/world.h"

namespace sky {

class Canvas;
class Graphic;
class TextInput;

struct PointerEventData {
    int pointerId = 0;
    glm::vec2 position{0.0f};               // now
    glm::vec2 delta{0.0f};                  // since the last event of this pointer
    glm::vec2 pressPosition{0.0f};          // where the press began
    glm::vec2 scrollDelta{0.0f};            // wheel steps (y up)
    Node* pointerCurrentRaycast = nullptr;  // the node hit now
    Node* pointerPress = nullptr;           // the node that took the press
    Node* pointerDrag = nullptr;            // the node being dragged
    bool dragging = false;
    bool eligibleForClick = false;
    bool used = false;  // a handler may mark the event handled
};

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& event) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& event) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& event) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& event) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& event) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& event) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& event) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& event) = 0;
};
class IDropHandler {
public:
    virtual ~IDropHandler() = default;
    virtual void OnDrop(PointerEventData& event) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& event) = 0;
};

// Keys a focused text field understands.
enum class EditKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape };

class EventSystem : public FrameSystem {
public:
    static constexpr int kMouse = 0;  // the mouse's pointer id; fingers use others

    float dragThresholdPx = 10.0f;

    // The event system of `world`, joined to its input step on first use.
    static EventSystem& Of(World& world);

    // Raw input, queued for the next input step.
    void PointerDown(int pointerId, glm::vec2 screenPx);
    void PointerMove(int pointerId, glm::vec2 screenPx);
    void PointerUp(int pointerId, glm::vec2 screenPx);
    void Wheel(glm::vec2 screenPx, glm::vec2 steps);
    void Text(std::string utf8);
    void Key(EditKey key);
    // Releases every pointer where it is (focus lost mid-drag): nothing
    // stays held.
    void CancelAll();

    // Delivers what is queued now (normally the frame's input step does).
    void Deliver();
    void RunFrameStep(World& world) override;

    // The topmost node hit at `screenPx`, or null.
    Node* Raycast(glm::vec2 screenPx) const;
    bool IsPointerOverUi(glm::vec2 screenPx) const { return Raycast(screenPx) != nullptr; }
    // The text field being edited, or null.
    TextInput* Focused() const;
    // A pointer's state (null when it is not down or known).
    const PointerEventData* Pointer(int pointerId) const;

private:
    struct Queued {
        enum class Kind { Down, Move, Up, Wheel, Text, Key, CancelAll } kind;
        int pointerId = 0;
        glm::vec2 position{0.0f};
        glm::vec2 steps{0.0f};
        std::string text;
        EditKey key = EditKey::Enter;
    };
    struct PointerState {
        PointerEventData data;
        bool down = false;
        NodeRef hovered;
        NodeRef press;
        NodeRef drag;
        NodeRef stick;           // a TouchStick that follows this pointer
        NodeRef slider;          // a Slider that follows this pointer
        bool scrolling = false;  // the drag scrolls a ScrollView
    };

    PointerState& State(int pointerId);
    void HandleDown(PointerState& state, glm::vec2 position);
    void HandleMove(PointerState& state, glm::vec2 position);
    void HandleUp(PointerState& state, glm::vec2 position);
    void HandleWheel(glm::vec2 position, glm::vec2 steps);
    void HandleKey(EditKey key);
    void UpdateHover(PointerState& state, Node* hit);
    void SetFocus(TextInput* input);
    void Fill(PointerState& state, glm::vec2 position, Node* hit);
    void RaycastCanvas(const Canvas& canvas, glm::vec2 screenPx, Node*& best) const;

    World* owner = nullptr;
    std::vector<Queued> queue;
    std::vector<Queued> delivering;
    std::vector<std::pair<int, PointerState>> pointers;
    NodeRef focused;
    bool cancelling = false;  // releases of CancelAll: no click, no drop
};

}  // namespace sky
