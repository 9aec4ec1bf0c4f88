/*
 * Turns raw pointer, wheel, text and key input into calls on the widgets and handler interfaces of
 * a node tree. Input calls just append to a queue, and the frame's input step drains it in arrival
 * order, so handlers run at one known point of the frame. Pointer events are hit-tested against
 * the canvases, then drive a state kept per pointer id: what it hovers, what it pressed, and
 * whether a stick, slider, drag or scroll view has captured it. A down event sets up that state,
 * moves consult it, and an up event settles click and drop before clearing it. Text and keys skip
 * hit-testing and go to the focused text field, which the latest press chose. Nodes are held
 * through NodeRef and read again after callbacks, because a handler may destroy them.
 */
#include "platform/ui_input.h"

#include <algorithm>

#include "platform/touch_controls.h"
#include "platform/ui.h"

namespace sky {
namespace {

// Finds a component by the interface it implements, hence the dynamic_cast over the whole list.
// Disabled or inactive components are passed over, so a node whose sole handler is disabled counts
// as having none and the search can move on to its parent.
template <class Handler>
Handler* HandlerOn(const Node& node) {
    for (const auto& component : node.components()) {
        if (!component->IsActiveAndEnabled()) continue;
        if (auto* handler = dynamic_cast<Handler*>(component.get())) return handler;
    }
    return nullptr;
}

// The nearest node from `from` upwards with a handler of that kind.
template <class Handler>
Node* NearestWith(Node* from) {
    for (Node* n = from; n; n = n->parent())
        if (HandlerOn<Handler>(*n)) return n;
    return nullptr;
}

template <class Widget>
Widget* WidgetOn(const Node& node) {
    // GetComponent yields a single component, and if that one is disabled or inactive the result
    // is null; no second component of the type is tried.
    auto* widget = node.GetComponent<Widget>();
    return widget && widget->IsActiveAndEnabled() ? widget : nullptr;
}

template <class Widget>
Widget* NearestWidget(Node* from) {
    for (Node* n = from; n; n = n->parent())
        if (Widget* widget = WidgetOn<Widget>(*n)) return widget;
    return nullptr;
}

// Every handler of that kind on `node` receives the event.
template <class Handler, class Fn>
void Send(Node* node, Fn&& fn) {
    if (!node) return;
    // A handler may destroy this very node, which would leave the copied component pointers
    // dangling; the reference is tested before each one is touched.
    const NodeRef alive = node->Ref();
    // A handler may add or remove components; walk a copy of the list.
    std::vector<Component*> components;
    for (const auto& component : node->components()) components.push_back(component.get());
    for (Component* component : components) {
        if (!alive) return;
        // Tested at call time, so a component switched off by an earlier handler in the same round
        // no longer gets the event.
        if (!component->IsActiveAndEnabled()) continue;
        if (auto* handler = dynamic_cast<Handler*>(component)) fn(*handler);
    }
}

// Decides where the climb from the hit node stops in HandleDown. Interactability is not asked
// here: a Selectable that is enabled but not interactable still takes the press, and its parents
// do not receive it.
bool PressTarget(const Node& node) {
    return WidgetOn<Selectable>(node) || WidgetOn<PointerEvents>(node) || WidgetOn<TouchStick>(node) ||
           HandlerOn<IPointerDownHandler>(node) || HandlerOn<IPointerClickHandler>(node) ||
           HandlerOn<IPointerUpHandler>(node);
}

// Checks the node's own mask as well as those of its ancestors. A mask without a RectTransform
// clips nothing.
bool InsideMasks(const Node& node, glm::vec2 screenPx) {
    for (const Node* n = &node; n; n = n->parent()) {
        if (!n->GetComponent<RectMask>() || !n->GetComponent<RectMask>()->enabled()) continue;
        if (auto* rect = n->GetComponent<RectTransform>(); rect && !rect->Contains(screenPx)) return false;
    }
    return true;
}

// Gives the divisor that turns screen pixels into canvas units, from the nearest canvas at or
// above the node. A scale of zero or less becomes 1, which keeps the division in HandleMove
// defined.
float CanvasScaleAbove(const Node& node) {
    for (const Node* n = &node; n; n = n->parent())
        if (auto* canvas = n->GetComponent<Canvas>()) return canvas->Scale() > 0.0f ? canvas->Scale() : 1.0f;
    return 1.0f;
}

// Lists the node itself first and the root last; a null node gives an empty list. UpdateHover
// depends on this innermost-first order.
void Ancestors(Node* node, std::vector<Node*>& out) {
    out.clear();
    for (Node* n = node; n; n = n->parent()) out.push_back(n);
}

}  // namespace

EventSystem& EventSystem::Of(World& world) {
    EventSystem& system = world.Service<EventSystem>();
    // The owner is empty until the first call for a world, so the system is registered for the
    // input phase once, however often this is called.
    if (!system.owner) {
        system.owner = &world;
        world.AddSystem(FramePhase::Input, &system);
    }
    return system;
}

// ---------------------------------------------------------------- queueing

void EventSystem::PointerDown(int pointerId, glm::vec2 screenPx) {
    // The trailing EditKey is filler in events other than Key; Deliver reads it for Kind::Key
    // alone. The same goes for the empty steps and text.
    queue.push_back({Queued::Kind::Down, pointerId, screenPx, {}, {}, EditKey::Enter});
}
void EventSystem::PointerMove(int pointerId, glm::vec2 screenPx) {
    queue.push_back({Queued::Kind::Move, pointerId, screenPx, {}, {}, EditKey::Enter});
}
void EventSystem::PointerUp(int pointerId, glm::vec2 screenPx) {
    queue.push_back({Queued::Kind::Up, pointerId, screenPx, {}, {}, EditKey::Enter});
}
void EventSystem::Wheel(glm::vec2 screenPx, glm::vec2 steps) {
    queue.push_back({Queued::Kind::Wheel, kMouse, screenPx, steps, {}, EditKey::Enter});
}
void EventSystem::Text(std::string utf8) {
    queue.push_back({Queued::Kind::Text, kMouse, {}, {}, std::move(utf8), EditKey::Enter});
}
void EventSystem::Key(EditKey key) { queue.push_back({Queued::Kind::Key, kMouse, {}, {}, {}, key}); }
void EventSystem::CancelAll() { queue.push_back({Queued::Kind::CancelAll, kMouse, {}, {}, {}, EditKey::Enter}); }

void EventSystem::RunFrameStep(World&) { Deliver(); }

void EventSystem::Deliver() {
    // Swapping first means that input queued by a handler lands in the other list and waits for
    // the next delivery, rather than growing the list being walked.
    delivering.swap(queue);
    for (Queued& event : delivering) {
        switch (event.kind) {
            case Queued::Kind::Down: HandleDown(State(event.pointerId), event.position); break;
            case Queued::Kind::Move: HandleMove(State(event.pointerId), event.position); break;
            case Queued::Kind::Up: HandleUp(State(event.pointerId), event.position); break;
            case Queued::Kind::Wheel: HandleWheel(event.position, event.steps); break;
            case Queued::Kind::Text:
                // Focus is looked up when the event's turn comes, so a press earlier in the same
                // batch already decides which field gets the text.
                if (TextInput* input = Focused()) input->InsertText(event.text);
                break;
            case Queued::Kind::Key: HandleKey(event.key); break;
            case Queued::Kind::CancelAll:
                // A cancel runs the normal release for each pointer that is down, with two
                // differences: clicks are ruled out beforehand, and the flag makes HandleUp skip
                // drops and halt scrolling. Press and drag handlers therefore still get their
                // closing call.
                cancelling = true;
                for (auto& [id, state] : pointers) {
                    if (!state.down) continue;
                    state.data.eligibleForClick = false;
                    HandleUp(state, state.data.position);
                }
                cancelling = false;
                break;
        }
    }
    delivering.clear();
}

// Creates the entry on first sight of an id. Releasing does not remove it, so a finger that
// returns with the same id reuses its old state, which HandleDown resets.
EventSystem::PointerState& EventSystem::State(int pointerId) {
    for (auto& [id, state] : pointers)
        if (id == pointerId) return state;
    pointers.emplace_back(pointerId, PointerState{});
    pointers.back().second.data.pointerId = pointerId;
    return pointers.back().second;
}

const PointerEventData* EventSystem::Pointer(int pointerId) const {
    for (const auto& [id, state] : pointers)
        if (id == pointerId) return &state.data;
    return nullptr;
}

// The stored node is not enough: the field may have been destroyed or have lost focus on its own,
// and both cases yield null here.
TextInput* EventSystem::Focused() const {
    Node* node = focused.Get();
    if (!node) return nullptr;
    auto* input = node->GetComponent<TextInput>();
    return input && input->IsFocused() ? input : nullptr;
}

// ---------------------------------------------------------------- hit-testing

void EventSystem::RaycastCanvas(const Canvas& canvas, glm::vec2 screenPx, Node*& best) const {
    struct Walker {
        glm::vec2 point;
        Node*& best;
        // Walks parents before children and siblings in order, overwriting best at each hit, so
        // the last match wins. With overlapping siblings A then B, B is returned, and a hit child
        // beats its parent.
        void Walk(Node& node) {
            if (!node.activeSelf()) return;
            // A group that does not block raycasts removes its whole subtree from hit-testing, not
            // just its own node.
            if (!GroupsBlockRaycastsHere(node)) return;
            if (auto* graphic = node.GetComponent<Graphic>(); graphic && graphic->enabled() && graphic->raycastTarget) {
                auto* rect = node.GetComponent<RectTransform>();
                if (rect && rect->Contains(point) && InsideMasks(node, point)) best = &node;
            }
            // A mask that does not hold the point hides everything under it.
            if (auto* mask = node.GetComponent<RectMask>(); mask && mask->enabled())
                if (auto* rect = node.GetComponent<RectTransform>(); rect && !rect->Contains(point)) return;
            for (const auto& child : node.children()) Walk(*child);
        }
        static bool GroupsBlockRaycastsHere(const Node& node) {
            auto* group = node.GetComponent<CanvasGroup>();
            return !group || !group->enabled() || group->blocksRaycasts;
        }
    } walker{screenPx, best};
    walker.Walk(canvas.node());
}

Node* EventSystem::Raycast(glm::vec2 screenPx) const {
    if (!owner) return nullptr;
    std::vector<Canvas*> canvases;
    owner->Root().GetComponentsInChildren<Canvas>(canvases, /*includeInactive=*/false);
    // Only top-level canvases: a canvas inside another is part of its tree.
    canvases.erase(std::remove_if(canvases.begin(), canvases.end(),
                                  [](Canvas* c) {
                                      // Nested canvases are dropped because the walk from the
                                      // outer canvas already reaches them; keeping them would test
                                      // their nodes twice and let their own sorting order override
                                      // the tree order.
                                      for (Node* n = c->node().parent(); n; n = n->parent())
                                          if (n->GetComponent<Canvas>()) return true;
                                      return !c->IsActiveAndEnabled();
                                  }),
                   canvases.end());
    // Ascending order makes the highest sortingOrder the last to overwrite best. The stable sort
    // leaves ties in collection order: with orders 0, 5, 5 and a hit in each, the second 5 wins.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    Node* best = nullptr;
    for (Canvas* canvas : canvases) {
        Node* hit = nullptr;
        RaycastCanvas(*canvas, screenPx, hit);
        if (hit) best = hit;
    }
    return best;
}

// ---------------------------------------------------------------- delivery

void EventSystem::Fill(PointerState& state, glm::vec2 position, Node* hit) {
    // The delta must be taken before the position is overwritten. Press and drag are copied from
    // their references, so they turn null once the node is gone.
    state.data.delta = position - state.data.position;
    state.data.position = position;
    state.data.pointerCurrentRaycast = hit;
    state.data.pointerPress = state.press.Get();
    state.data.pointerDrag = state.drag.Get();
    state.data.used = false;
}

void EventSystem::UpdateHover(PointerState& state, Node* hit) {
    Node* before = state.hovered.Get();
    // Moving within the same node sends nothing, so enter and exit fire on changes only.
    if (before == hit) return;
    std::vector<Node*> oldChain;
    std::vector<Node*> newChain;
    Ancestors(before, oldChain);
    Ancestors(hit, newChain);
    auto inChain = [](const std::vector<Node*>& chain, Node* n) {
        return std::find(chain.begin(), chain.end(), n) != chain.end();
    };
    // Exits run from the inside out and stop at the first shared node, since everything above it
    // is shared too. Going from Root/List/A to Root/List/B, A exits and B enters, while List and
    // Root hear nothing.
    for (Node* n : oldChain) {
        if (inChain(newChain, n)) break;
        if (auto* selectable = WidgetOn<Selectable>(*n)) selectable->highlighted = false;
        Send<IPointerExitHandler>(n, [&](IPointerExitHandler& h) { h.OnPointerExit(state.data); });
    }
    state.hovered = hit ? hit->Ref() : NodeRef();
    // Enter from the outermost new node inwards, up to the shared ancestors.
    std::vector<Node*> entering;
    for (Node* n : newChain) {
        if (inChain(oldChain, n)) break;
        entering.push_back(n);
    }
    // The list was gathered innermost first, so it is walked backwards to let parents hear of the
    // entry before their children.
    for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
        if (auto* selectable = WidgetOn<Selectable>(**it)) selectable->highlighted = true;
        Send<IPointerEnterHandler>(*it, [&](IPointerEnterHandler& h) { h.OnPointerEnter(state.data); });
    }
}

