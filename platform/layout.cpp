/*
 * Builds a tree of UI nodes from a JSON layout file and hangs it under a node of the scene, all or
 * nothing. LoadLayout checks and reads the file, ParseLayout parses it, and a LayoutReader walks
 * the nodes recursively, adding components through a table of widget kinds. Work that needs more
 * than the node at hand is queued: references between nodes are bound after the last node is read,
 * and positions, slider visuals and visibility follow in Attach. The first problem ends the
 * reading with a message that names the file and the field. Listeners keep an operation's name and
 * look it up when their event fires.
 */
#include "platform/layout.h"

#include <filesystem>
#include <memory>
#include <type_traits>

#include "platform/animation.h"
#include "platform/json_fields.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/palette.h"
#include "platform/picture.h"
#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "platform/ui_layout.h"
#include "platform/world.h"

namespace sky {
namespace {

// Bounds on what a file may ask for, so a broken or hostile file costs a
// clear message, not the stack or the memory.
constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;
// Counted over the whole file, not for each parent.
constexpr int kMaxNodes = 4096;
// The file's top nodes are level 1, so a chain of 32 nodes is read, while a "children" member on
// the 32nd fails even when its array is empty.
constexpr int kMaxDepth = 32;
// In bytes, so a name in a script that takes several bytes a letter is allowed fewer letters.
constexpr std::size_t kMaxNameLength = 128;
constexpr std::size_t kMaxListeners = 16;
// The operation's name is one of these words, which leaves 15 arguments; the value an event adds
// when it fires is not counted.
constexpr std::size_t kMaxListenerWords = 16;
constexpr std::size_t kMaxClips = 64;
constexpr float kMaxUnits = 100000.0f;  // positions, sizes, margins: canvas units
constexpr float kMaxFontSize = 1000.0f;

using Names = std::initializer_list<const char*>;

// Parses JSON refusing a key given twice in one object (the parser would keep
// the last silently: a node with two "image" members would lose one). Says
// where the second one is: the names of the nodes around it and the member.
bool ParseRefusingDuplicateKeys(std::string_view text, Json& root, std::string& where, std::string& duplicate) {
    // One entry for each object that has begun and not yet ended, the innermost last. Arrays get
    // no entry, so a node in a "children" array lies directly on top of its parent.
    struct Open {
        std::vector<std::string> keys;
        std::string name;   // the object's "name", once read
        std::string field;  // the member it is the value of
        bool nameNext = false;
    };
    std::vector<Open> open;
    std::string lastKey;
    // The parser calls this in the order of the text, which is what lets `open` mirror the nesting
    // at the moment a key turns up.
    Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                // `lastKey` is the member this object is the value of. For an object in an array
                // it is empty, because the start of the array and the end of the element before it
                // both clear it.
                open.push_back(Open{{}, {}, lastKey, false});
                lastKey.clear();
                break;
            case Json::parse_event_t::object_end:
                if (!open.empty()) open.pop_back();
                lastKey.clear();
                break;
            case Json::parse_event_t::array_start:
            case Json::parse_event_t::array_end: lastKey.clear(); break;
            case Json::parse_event_t::key: {
                if (open.empty() || !parsed.is_string()) break;
                Open& object = open.back();
                lastKey = parsed.get<std::string>();
                // Marks that the value coming next is the object's name; the value event below
                // picks it up and drops the mark.
                object.nameNext = lastKey == "name";
                // After the first duplicate only the nesting is followed further, so `duplicate`
                // and `where` keep describing that first one.
                if (!duplicate.empty()) break;
                for (const std::string& seen : object.keys)
                    if (seen == lastKey) {
                        duplicate = lastKey;
                        // Starts at 1 because entry 0 is the file's root object, which is no node.
                        // A second "color" in the image of node "ok" under "menu" gives
                        // "menu/ok.image": two names, then the member the innermost object belongs
                        // to. A node whose "name" comes later than the duplicate adds nothing,
                        // since its field is empty too.
                        for (std::size_t i = 1; i < open.size(); ++i) {
                            if (!open[i].name.empty()) where += (where.empty() ? "" : "/") + open[i].name;
                            else if (!open[i].field.empty()) where += (where.empty() ? "" : ".") + open[i].field;
                        }
                    }
                if (duplicate.empty()) object.keys.push_back(lastKey);
                break;
            }
            case Json::parse_event_t::value:
                if (!open.empty() && open.back().nameNext && parsed.is_string())
                    open.back().name = parsed.get<std::string>();
                if (!open.empty()) open.back().nameNext = false;
                break;
            default: break;
        }
        // True keeps the value in the result; the callback only watches and filters nothing out.
        return true;
    };
    // A repeated key is not a parse error, so true means only that the text is JSON; the caller
    // has to look at `duplicate` as well.
    root = Json::parse(text.begin(), text.end(), callback, false);
    return !root.is_discarded();
}

// One layout file being read: the checks, the nodes made so far and what is
// bound once the whole tree stands (node references, listeners).
class LayoutReader {
public:
    // Keeps references to `context` and `out`, so both must outlive the reader. Node count,
    // references and placements pile up over a reading, which makes a reader good for one file.
    LayoutReader(const std::string& file, const LayoutContext& context, LoadedLayout& out)
        : fields(file), context(context), out(out) {}

    // Does all that needs no scene and can fail; `made` receives the top nodes and through them
    // owns the tree. Attach may follow only when this returned true, as after a failure `made` can
    // hold half-read nodes.
    bool Read(const Json& root, std::vector<std::unique_ptr<Node>>& made);
    // Adds the nodes read under `parent` and places them there.
    void Attach(std::vector<std::unique_ptr<Node>>& made, Node& parent);
    const std::string& Error() const { return fields.error; }

private:
    // A node reference, bound once every node of the file exists.
    struct Reference {
        Node* holder;
        // Where in the file the reference stands, for messages; `path` is what it points to.
        std::string field;
        std::string path;
        std::function<bool(Node& target)> bind;  // false: the node is of the wrong kind
        // A bare pointer that must live as long as the reader: the callers pass literals, worded
        // to follow "is not" in the message, such as "a label".
        const char* wanted;
    };
    // Where a rectangle goes in its parent, applied once the nodes are in
    // the scene: an anchored position is measured in the parent's rectangle,
    // which a node being read has no size for yet.
    struct Placement {
        // Points into a node held by a unique_ptr. Handing that node to the scene moves the
        // pointer and not the node, so this stays good until Attach uses it.
        RectTransform* rect;
        bool stretch;
        glm::vec4 margins;  // left, bottom, right, top
        glm::vec2 position;
    };

    // `create` decides who owns a new node: the list of top nodes at the first level, the parent
    // node below it. Each call must return a node already in its place in the tree, since its
    // components and children are read next.
    bool ReadNodes(const Json& list, const std::string& listPath, const std::string& parentPath, int depth,
                   const std::function<Node&(const std::string&)>& create);
    bool ReadNode(const Json& json, const std::string& path, Node& node, int depth);
    // A widget kind: its member in a node and the reader that adds it.
    struct WidgetKind {
        const char* name;
        bool (LayoutReader::*read)(const Json& json, const std::string& path, Node& node);
    };
    static const WidgetKind kWidgetKinds[];
    bool ReadRect(const Json& json, const std::string& path, Node& node);
    bool ReadImage(const Json& json, const std::string& path, Node& node);
    bool ReadLabel(const Json& json, const std::string& path, Node& node);
    bool ReadSelectable(const Json& json, const std::string& path, Selectable& control);
    bool ReadButton(const Json& json, const std::string& path, Node& node);
    bool ReadToggle(const Json& json, const std::string& path, Node& node);
    bool ReadToggleGroup(const Json& json, const std::string& path, Node& node);
    bool ReadSlider(const Json& json, const std::string& path, Node& node);
    bool ReadTextInput(const Json& json, const std::string& path, Node& node);
    bool ReadScrollView(const Json& json, const std::string& path, Node& node);
    bool ReadCanvasGroup(const Json& json, const std::string& path, Node& node);
    bool ReadPointerEvents(const Json& json, const std::string& path, Node& node);
    bool ReadRectMask(const Json& json, const std::string& path, Node& node);
    bool ReadHorizontalLayout(const Json& json, const std::string& path, Node& node);
    bool ReadVerticalLayout(const Json& json, const std::string& path, Node& node);
    bool ReadLineLayout(const Json& json, const std::string& path, LineLayoutGroup& group);
    bool ReadGridLayout(const Json& json, const std::string& path, Node& node);
    bool ReadLayoutGroup(const Json& json, const std::string& path, LayoutGroup& group);
    bool ReadLayoutElement(const Json& json, const std::string& path, Node& node);
    bool ReadJoystick(const Json& json, const std::string& path, Node& node);
    bool ReadTouchpad(const Json& json, const std::string& path, Node& node);
    bool ReadAnimation(const Json& json, const std::string& path, Node& node);
    bool ReadCanvas(const Json& json, const std::string& path, Node& node);

    // Reads the listeners named by `name`: one text or a list of them.
    bool ReadListeners(const Json& object, const std::string& path, const char* name,
                       std::vector<LayoutListener>& listeners);
    // Runs each listener's operation when `event` fires, with its words
    // and, if set, `extra` of the event's arguments (a toggle's new value).
    template <class... Args>
    void Bind(Node& node, UiEvent<Args...>& event, const std::vector<LayoutListener>& listeners,
              std::type_identity_t<std::function<std::string(Args...)>> extra = nullptr);

    bool Object(const Json& json, const std::string& path, Names known);
    bool Color(const Json& object, const std::string& path, const char* name, glm::vec4& out);
    bool OptionalColor(const Json& object, const std::string& path, const char* name, glm::vec4& out);
    bool OptionalBool(const Json& object, const std::string& path, const char* name, bool& out);
    bool OptionalFloat(const Json& object, const std::string& path, const char* name, float& out, float low,
                       float high);
    bool OptionalInt(const Json& object, const std::string& path, const char* name, int& out, int low, int high);
    template <int N>
    bool OptionalVec(const Json& object, const std::string& path, const char* name, glm::vec<N, float>& out, float low,
                     float high) {
        return !Has(object, name) || fields.Vec<N>(object, path, name, out, low, high);
    }
    template <class E>
    bool OptionalEnum(const Json& object, const std::string& path, const char* name, E& out,
                      const std::vector<std::pair<const char*, E>>& names) {
        return !Has(object, name) || fields.Enum(object, path, name, out, names);
    }
    // A node reference: `bind` gets the node at the path once all exist.
    bool OptionalReference(const Json& object, const std::string& path, const char* name, Node& holder,
                           const char* wanted, std::function<bool(Node&)> bind);
    bool ResolveReferences(const std::vector<std::unique_ptr<Node>>& made);

    static bool Has(const Json& object, const char* name) { return object.find(name) != object.end(); }
    static std::string Member(const std::string& path, const char* name) { return JsonFields::Join(path, name); }

    JsonFields fields;
    const LayoutContext& context;
    LoadedLayout& out;
    std::vector<Reference> references;
    std::vector<Placement> placements;  // parents before their children
    std::vector<Slider*> sliders;
    int nodeCount = 0;
};

// Checks names, not values: a misspelt "colour" is reported as unknown instead of being ignored
// and leaving a default behind. An empty list of known names accepts only an empty object.
bool LayoutReader::Object(const Json& json, const std::string& path, Names known) {
    if (!json.is_object()) return fields.Fail(path, "expected an object");
    for (const auto& [key, value] : json.items()) {
        bool found = false;
        for (const char* name : known) found = found || key == name;
        if (!found) return fields.Fail(Member(path, key.c_str()), "unknown property");
    }
    return true;
}

bool LayoutReader::Color(const Json& object, const std::string& path, const char* name, glm::vec4& out) {
    // Stands in when the context brings no palette, so that the lookup below needs no null check.
    static const Palette kNoPalette;
    const Palette& palette = context.palette ? *context.palette : kNoPalette;
    std::string text;
    std::string what;
    if (!fields.String(object, path, name, text, false)) return false;
    // The palette gives its reason in `what`, and Fail puts the file and the field before it. Fail
    // returns false, so the expression is also the result.
    return palette.Color(text, out, what) || fields.Fail(Member(path, name), what);
}

// The Optional readers share one rule: an absent member is a success that leaves `out` as it was,
// which for a component's field is the component's own default. A member that is there must pass
// the full check.
bool LayoutReader::OptionalColor(const Json& object, const std::string& path, const char* name, glm::vec4& out) {
    return !Has(object, name) || Color(object, path, name, out);
}

bool LayoutReader::OptionalBool(const Json& object, const std::string& path, const char* name, bool& out) {
    return !Has(object, name) || fields.Bool(object, path, name, out);
}

bool LayoutReader::OptionalFloat(const Json& object, const std::string& path, const char* name, float& out, float low,
                                 float high) {
    return !Has(object, name) || fields.Float(object, path, name, out, low, high);
}

bool LayoutReader::OptionalInt(const Json& object, const std::string& path, const char* name, int& out, int low,
                               int high) {
    return !Has(object, name) || fields.Int(object, path, name, out, low, high);
}

bool LayoutReader::OptionalReference(const Json& object, const std::string& path, const char* name, Node& holder,
                                     const char* wanted, std::function<bool(Node&)> bind) {
    if (!Has(object, name)) return true;
    std::string target;
    if (!fields.String(object, path, name, target, false)) return false;
    // Only queued, because the target may stand later in the file. `bind` runs in
    // ResolveReferences, so code that reads a control must not count on the target being set when
    // this returns.
    references.push_back(Reference{&holder, Member(path, name), target, std::move(bind), wanted});
    return true;
}

// ---------------------------------------------------------------- nodes

// In the order their components are attached: the graphic before the
// controls that tint it, the controls before the sticks and players that act
// with them.
const LayoutReader::WidgetKind LayoutReader::kWidgetKinds[] = {
    {"canvas", &LayoutReader::ReadCanvas},
    {"canvasGroup", &LayoutReader::ReadCanvasGroup},
    {"rectMask", &LayoutReader::ReadRectMask},
    {"image", &LayoutReader::ReadImage},
    {"label", &LayoutReader::ReadLabel},
    {"layoutElement", &LayoutReader::ReadLayoutElement},
    {"horizontalLayout", &LayoutReader::ReadHorizontalLayout},
    {"verticalLayout", &LayoutReader::ReadVerticalLayout},
    {"gridLayout", &LayoutReader::ReadGridLayout},
    {"toggleGroup", &LayoutReader::ReadToggleGroup},
    {"button", &LayoutReader::ReadButton},
    {"toggle", &LayoutReader::ReadToggle},
    {"slider", &LayoutReader::ReadSlider},
    {"textInput", &LayoutReader::ReadTextInput},
    {"scrollView", &LayoutReader::ReadScrollView},
    {"pointerEvents", &LayoutReader::ReadPointerEvents},
    {"joystick", &LayoutReader::ReadJoystick},
    {"touchpad", &LayoutReader::ReadTouchpad},
    {"animation", &LayoutReader::ReadAnimation},
};