void EventSystem::SetFocus(TextInput* input) {
    TextInput* current = Focused();
    if (current == input) return;
    // The old field is blurred before the new one is focused, so two fields never hold focus
    // through this path at once.
    if (current) current->Blur();
    focused = NodeRef();
    if (input) {
        input->Focus();
        // A field may refuse focus; the reference is kept only if it really took it.
        if (input->IsFocused()) focused = input->node().Ref();
    }
}

void EventSystem::HandleDown(PointerState& state, glm::vec2 position) {
    if (state.down) HandleUp(state, state.data.position);  // a lost release
    Node* hit = Raycast(position);
    // Setting the position first makes the delta computed by Fill zero, so a finger landing far
    // from its last position does not report a jump.
    state.data.position = position;
    Fill(state, position, hit);
    state.down = true;
    state.data.pressPosition = position;
    state.data.dragging = false;
    state.data.eligibleForClick = true;
    state.scrolling = false;
    state.drag = NodeRef();
    state.stick = NodeRef();
    state.slider = NodeRef();
    UpdateHover(state, hit);

    TextInput* input = NearestWidget<TextInput>(hit);
    // Runs on each press, also one that hits nothing: pressing outside an interactable text field
    // takes the focus away.
    SetFocus(input && input->IsInteractable() ? input : nullptr);

    Node* press = nullptr;
    for (Node* n = hit; n && !press; n = n->parent())
        if (PressTarget(*n)) press = n;
    state.press = press ? press->Ref() : NodeRef();
    state.data.pointerPress = press;
    if (!press) return;
    // The steps below call into widgets and user callbacks, any of which may destroy the pressed
    // node, so it is tested again before each further use of the raw pointer.
    const NodeRef alive = press->Ref();
    if (auto* selectable = WidgetOn<Selectable>(*press); selectable && selectable->IsInteractable())
        selectable->pressed = true;
    if (auto* slider = WidgetOn<Slider>(*press); slider && slider->IsInteractable()) {
        // Remembering the slider captures the pointer: later moves drive it even when the pointer
        // has left its rectangle.
        state.slider = press->Ref();
        slider->SetFromPointer(position);
    }
    if (!alive) return;
    if (auto* stick = WidgetOn<TouchStick>(*press)) {
        state.stick = press->Ref();
        stick->PointerDown(position);
    }
    if (!alive) return;
    if (auto* events = WidgetOn<PointerEvents>(*press)) events->onPointerDown.Invoke();
    if (!alive) return;
    Send<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(state.data); });
}

void EventSystem::HandleMove(PointerState& state, glm::vec2 position) {
    Node* hit = Raycast(position);
    Fill(state, position, hit);
    // The mouse hovers without a button; a finger only exists while down.
    if (state.down || state.data.pointerId == kMouse) UpdateHover(state, hit);
    if (!state.down) return;

    if (Node* stickNode = state.stick.Get())
        if (auto* stick = stickNode->GetComponent<TouchStick>()) stick->PointerDrag(position);
    if (Node* sliderNode = state.slider.Get())
        if (auto* slider = sliderNode->GetComponent<Slider>(); slider && slider->IsInteractable())
            slider->SetFromPointer(position);
    // A captured stick or slider rules out dragging, so a slider inside a scroll view moves
    // without scrolling the list.
    if (state.stick || state.slider) return;

    // Smaller movements still count as a press. The distance is measured from the press point, not
    // from the last move, so a slow drag adds up to the threshold as well.
    if (!state.data.dragging && glm::distance(position, state.data.pressPosition) >= dragThresholdPx) {
        // The drag goes to the nearest drag handler above the node pressed
        // (or hit at the press), else the nearest scroll view.
        Node* start = state.press.Get();
        if (!start) start = Raycast(state.data.pressPosition);
        // The whole chain is searched for a begin-drag handler first. An ancestor with one is
        // therefore chosen over a nearer node that has just IDragHandler.
        Node* dragNode = NearestWith<IBeginDragHandler>(start);
        if (!dragNode) dragNode = NearestWith<IDragHandler>(start);
        bool scroll = false;
        if (!dragNode) {
            if (ScrollView* view = NearestWidget<ScrollView>(start)) {
                dragNode = &view->node();
                scroll = true;
            }
        }
        if (dragNode) {
            state.data.dragging = true;
            state.scrolling = scroll;
            state.drag = dragNode->Ref();
            Node* press = state.press.Get();
            // A button inside a list is the usual case: once the finger passes the threshold, the
            // button is released and the list scrolls. When the pressed node is itself the one
            // dragged, it keeps its press and may still be clicked on release.
            if (press && press != dragNode) {
                // The press gives way to the drag: released without a click.
                state.data.eligibleForClick = false;
                if (auto* selectable = press->GetComponent<Selectable>()) selectable->pressed = false;
                if (auto* events = WidgetOn<PointerEvents>(*press)) events->onPointerUp.Invoke();
                Send<IPointerUpHandler>(state.press.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(state.data); });
                state.press = NodeRef();
            }
            // Press and drag have just changed, so the event data is filled again before the begin
            // handlers see it. That second fill leaves a delta of zero, which the next line
            // replaces.
            Fill(state, position, hit);
            // The first delta covers the way from the press point, so movement below the threshold
            // is not lost. Pressed at x 100, moved to 104 and then to 112 where the drag starts,
            // it is 12, not 8. The code below passes it on as the first drag in this same event.
            state.data.delta = position - state.data.pressPosition;
            if (scroll) {
                if (auto* view = dragNode->GetComponent<ScrollView>()) view->BeginDrag();
            } else {
                Send<IBeginDragHandler>(dragNode, [&](IBeginDragHandler& h) { h.OnBeginDrag(state.data); });
            }
        }
    }
    if (!state.data.dragging) return;
    Node* dragNode = state.drag.Get();
    if (!dragNode) return;
    if (state.scrolling) {
        if (auto* view = dragNode->GetComponent<ScrollView>())
            view->Drag(state.data.delta / CanvasScaleAbove(*dragNode));
    } else {
        Send<IDragHandler>(dragNode, [&](IDragHandler& h) { h.OnDrag(state.data); });
    }
}