bool LayoutReader::Read(const Json& root, std::vector<std::unique_ptr<Node>>& made) {
    if (!Object(root, "", {"nodes"})) return false;
    const Json* nodes = nullptr;
    if (!fields.Array(root, "", "nodes", nodes)) return false;
    // The returned reference survives the growth of `made`: the vector moves its unique_ptrs,
    // while the nodes stay where they are.
    auto create = [&made](const std::string& name) -> Node& {
        made.push_back(std::make_unique<Node>(name));
        return *made.back();
    };
    // References are bound only after the whole tree was read, and not at all when reading failed.
    return ReadNodes(*nodes, "nodes", "", 1, create) && ResolveReferences(made);
}

bool LayoutReader::ReadNodes(const Json& list, const std::string& listPath, const std::string& parentPath, int depth,
                             const std::function<Node&(const std::string&)>& create) {
    // Checked before the list is touched. ReadNodes and ReadNode call each other, and this is what
    // bounds that recursion.
    if (depth > kMaxDepth) return fields.Fail(listPath, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& json = list[i];
        // Names the node by position until its name is known. The second child of "menu" is
        // "menu.children[1]" here and, once read, "menu/ok" in later messages.
        const std::string unnamed =
            (parentPath.empty() ? std::string("nodes") : parentPath + ".children") + "[" + std::to_string(i) + "]";
        if (!json.is_object()) return fields.Fail(unnamed, "expected a node (an object)");
        std::string name;
        if (!fields.String(json, unnamed, "name", name, false)) return false;
        // A slash and ".." have a meaning of their own in the paths of references, so a node with
        // such a name could not be reached by one.
        if (name.find('/') != std::string::npos || name == ".." || name.size() > kMaxNameLength)
            return fields.Fail(Member(unnamed, "name"), "a name has no \"/\", is not \"..\" and is at most " +
                                                            std::to_string(kMaxNameLength) + " bytes");
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        // Names unique among siblings are what makes a path lead to one node; ResolveReferences
        // and LoadedLayout::Find both search by name and rely on it.
        for (const std::string& sibling : names)
            if (sibling == name) return fields.Fail(path, "duplicate name: a sibling has it too");
        names.push_back(name);
        // Counted before the node is created, so the first one over the limit is never made.
        if (++nodeCount > kMaxNodes) return fields.Fail(path, "more than " + std::to_string(kMaxNodes) + " nodes");
        if (!ReadNode(json, path, create(name), depth)) return false;
    }
    return true;
}

bool LayoutReader::ReadNode(const Json& json, const std::string& path, Node& node, int depth) {
    // All keys are checked before a component is added. The four skipped here are no widget kinds:
    // ReadNodes has read the name, and the others are handled further down.
    for (const auto& [key, value] : json.items()) {
        if (key == "name" || key == "active" || key == "rect" || key == "children") continue;
        bool kind = false;
        for (const WidgetKind& k : kWidgetKinds) kind = kind || key == k.name;
        if (!kind) return fields.Fail(path, "unknown widget kind \"" + key + "\"");
    }
    // Counts presence, whatever the value: a node with "button": null and a slider is refused for
    // having two controls.
    auto count = [&](Names kinds) {
        int n = 0;
        for (const char* k : kinds) n += Has(json, k) ? 1 : 0;
        return n;
    };
    if (count({"image", "label"}) > 1) return fields.Fail(path, "a node has one graphic: an image or a label");
    if (count({"button", "toggle", "slider", "textInput"}) > 1)
        return fields.Fail(path, "a node has one control: a button, a toggle, a slider or a text input");
    if (count({"horizontalLayout", "verticalLayout", "gridLayout"}) > 1)
        return fields.Fail(path, "a node has one layout group");
    if (count({"joystick", "touchpad"}) > 1)
        return fields.Fail(path, "a node has one touch stick: a joystick or a touchpad");

    // A node without "rect" is read as if it had an empty one, so every node of a file gets a
    // RectTransform with the defaults of ReadRect.
    static const Json kNoRect = Json::object();
    bool active = true;
    if (!OptionalBool(json, path, "active", active)) return false;
    if (!ReadRect(Has(json, "rect") ? json["rect"] : kNoRect, Member(path, "rect"), node)) return false;

    // Goes through the table and not through the file's members, so components are added in the
    // table's order however the file lists them. The rectangle is there before any of them.
    for (const WidgetKind& kind : kWidgetKinds) {
        auto it = json.find(kind.name);
        if (it != json.end() && !(this->*kind.read)(*it, Member(path, kind.name), node)) return false;
    }
    // Read after the node's own rectangle was queued, which keeps `placements` in the order of
    // parents before children that Attach needs.
    if (auto children = json.find("children"); children != json.end()) {
        if (!children->is_array()) return fields.Fail(Member(path, "children"), "expected an array");
        auto create = [&node](const std::string& name) -> Node& { return node.CreateChild(name); };
        if (!ReadNodes(*children, Member(path, "children"), path, depth + 1, create)) return false;
    }
    // Only ever hides: a node that ReadImage has hidden for want of a picture stays hidden even
    // when the file says "active": true.
    if (!active) node.SetActive(false);
    return true;
}

bool LayoutReader::ReadRect(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"anchor", "anchorMin", "anchorMax", "pivot", "position", "size", "stretch"})) return false;
    auto& rect = node.AddComponent<RectTransform>();
    // "stretch" fills the parent less its margins and sets both anchors itself, so members that
    // would set them again are refused. The pivot may still be given.
    if (Has(json, "stretch")) {
        for (const char* other : {"anchor", "anchorMin", "anchorMax", "position", "size"})
            if (Has(json, other))
                return fields.Fail(Member(path, other), "\"stretch\" places the node: give one or the other");
        glm::vec4 margins(0.0f);
        if (!fields.Vec<4>(json, path, "stretch", margins, -kMaxUnits, kMaxUnits)) return false;
        if (!OptionalVec<2>(json, path, "pivot", rect.pivot, 0.0f, 1.0f)) return false;
        rect.anchorMin = glm::vec2(0.0f);
        rect.anchorMax = glm::vec2(1.0f);
        // Facing margins are added and negated: left 10, bottom 20, right 30 and top 40 give (-40,
        // -60). Attach passes the same margins to Stretch once the parent's rectangle exists.
        rect.sizeDelta = -glm::vec2(margins[0] + margins[2], margins[1] + margins[3]);
        placements.push_back(Placement{&rect, true, margins, glm::vec2(0.0f)});
        return true;
    }
    if (Has(json, "anchor") && (Has(json, "anchorMin") || Has(json, "anchorMax")))
        return fields.Fail(Member(path, "anchor"),
                           "one anchor point or an anchor box (\"anchorMin\", \"anchorMax\"), not both");
    glm::vec2 anchor(0.5f);
    if (!OptionalVec<2>(json, path, "anchor", anchor, 0.0f, 1.0f)) return false;
    // The point sets both corners first, so a corner the file leaves out stays at the centre, 0.5.
    // That makes "anchorMin": [0.6, 0] alone fail the check below, because anchorMax.x is still
    // 0.5.
    rect.anchorMin = rect.anchorMax = anchor;
    if (!OptionalVec<2>(json, path, "anchorMin", rect.anchorMin, 0.0f, 1.0f) ||
        !OptionalVec<2>(json, path, "anchorMax", rect.anchorMax, 0.0f, 1.0f))
        return false;
    if (rect.anchorMax.x < rect.anchorMin.x || rect.anchorMax.y < rect.anchorMin.y)
        return fields.Fail(Member(path, "anchorMax"), "must not be below or left of \"anchorMin\"");
    glm::vec2 position(0.0f);
    if (!OptionalVec<2>(json, path, "pivot", rect.pivot, 0.0f, 1.0f) ||
        !OptionalVec<2>(json, path, "size", rect.sizeDelta, -kMaxUnits, kMaxUnits) ||
        !OptionalVec<2>(json, path, "position", position, -kMaxUnits, kMaxUnits))
        return false;
    // The position is not applied here but queued, while anchors, pivot and size are already set
    // on the rectangle.
    placements.push_back(Placement{&rect, false, glm::vec4(0.0f), position});
    return true;
}