void EventSystem::HandleUp(PointerState& state, glm::vec2 position) {
    if (!state.down) return;
    Node* hit = Raycast(position);
    Fill(state, position, hit);
    // Cleared before any handler runs, so the pointer already counts as released during the
    // callbacks.
    state.down = false;

    if (Node* stickNode = state.stick.Get())
        if (auto* stick = stickNode->GetComponent<TouchStick>()) stick->PointerUp();

    Node* press = state.press.Get();
    if (press) {
        if (auto* selectable = press->GetComponent<Selectable>()) selectable->pressed = false;
        if (auto* events = WidgetOn<PointerEvents>(*press)) events->onPointerUp.Invoke();
        // The press is read from its reference after each callback, since any of them may have
        // destroyed the node; the later steps then find null and do nothing.
        press = state.press.Get();
        Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(state.data); });
        press = state.press.Get();
        // The release may land on a descendant, such as a label on a button, and still count as
        // over the pressed node. Releasing elsewhere sends the up event but no click.
        const bool overPress = press && hit && (hit == press || hit->IsChildOf(press));
        if (press && state.data.eligibleForClick && overPress && !state.stick) {
            if (auto* button = WidgetOn<Button>(*press)) button->Click();
            press = state.press.Get();
            if (press)
                if (auto* toggle = WidgetOn<Toggle>(*press); toggle && toggle->IsInteractable()) toggle->Toggled();
            press = state.press.Get();
            Send<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(state.data); });
        }
    }
    if (state.data.dragging) {
        Node* dragNode = state.drag.Get();
        if (state.scrolling && dragNode) {
            // A list let go coasts; one whose pointer was taken away stops.
            if (auto* view = dragNode->GetComponent<ScrollView>()) {
                view->EndDrag();
                if (cancelling) view->StopMovement();
            }
        }
        if (!state.scrolling) {
            // The zone under the pointer takes the drop before the dragged
            // object hears that its drag ended.
            Node* zone = cancelling ? nullptr : NearestWith<IDropHandler>(Raycast(position));
            if (zone && dragNode) Send<IDropHandler>(zone, [&](IDropHandler& h) { h.OnDrop(state.data); });
            // The drop handler may have destroyed the dragged node; Send ignores the null that
            // results.
            dragNode = state.drag.Get();
            Send<IEndDragHandler>(dragNode, [&](IEndDragHandler& h) { h.OnEndDrag(state.data); });
        }
    }
    state.data.dragging = false;
    state.scrolling = false;
    // Cleared after the last handler, because the code above reads these references until then.
    state.press = NodeRef();
    state.drag = NodeRef();
    state.stick = NodeRef();
    state.slider = NodeRef();
    state.data.pointerPress = nullptr;
    state.data.pointerDrag = nullptr;
    // A finger that lifts leaves what it was over.
    if (state.data.pointerId != kMouse) UpdateHover(state, nullptr);
}