// ---------------------------------------------------------------- graphics

bool LayoutReader::ReadImage(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path,
                {"color", "picture", "picturePath", "colorWithoutPicture", "hideWithoutPicture", "type", "border",
                 "preserveAspect", "fill", "raycastTarget"}))
        return false;
    auto& image = node.AddComponent<Image>();
    if (Has(json, "picture") && Has(json, "picturePath"))
        return fields.Fail(Member(path, "picturePath"), "a picture by role or by path, not both");
    // The picture, if the context has one for it.
    std::optional<LayoutPicture> picture;
    // Whether the file asks for a picture, as opposed to whether one was found. A context that
    // cannot supply pictures leaves `picture` empty without an error, and only then do the
    // "WithoutPicture" members take effect. When the context can supply them, an unknown role or
    // path fails the file.
    bool asked = false;
    std::string name;
    if (Has(json, "picture")) {
        asked = true;
        if (!fields.String(json, path, "picture", name, false)) return false;
        if (context.pictureForRole) {
            picture = context.pictureForRole(name);
            if (!picture || !picture->picture)
                return fields.Fail(Member(path, "picture"), "no picture of the role \"" + name + "\"");
        }
    } else if (Has(json, "picturePath")) {
        asked = true;
        if (!fields.String(json, path, "picturePath", name, false)) return false;
        if (context.pictures) {
            std::string why;
            const Picture* loaded = context.pictures->Load(name, why);
            if (!loaded) return fields.Fail(Member(path, "picturePath"), "\"" + name + "\": " + why);
            // A picture loaded by path brings no border, so it is sliced by default only when the
            // file gives a "border".
            picture = LayoutPicture{loaded, glm::vec4(0.0f)};
        }
    }
    glm::vec4 color(1.0f);
    if (!OptionalColor(json, path, "color", color)) return false;
    // Starts as the main colour, so an image without "colorWithoutPicture" looks the same tint
    // with or without its picture.
    glm::vec4 plain = color;
    if (!OptionalColor(json, path, "colorWithoutPicture", plain)) return false;
    bool hide = false;
    if (!OptionalBool(json, path, "hideWithoutPicture", hide)) return false;
    // Without a picture asked for, these two could never matter, so they are reported as a
    // mistake.
    if ((Has(json, "colorWithoutPicture") || Has(json, "hideWithoutPicture")) && !asked)
        return fields.Fail(path, "\"colorWithoutPicture\" and \"hideWithoutPicture\" go with a picture");
    image.color = picture ? color : plain;
    if (picture) {
        image.sprite = picture->picture;
        image.border = picture->border;
    }
    // Read after the picture's own border was copied, so that the file's border replaces it.
    if (!OptionalVec<4>(json, path, "border", image.border, 0.0f, kMaxUnits)) return false;
    const bool sliced = image.border != glm::vec4(0.0f);
    // The default when the file gives no "type": a picture with any non-zero border is sliced,
    // anything else is simple. Without a picture a border alone does not lead to slicing.
    image.type = picture && sliced ? Image::Type::Sliced : Image::Type::Simple;
    if (!OptionalEnum<Image::Type>(
            json, path, "type", image.type,
            {{"simple", Image::Type::Simple}, {"sliced", Image::Type::Sliced}, {"filled", Image::Type::Filled}}))
        return false;
    // Keeps the aspect by default only for a picture that has no border and is not sliced. A
    // "filled" picture with a zero border keeps it; the same picture with a border of 8 does not.
    // The file's own "preserveAspect" overrides either.
    image.preserveAspect = picture && image.type != Image::Type::Sliced && !sliced;
    if (!OptionalBool(json, path, "preserveAspect", image.preserveAspect)) return false;
    if (Has(json, "fill")) {
        const std::string fill = Member(path, "fill");
        // Depends on `image.type` having been settled above, from the file or by default.
        if (image.type != Image::Type::Filled) return fields.Fail(fill, "goes with \"type\": \"filled\"");
        const Json& f = json["fill"];
        if (!Object(f, fill, {"method", "origin", "clockwise", "amount"})) return false;
        if (!OptionalEnum<Image::FillMethod>(f, fill, "method", image.fillMethod,
                                             {{"horizontal", Image::FillMethod::Horizontal},
                                              {"vertical", Image::FillMethod::Vertical},
                                              {"radial360", Image::FillMethod::Radial360}}))
            return false;
        // The range of "origin" depends on the method, which therefore has to be read first: 0 to
        // 3 for radial360, 0 or 1 for horizontal and vertical.
        const int lastOrigin = image.fillMethod == Image::FillMethod::Radial360 ? 3 : 1;
        if (!OptionalInt(f, fill, "origin", image.fillOrigin, 0, lastOrigin) ||
            !OptionalBool(f, fill, "clockwise", image.fillClockwise) ||
            !OptionalFloat(f, fill, "amount", image.fillAmount, 0.0f, 1.0f))
            return false;
    }
    if (!OptionalBool(json, path, "raycastTarget", image.raycastTarget)) return false;
    // Hides the whole node, children included, and not just the image.
    if (asked && !picture && hide) node.SetActive(false);
    return true;
}

bool LayoutReader::ReadLabel(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"text", "key", "fontSize", "color", "align", "bestFit", "minFontSize", "raycastTarget"}))
        return false;
    auto& label = node.AddComponent<Label>();
    // Set before the members are read: a label lets pointers through unless the file asks for
    // "raycastTarget".
    label.raycastTarget = false;
    std::string text;
    std::string key;
    if (!fields.OptionalString(json, path, "key", key) || !fields.OptionalString(json, path, "text", text))
        return false;
    // OptionalString lets an empty text pass. That is fine for "text", but an empty key names
    // nothing, so it is refused separately.
    if (Has(json, "key") && key.empty()) return fields.Fail(Member(path, "key"), "must not be empty");
    // The key itself is shown when no text is given, which keeps a label readable when the context
    // has no `localize`.
    label.SetText(Has(json, "text") ? text : key);
    if (!OptionalFloat(json, path, "fontSize", label.fontSize, 1.0f, kMaxFontSize) ||
        !OptionalColor(json, path, "color", label.color) ||
        !OptionalEnum<Label::Align>(
            json, path, "align", label.alignment,
            {{"left", Label::Align::Left}, {"center", Label::Align::Center}, {"right", Label::Align::Right}}) ||
        !OptionalBool(json, path, "bestFit", label.bestFit) ||
        !OptionalFloat(json, path, "minFontSize", label.minFontSize, 0.0f, kMaxFontSize) ||
        !OptionalBool(json, path, "raycastTarget", label.raycastTarget))
        return false;
    // Comes last, so that the function sees the label with its size, colour and alignment already
    // read.
    if (!key.empty() && context.localize) context.localize(label, key);
    return true;
}

// ---------------------------------------------------------------- controls

bool LayoutReader::ReadSelectable(const Json& json, const std::string& path, Selectable& control) {
    if (!OptionalBool(json, path, "interactable", control.interactable)) return false;
    if (Has(json, "colors")) {
        const std::string colors = Member(path, "colors");
        const Json& c = json["colors"];
        if (!Object(c, colors, {"normal", "highlighted", "pressed", "disabled"}) ||
            !OptionalColor(c, colors, "normal", control.colors.normal) ||
            !OptionalColor(c, colors, "highlighted", control.colors.highlighted) ||
            !OptionalColor(c, colors, "pressed", control.colors.pressed) ||
            !OptionalColor(c, colors, "disabled", control.colors.disabled))
            return false;
    }
    Selectable* self = &control;
    // A target that exists but carries no graphic makes the function return false, and the message
    // then says that the node "is not a graphic (an image or a label)". Without "target" nothing
    // is queued and the control keeps the graphic it had.
    return OptionalReference(json, path, "target", control.node(), "a graphic (an image or a label)",
                             [self](Node& target) {
                                 self->targetGraphic = target.GetComponent<Graphic>();
                                 return self->targetGraphic != nullptr;
                             });
}

bool LayoutReader::ReadButton(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"interactable", "colors", "target", "onClick"})) return false;
    auto& button = node.AddComponent<Button>();
    std::vector<LayoutListener> clicks;
    if (!ReadSelectable(json, path, button) || !ReadListeners(json, path, "onClick", clicks)) return false;
    // Bound only once the button's members have all been read, so a failure above leaves it
    // without listeners.
    Bind(node, button.onClick, clicks);
    return true;
}

bool LayoutReader::ReadToggle(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"interactable", "colors", "target", "isOn", "graphic", "group", "onValueChanged"}))
        return false;
    auto& toggle = node.AddComponent<Toggle>();
    bool on = false;
    std::vector<LayoutListener> changes;
    if (!ReadSelectable(json, path, toggle) || !OptionalBool(json, path, "isOn", on) ||
        !ReadListeners(json, path, "onValueChanged", changes))
        return false;
    // Done before the references are bound, because both functions below ask IsOn to bring the
    // graphic and the group in line with this state.
    toggle.SetIsOnWithoutNotify(on);
    Toggle* self = &toggle;
    if (!OptionalReference(json, path, "graphic", node, "a graphic (an image or a label)",
                           [self](Node& target) {
                               self->graphic = target.GetComponent<Graphic>();
                               // Brings the mark in line at once: the state was set while
                               // `graphic` was not yet known.
                               if (self->graphic) self->graphic->SetEnabled(self->IsOn());
                               return self->graphic != nullptr;
                           }) ||
        !OptionalReference(json, path, "group", node, "a toggle group", [self](Node& target) {
            auto* group = target.GetComponent<ToggleGroup>();
            if (!group) return false;
            // Toggles join in the order they stand in the file. Setting the state again afterwards
            // gives the group its say; by then the listeners are bound, hence the form without
            // notification.
            group->Register(*self);
            if (self->IsOn()) self->SetIsOnWithoutNotify(true);  // the last one on in the file stays on
            return true;
        }))
        return false;
    // The new state is appended after the words of the file: a listener "Menu.Show page" runs with
    // the arguments "page" and "true" when the toggle goes on.
    Bind(node, toggle.onValueChanged, changes, [](bool on) { return std::string(on ? "true" : "false"); });
    return true;
}

bool LayoutReader::ReadToggleGroup(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"allowSwitchOff"})) return false;
    return OptionalBool(json, path, "allowSwitchOff", node.AddComponent<ToggleGroup>().allowSwitchOff);
}

bool LayoutReader::ReadSlider(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path,
                {"interactable", "colors", "target", "min", "max", "value", "wholeNumbers", "direction", "fill",
                 "handle", "onValueChanged"}))
        return false;
    auto& slider = node.AddComponent<Slider>();
    constexpr float kLimit = 1e9f;
    float value = 0.0f;
    std::vector<LayoutListener> changes;
    if (!ReadSelectable(json, path, slider) || !OptionalFloat(json, path, "min", slider.minValue, -kLimit, kLimit) ||
        !OptionalFloat(json, path, "max", slider.maxValue, -kLimit, kLimit) ||
        !OptionalFloat(json, path, "value", value, -kLimit, kLimit) ||
        !OptionalBool(json, path, "wholeNumbers", slider.wholeNumbers) ||
        !OptionalEnum<Slider::Direction>(json, path, "direction", slider.direction,
                                         {{"leftToRight", Slider::Direction::LeftToRight},
                                          {"rightToLeft", Slider::Direction::RightToLeft},
                                          {"bottomToTop", Slider::Direction::BottomToTop},
                                          {"topToBottom", Slider::Direction::TopToBottom}}) ||
        !ReadListeners(json, path, "onValueChanged", changes))
        return false;
    // Compared after both were read. When the file gives only one of them, the other is the
    // component's default, so a lone "min" above that default maximum fails.
    if (slider.maxValue < slider.minValue) return fields.Fail(Member(path, "max"), "must not be below \"min\"");
    // Set after the range and "wholeNumbers" were read, so that the slider takes the value with
    // its final settings.
    slider.SetValueWithoutNotify(value);
    // Remembered because the fill and the handle are not bound yet and no rectangle is placed;
    // Attach draws the slider when both are done.
    sliders.push_back(&slider);
    Slider* self = &slider;
    // Looks for the rectangle that ReadRect gives to each node. The result goes straight into the
    // slider's field through the reference.
    auto rectOf = [](Node& target, RectTransform*& out) {
        out = target.GetComponent<RectTransform>();
        return out != nullptr;
    };
    if (!OptionalReference(json, path, "fill", node, "a node",
                           [self, rectOf](Node& t) { return rectOf(t, self->fillRect); }) ||
        !OptionalReference(json, path, "handle", node, "a node",
                           [self, rectOf](Node& t) { return rectOf(t, self->handleRect); }))
        return false;
    // The value goes out as short decimal text: 0.5 as "0.5" and 3 as "3". Trim works from six
    // decimals, so a change smaller than that is not seen by the operation.
    Bind(node, slider.onValueChanged, changes, [](float v) { return JsonFields::Trim(v); });
    return true;
}