void EventSystem::HandleWheel(glm::vec2 position, glm::vec2 steps) {
    PointerState& mouse = State(kMouse);
    Node* hit = Raycast(position);
    Fill(mouse, position, hit);
    mouse.data.scrollDelta = steps;
    // A scroll handler anywhere up the chain takes the wheel entirely, even if a scroll view lies
    // nearer to the hit node.
    if (Node* handler = NearestWith<IScrollHandler>(hit)) {
        Send<IScrollHandler>(handler, [&](IScrollHandler& h) { h.OnScroll(mouse.data); });
        return;
    }
    if (ScrollView* view = NearestWidget<ScrollView>(hit)) {
        // Ends any coasting, so leftover movement does not mix with the wheel step.
        view->StopMovement();
        // Wheel up shows what is above (or, in a sideways list, to the left).
        if (view->vertical) view->ScrollBy(glm::vec2(0.0f, -steps.y * view->wheelUnits));
        else if (view->horizontal) view->ScrollBy(glm::vec2((steps.y + steps.x) * view->wheelUnits, 0.0f));
    }
}

void EventSystem::HandleKey(EditKey key) {
    TextInput* input = Focused();
    if (!input) return;
    switch (key) {
        case EditKey::Backspace: input->Backspace(); break;
        case EditKey::Delete: input->DeleteForward(); break;
        case EditKey::Left: input->MoveCaret(-1); break;
        case EditKey::Right: input->MoveCaret(1); break;
        case EditKey::Home: input->MoveCaretToStart(); break;
        case EditKey::End: input->MoveCaretToEnd(); break;
        // Both keys end editing through Submit, after which the focus reference is dropped and
        // further text and keys go nowhere until another field is focused.
        case EditKey::Enter:
        case EditKey::Escape:
            input->Submit();
            focused = NodeRef();
            break;
    }
}

}  // namespace sky