bool LayoutReader::ReadTextInput(const Json& json, const std::string& path, Node& node) {
    if (!Object(
            json, path,
            {"interactable", "colors", "target", "text", "placeholder", "characterLimit", "contentType", "onEndEdit"}))
        return false;
    auto& input = node.AddComponent<TextInput>();
    std::vector<LayoutListener> ends;
    if (!ReadSelectable(json, path, input) ||
        !OptionalInt(json, path, "characterLimit", input.characterLimit, 0, 100000) ||
        !OptionalEnum<TextInput::ContentType>(json, path, "contentType", input.contentType,
                                              {{"standard", TextInput::ContentType::Standard},
                                               {"integerNumber", TextInput::ContentType::IntegerNumber},
                                               {"alphanumeric", TextInput::ContentType::Alphanumeric}}) ||
        !ReadListeners(json, path, "onEndEdit", ends))
        return false;
    TextInput* self = &input;
    // Assigns and tests in one step. A node without a label leaves the field null and fails the
    // file, so an input that loads with "text" given has its label.
    if (!OptionalReference(json, path, "text", node, "a label",
                           [self](Node& t) { return (self->textComponent = t.GetComponent<Label>()) != nullptr; }) ||
        !OptionalReference(json, path, "placeholder", node, "a label",
                           [self](Node& t) { return (self->placeholder = t.GetComponent<Label>()) != nullptr; }))
        return false;
    // The typed text is added as one argument, after the words were split, so spaces or quotes in
    // it do not break it up.
    Bind(node, input.onEndEdit, ends, [](const std::string& text) { return text; });
    return true;
}

bool LayoutReader::ReadScrollView(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path,
                {"content", "viewport", "horizontal", "vertical", "wheelUnits", "inertia", "decelerationRate"}))
        return false;
    auto& view = node.AddComponent<ScrollView>();
    ScrollView* self = &view;
    // The chain stops at the first member that fails. The two references at its end are only
    // queued here, and leaving them out of the file is no error.
    return OptionalBool(json, path, "horizontal", view.horizontal) &&
           OptionalBool(json, path, "vertical", view.vertical) &&
           OptionalFloat(json, path, "wheelUnits", view.wheelUnits, 0.0f, kMaxUnits) &&
           OptionalBool(json, path, "inertia", view.inertia) &&
           OptionalFloat(json, path, "decelerationRate", view.decelerationRate, 0.0f, 1.0f) &&
           OptionalReference(
               json, path, "content", node, "a node",
               [self](Node& t) { return (self->content = t.GetComponent<RectTransform>()) != nullptr; }) &&
           OptionalReference(json, path, "viewport", node, "a node",
                             [self](Node& t) { return (self->viewport = t.GetComponent<RectTransform>()) != nullptr; });
}

bool LayoutReader::ReadCanvasGroup(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"alpha", "blocksRaycasts", "interactable"})) return false;
    auto& group = node.AddComponent<CanvasGroup>();
    return OptionalFloat(json, path, "alpha", group.alpha, 0.0f, 1.0f) &&
           OptionalBool(json, path, "blocksRaycasts", group.blocksRaycasts) &&
           OptionalBool(json, path, "interactable", group.interactable);
}

bool LayoutReader::ReadPointerEvents(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"onPointerDown", "onPointerUp"})) return false;
    auto& events = node.AddComponent<PointerEvents>();
    std::vector<LayoutListener> downs;
    std::vector<LayoutListener> ups;
    if (!ReadListeners(json, path, "onPointerDown", downs) || !ReadListeners(json, path, "onPointerUp", ups))
        return false;
    // Both lists have been read in full by now, so either both events get their listeners or
    // neither does.
    Bind(node, events.onPointerDown, downs);
    Bind(node, events.onPointerUp, ups);
    return true;
}

// ---------------------------------------------------------------- layout groups

bool LayoutReader::ReadLayoutGroup(const Json& json, const std::string& path, LayoutGroup& group) {
    // Reads only what line and grid groups have in common. It does not refuse unknown members:
    // each caller does that first, as only the caller knows the full list for its kind.
    if (Has(json, "padding")) {
        const std::string padding = Member(path, "padding");
        const Json& p = json["padding"];
        if (!Object(p, padding, {"left", "right", "top", "bottom"}) ||
            !OptionalFloat(p, padding, "left", group.padding.left, -kMaxUnits, kMaxUnits) ||
            !OptionalFloat(p, padding, "right", group.padding.right, -kMaxUnits, kMaxUnits) ||
            !OptionalFloat(p, padding, "top", group.padding.top, -kMaxUnits, kMaxUnits) ||
            !OptionalFloat(p, padding, "bottom", group.padding.bottom, -kMaxUnits, kMaxUnits))
            return false;
    }
    return OptionalEnum<TextAnchor>(json, path, "childAlignment", group.childAlignment,
                                    {{"upperLeft", TextAnchor::UpperLeft},
                                     {"upperCenter", TextAnchor::UpperCenter},
                                     {"upperRight", TextAnchor::UpperRight},
                                     {"middleLeft", TextAnchor::MiddleLeft},
                                     {"middleCenter", TextAnchor::MiddleCenter},
                                     {"middleRight", TextAnchor::MiddleRight},
                                     {"lowerLeft", TextAnchor::LowerLeft},
                                     {"lowerCenter", TextAnchor::LowerCenter},
                                     {"lowerRight", TextAnchor::LowerRight}}) &&
           OptionalBool(json, path, "fitWidth", group.fitWidth) &&
           OptionalBool(json, path, "fitHeight", group.fitHeight);
}

bool LayoutReader::ReadRectMask(const Json& json, const std::string& path, Node& node) {
    // The mask has no settings, so "rectMask": {} is the one form accepted; its presence is what
    // matters.
    if (!Object(json, path, {})) return false;
    node.AddComponent<RectMask>();
    return true;
}

bool LayoutReader::ReadHorizontalLayout(const Json& json, const std::string& path, Node& node) {
    // The component is added before its members are checked. If they are wrong the node is dropped
    // together with the whole tree, so nothing needs undoing.
    return ReadLineLayout(json, path, node.AddComponent<HorizontalLayoutGroup>());
}

bool LayoutReader::ReadVerticalLayout(const Json& json, const std::string& path, Node& node) {
    return ReadLineLayout(json, path, node.AddComponent<VerticalLayoutGroup>());
}

// Works on the base class, so rows and columns take the same members. Object has to come first in
// the chain, to refuse a value that is no object before anything is looked up in it.
bool LayoutReader::ReadLineLayout(const Json& json, const std::string& path, LineLayoutGroup& group) {
    return Object(json, path,
                  {"padding", "childAlignment", "fitWidth", "fitHeight", "spacing", "controlChildSize",
                   "expandChildren"}) &&
           ReadLayoutGroup(json, path, group) &&
           OptionalFloat(json, path, "spacing", group.spacing, -kMaxUnits, kMaxUnits) &&
           OptionalBool(json, path, "controlChildSize", group.controlChildSize) &&
           OptionalBool(json, path, "expandChildren", group.expandChildren);
}

bool LayoutReader::ReadGridLayout(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"padding", "childAlignment", "fitWidth", "fitHeight", "cellSize", "spacing", "columns"}))
        return false;
    auto& grid = node.AddComponent<GridLayoutGroup>();
    // A cell may not be smaller than 0, but the spacing may be negative, which lets neighbouring
    // cells overlap.
    return ReadLayoutGroup(json, path, grid) &&
           OptionalVec<2>(json, path, "cellSize", grid.cellSize, 0.0f, kMaxUnits) &&
           OptionalVec<2>(json, path, "spacing", grid.spacing, -kMaxUnits, kMaxUnits) &&
           OptionalInt(json, path, "columns", grid.columns, 0, 1000);
}

bool LayoutReader::ReadLayoutElement(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path,
                {"minWidth", "minHeight", "preferredWidth", "preferredHeight", "flexibleWidth", "flexibleHeight",
                 "ignoreLayout"}))
        return false;
    auto& element = node.AddComponent<LayoutElement>();
    return OptionalFloat(json, path, "minWidth", element.minWidth, -1.0f, kMaxUnits) &&
           OptionalFloat(json, path, "minHeight", element.minHeight, -1.0f, kMaxUnits) &&
           OptionalFloat(json, path, "preferredWidth", element.preferredWidth, -1.0f, kMaxUnits) &&
           OptionalFloat(json, path, "preferredHeight", element.preferredHeight, -1.0f, kMaxUnits) &&
           OptionalFloat(json, path, "flexibleWidth", element.flexibleWidth, -1.0f, kMaxUnits) &&
           OptionalFloat(json, path, "flexibleHeight", element.flexibleHeight, -1.0f, kMaxUnits) &&
           OptionalBool(json, path, "ignoreLayout", element.ignoreLayout);
}

// ---------------------------------------------------------------- touch controls, players, canvases

bool LayoutReader::ReadJoystick(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"radius", "knob"})) return false;
    auto& stick = node.AddComponent<Joystick>();
    Joystick* self = &stick;
    // The stick takes the node itself, so any node that is found will do and only a path that
    // leads nowhere can fail.
    return OptionalFloat(json, path, "radius", stick.radius, 1.0f, kMaxUnits) &&
           OptionalReference(json, path, "knob", node, "a node", [self](Node& t) {
               self->knob = &t;
               return true;
           });
}

bool LayoutReader::ReadTouchpad(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"sensitivity"})) return false;
    return OptionalFloat(json, path, "sensitivity", node.AddComponent<Touchpad>().sensitivity, 0.0f, 100.0f);
}

bool LayoutReader::ReadAnimation(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"clips", "default", "playAutomatically"})) return false;
    auto& animation = node.AddComponent<Animation>();
    // Kept apart from `animation.clips`, which stays empty when the context has no animations, so
    // that "default" can be checked against the list either way.
    std::vector<std::string> names;
    if (Has(json, "clips")) {
        const Json* clips = nullptr;
        if (!fields.Array(json, path, "clips", clips)) return false;
        if (clips->size() > kMaxClips)
            return fields.Fail(Member(path, "clips"), "more than " + std::to_string(kMaxClips) + " clips");
        for (std::size_t i = 0; i < clips->size(); ++i) {
            // Gives messages such as "menu/ok.animation.clips[2]".
            const std::string where = path + "." + JsonFields::Element("clips", i);
            if (!(*clips)[i].is_string() || (*clips)[i].get<std::string>().empty())
                return fields.Fail(where, "expected a clip's name");
            names.push_back((*clips)[i].get<std::string>());
            // Without animations in the context the names are checked for their form only, and the
            // player gets no clips.
            if (!context.animations) continue;
            const AnimationClip* clip = context.animations->Find(names.back());
            if (!clip) return fields.Fail(where, "no animation clip \"" + names.back() + "\"");
            animation.clips.push_back(clip);
        }
    }
    std::string first;
    if (!fields.OptionalString(json, path, "default", first)) return false;
    // Tests for presence, not for content: an empty "default" is refused too, since no listed name
    // is empty.
    if (Has(json, "default")) {
        bool listed = false;
        for (const std::string& name : names) listed = listed || name == first;
        if (!listed) return fields.Fail(Member(path, "default"), "must be one of \"clips\"");
        // The loop above has already found this name once, as it is one of the listed clips.
        if (context.animations) animation.defaultClip = context.animations->Find(first);
    }
    return OptionalBool(json, path, "playAutomatically", animation.playAutomatically);
}

bool LayoutReader::ReadCanvas(const Json& json, const std::string& path, Node& node) {
    if (!Object(json, path, {"referenceResolution", "sortingOrder"})) return false;
    auto& canvas = node.AddComponent<Canvas>();
    return OptionalVec<2>(json, path, "referenceResolution", canvas.referenceResolution, 1.0f, kMaxUnits) &&
           OptionalInt(json, path, "sortingOrder", canvas.sortingOrder, -1000, 1000);
}

// ---------------------------------------------------------------- listeners

bool LayoutReader::ReadListeners(const Json& object, const std::string& path, const char* name,
                                 std::vector<LayoutListener>& listeners) {
    auto it = object.find(name);
    if (it == object.end()) return true;
    const std::string where = Member(path, name);
    // Brings the single text and the list into one form. The pointers refer into the JSON, which
    // is not changed while they are used. An empty list is accepted and gives no listeners.
    std::vector<const Json*> texts;
    if (it->is_array()) {
        if (it->size() > kMaxListeners)
            return fields.Fail(where, "more than " + std::to_string(kMaxListeners) + " listeners");
        for (const Json& element : *it) texts.push_back(&element);
    } else {
        texts.push_back(&*it);
    }
    const std::string expected = "expected an operation and its arguments (\"Menu.Show false\") or a list of them";
    for (const Json* text : texts) {
        if (!text->is_string()) return fields.Fail(where, expected);
        std::vector<std::string> words;
        // "Menu.Show false" gives the words "Menu.Show" and "false": the first is the operation,
        // the rest are its arguments.
        if (!SplitOperationWords(text->get<std::string>(), words)) return fields.Fail(where, "a quote is not closed");
        if (words.empty()) return fields.Fail(where, expected);
        if (words.size() > kMaxListenerWords) return fields.Fail(where, "too many arguments");
        const std::string& operation = words.front();
        // Needs a dot that is neither first nor last: "Menu.Show" passes, while "Menu", ".Show"
        // and "Menu." do not. An empty word already fails at `find`, before `front` and `back` are
        // called on it.
        bool named = operation.find('.') != std::string::npos && operation.front() != '.' && operation.back() != '.';
        // Compared with plain ASCII ranges, so the outcome does not depend on the locale.
        for (char c : operation)
            named = named && (c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                              (c >= 'A' && c <= 'Z'));
        if (!named) return fields.Fail(where, "\"" + operation + "\" is not an operation's name (Component.Operation)");
        LayoutListener listener;
        listener.where = where;
        listener.operation = operation;
        listener.arguments.assign(words.begin() + 1, words.end());
        // Two copies with two uses: the caller binds this one to its event, and the one in `out`
        // lets CheckOperations go through all the operations a file names.
        listeners.push_back(listener);
        out.listeners.push_back(std::move(listener));
    }
    return true;
}

// type_identity_t keeps `extra` out of template deduction. Args then come from the event alone,
// and callers can pass a plain lambda or leave it out.
template <class... Args>
void LayoutReader::Bind(Node& node, UiEvent<Args...>& event, const std::vector<LayoutListener>& listeners,
                        std::type_identity_t<std::function<std::string(Args...)>> extra) {
    // Copied, because the listeners capture it and run long after the reader and its `fields` are
    // gone.
    const std::string file = fields.file;
    for (const LayoutListener& listener : listeners) {
        // The node owns the control that owns the listener: the pointer
        // lives as long as the listener can run. The operation is looked up
        // when it runs, so it may be exposed after the layout is loaded.
        event.AddListener([&node, listener, extra, file](Args... args) {
            // Asked for when the event fires, since at binding time the node is not in the scene
            // yet. A node without a world falls back to the current operations, and with neither
            // the event does nothing.
            World* world = node.world();
            OperationRegistry* registry = world ? &world->operations() : CurrentOperations();
            if (!registry) return;
            // A fresh copy for each run: appending the event's value to the listener's own list
            // would make it grow with every event.
            std::vector<std::string> arguments = listener.arguments;
            if (extra) arguments.push_back(extra(args...));
            Json result;
            std::string error;
            // Nobody waits for the outcome of an event, so the result is dropped and an error goes
            // to the log with the file and the field of the listener.
            if (!registry->Call(listener.operation, arguments, result, error))
                Debug::Diagnostic(LogLevel::Error, file + ": " + listener.where + ": " + error);
        });
    }
}

// ---------------------------------------------------------------- placing

void LayoutReader::Attach(std::vector<std::unique_ptr<Node>>& made, Node& parent) {
    // Added hidden, so that nothing wakes before the rectangles are placed;
    // shown after, as the file says.
    std::vector<bool> active;
    for (auto& node : made) {
        // Entry i belongs to out.roots[i]. That holds because `out` starts with no roots and this
        // loop adds to both lists in step.
        active.push_back(node->activeSelf());
        node->SetActive(false);
        out.roots.push_back(&parent.AddChild(std::move(node)));
    }
    // In the order of reading, so a parent's rectangle is settled before the position of a child
    // is measured in it.
    for (const Placement& p : placements) {
        if (p.stretch) p.rect->Stretch(p.margins[0], p.margins[1], p.margins[2], p.margins[3]);
        else p.rect->SetAnchoredPosition(p.position);
    }
    // Has to follow the placements, and needs the references that were bound in ResolveReferences.
    for (Slider* slider : sliders) slider->UpdateVisuals();  // the fill and the handle at the value
    // Only top nodes were hidden above, so only they are shown again; nodes below them kept the
    // state they got when read.
    for (std::size_t i = 0; i < out.roots.size(); ++i)
        if (active[i]) out.roots[i]->SetActive(true);
}

// ---------------------------------------------------------------- references

bool LayoutReader::ResolveReferences(const std::vector<std::unique_ptr<Node>>& made) {
    // From "menu/ok" the path "../title" goes up to "menu" and down to its child "title". From the
    // top node "menu" the path "../hud" reaches the level of the file and finds "hud" in `made`.
    // This has to run before Attach: a top node has no parent until then, which is how the walk
    // knows the file's edge.
    for (const Reference& reference : references) {
        // Walks from the holder: ".." goes up, a name down. Above a top node
        // lie the file's top nodes, and nothing above them.
        const Node* at = reference.holder;
        bool top = false;  // at the level of the file's top nodes
        std::string_view rest = reference.path;
        bool found = true;
        while (found && !rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            // Empty parts and "." stay in place, so "a//b" is the same as "a/b", and "." alone is
            // the holder itself.
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                // Already above the file's top nodes: one more ".." would leave the file.
                if (top) {
                    found = false;
                } else if (at->parent()) {
                    at = at->parent();
                } else {
                    top = true;
                }
                continue;
            }
            // The loops go on after a match; sibling names are unique, so there is no second one
            // to replace it.
            const Node* next = nullptr;
            if (top) {
                for (const auto& node : made)
                    if (node->name == part) next = node.get();
            } else {
                for (const auto& child : at->children())
                    if (child->name == part) next = child.get();
            }
            found = next != nullptr;
            at = next;
            top = false;
        }
        // `top` still set means that the path ended above the top nodes, as ".." from one of them
        // does, where there is no node to bind.
        if (!found || top) return fields.Fail(reference.field, "no node \"" + reference.path + "\" from here");
        // Only the pointer used for the walk is const. The nodes are owned by `made` and may be
        // changed by the function that binds them.
        if (!reference.bind(*const_cast<Node*>(at)))
            return fields.Fail(reference.field, "\"" + reference.path + "\" is not " + reference.wanted);
    }
    return true;
}

}  // namespace

// The first name picks a top node, and the rest is left to that node: "menu/ok" asks "menu" to
// find "ok". The roots are plain pointers to nodes the scene owns, so this may be called only
// while those nodes live.
Node* LoadedLayout::Find(std::string_view path) const {
    const std::size_t slash = path.find('/');
    const std::string_view top = path.substr(0, slash);
    for (Node* root : roots)
        if (root->name == top) return slash == std::string_view::npos ? root : root->Find(path.substr(slash + 1));
    return nullptr;
}

// Writes `error` only when the node is missing, so callers go by the returned pointer; a text left
// from an earlier call is not cleared.
Node* LoadedLayout::Require(std::string_view path, std::string& error) const {
    Node* node = Find(path);
    if (!node) error = file + ": " + std::string(path) + ": missing, and the code needs it";
    return node;
}

// Stops at the first listener whose operation is not registered. Loading does not call it, so it
// can wait until the code has registered its operations; before that it would report ones that are
// still to come.
bool LoadedLayout::CheckOperations(const OperationRegistry& operations, std::string& error) const {
    for (const LayoutListener& listener : listeners)
        if (!operations.Has(listener.operation)) {
            error = file + ": " + listener.where + ": no operation " + listener.operation;
            return false;
        }
    return true;
}

// On failure `out` and `parent` are left as they were and `error` says why. All that can fail
// happens on nodes outside the scene, before Attach.
bool ParseLayout(std::string_view text, const std::string& file, Node& parent, const LayoutContext& context,
                 LoadedLayout& out, std::string& error) {
    LoadedLayout loaded;
    loaded.file = file;
    JsonFields fields(file);
    Json root;
    std::string where;
    std::string duplicate;
    if (!ParseRefusingDuplicateKeys(text, root, where, duplicate)) {
        fields.Fail("", "not valid JSON");
    } else if (!duplicate.empty()) {
        // Gives, for instance, "menu.json: menu/ok: "image" is given twice".
        fields.Fail(where, "\"" + duplicate + "\" is given twice");
    }
    if (!fields.error.empty()) {
        error = fields.error;
        return false;
    }
    // Owns the nodes until Attach gives them to the parent, while the reader holds plain pointers
    // into them. Leaving early therefore frees the whole tree.
    std::vector<std::unique_ptr<Node>> made;
    LayoutReader reader(file, context, loaded);
    if (!reader.Read(root, made)) {
        error = reader.Error();
        return false;  // the nodes made so far go with `made`, never having been in the scene
    }
    reader.Attach(made, parent);
    // Moved out only now, complete with its roots and listeners. The bound listeners hold copies
    // of what they need and do not refer to `loaded`.
    out = std::move(loaded);
    return true;
}

// `relativePath` serves both to find the file and as its name in messages, so errors show the path
// the caller gave and not where it was resolved to.
bool LoadLayout(const std::string& relativePath, Node& parent, const LayoutContext& context, LoadedLayout& out,
                std::string& error) {
    JsonFields fields(relativePath);
    const auto path = Resources::Resolve(relativePath);
    // Selects the filesystem overloads that report through a code and do not throw.
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        fields.Fail("", "file is missing");
    } else if (std::filesystem::file_size(*path, ec) > kMaxFileBytes) {
        // Decided from the size on disk, before the text is read into memory. A file of exactly
        // 1024 KiB still passes.
        fields.Fail("", "larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB");
    } else if (auto text = ReadWholeFile(*path)) {
        // ParseLayout sets `error` itself, so this branch returns directly and skips the copy from
        // the local `fields` below.
        return ParseLayout(*text, relativePath, parent, context, out, error);
    } else {
        fields.Fail("", "cannot be read");
    }
    error = fields.error;
    return false;
}

}  // namespace sky
