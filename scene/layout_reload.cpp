/*
 * Reads the palette and the layout files again into throwaway node trees, then copies their looks
 * onto the running nodes, so the components and listeners wired at start stay in place.
 * LayoutFileWatch compares file times to tell when a reload is due; ReloadScreenLooks carries it
 * out and shows or hides the LayoutNotice banner with the result. Fresh and running nodes are
 * paired up first and copied last, so a failure on the way leaves the running nodes as they were.
 */
#include "scene/layout_reload.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/palette.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "scene/layout_notice.h"
#include "scene/screen_layout.h"

namespace sky {
namespace {

// The screens' layout files, all read under the canvas.
constexpr const char* kScreenFiles[] = {
    "main_menu.json",   "battle_hud.json",  "results.json", "loading.json",  "save_notice.json", "layout_notice.json",
    "leaderboard.json", "rate_prompt.json", "pilot.json",   "hangar.json",   "store.json",       "shop.json",
    "quests.json",      "maps.json",        "daily.json",   "settings.json", "ad.json",          "premium.json"};

// Works component by component and skips one that either node lacks. A label's text and a node's
// active flag are not copied, so what the game has set at run time survives the reload.
void CopyLook(const Node& from, Node& to) {
    if (const auto* rect = from.GetComponent<RectTransform>())
        if (auto* target = to.GetComponent<RectTransform>()) {
            target->anchorMin = rect->anchorMin;
            target->anchorMax = rect->anchorMax;
            target->pivot = rect->pivot;
            target->sizeDelta = rect->sizeDelta;
            target->SetAnchoredPosition(rect->AnchoredPosition());
        }
    if (const auto* image = from.GetComponent<Image>())
        if (auto* target = to.GetComponent<Image>()) {
            target->color = image->color;
            target->raycastTarget = image->raycastTarget;
            // An image whose layout names no picture keeps the running sprite, and with it the
            // type, border and fill settings that suit that sprite. Colour and raycastTarget are
            // copied either way.
            if (image->sprite) {
                target->sprite = image->sprite;
                target->type = image->type;
                target->border = image->border;
                target->preserveAspect = image->preserveAspect;
                target->fillMethod = image->fillMethod;
                target->fillOrigin = image->fillOrigin;
                target->fillClockwise = image->fillClockwise;
            }
        }
    if (const auto* label = from.GetComponent<Label>())
        if (auto* target = to.GetComponent<Label>()) {
            target->fontSize = label->fontSize;
            target->color = label->color;
            target->alignment = label->alignment;
            target->bestFit = label->bestFit;
            target->minFontSize = label->minFontSize;
        }
}

// Pairs every node of a freshly read subtree with the running node of its
// path; false naming the first one the running screen lacks.
bool Pair(const Node& fresh, Node& running, const std::string& file, const std::string& path,
          std::vector<std::pair<const Node*, Node*>>& pairs, std::string& error) {
    // The walk follows the fresh tree, so a running node that the file does not mention is never
    // paired and keeps its look.
    pairs.emplace_back(&fresh, &running);
    for (const auto& child : fresh.children()) {
        const std::string childPath = path + "/" + child->name;
        Node* target = running.Find(child->name);
        if (!target) {
            error = "Interface/" + file + ": " + childPath + ": not in the running screen; restart to add it";
            return false;
        }
        if (!Pair(*child, *target, file, childPath, pairs, error)) return false;
    }
    return true;
}

// All or nothing: the running nodes change only once every file has loaded.
bool Reload(Node* canvas, GameContent& content, std::string& error) {
    if (!canvas) {
        error = "no interface to reload";
        return false;
    }
    Palette palette;
    if (!palette.Load("Interface/palette.json", error)) return false;
    LayoutContext context = ScreenLayoutContext(content);
    // Layouts resolve their colours against the new palette while content still holds the old one.
    // The context keeps a pointer to this local, so it must not be used once the palette has been
    // moved away.
    context.palette = &palette;
    // Read off the scene, so nothing of the fresh nodes ever wakes.
    std::vector<std::unique_ptr<Node>> fresh;
    std::vector<std::pair<const Node*, Node*>> pairs;
    for (const char* file : kScreenFiles) {
        auto scratch = std::make_unique<Node>("Canvas");
        scratch->AddComponent<RectTransform>();
        LoadedLayout layout;
        if (!LoadLayout(std::string("Interface/") + file, *scratch, context, layout, error)) return false;
        for (const Node* root : layout.roots) {
            Node* running = canvas->Find(root->name);
            if (!running) {
                error = "Interface/" + std::string(file) + ": " + root->name +
                        ": not in the running screen; restart to add it";
                return false;
            }
            if (!Pair(*root, *running, file, root->name, pairs, error)) return false;
        }
        // The pairs hold raw pointers into this tree, so it has to live until the copy loop is
        // done. Moving the unique_ptr leaves the node at its address.
        fresh.push_back(std::move(scratch));
    }
    for (const auto& [from, to] : pairs) CopyLook(*from, *to);
    content.palette = std::move(palette);
    // The bars' fills follow their values again.
    std::vector<Slider*> sliders;
    canvas->GetComponentsInChildren<Slider>(sliders, true);
    for (Slider* slider : sliders) slider->UpdateVisuals();
    return true;
}

}  // namespace

// Without a canvas there is no banner to show, and the failure reaches the caller through `error`
// and the return value alone.
bool ReloadScreenLooks(World& world, GameContent& content, std::string& error) {
    Node* canvas = world.Root().Find("Canvas");
    const bool reloaded = Reload(canvas, content, error);
    if (auto* notice = canvas ? canvas->GetComponent<LayoutNotice>() : nullptr) {
        if (reloaded) notice->Hide();
        else notice->ShowFailure(error);
    }
    return reloaded;
}

// Starts from the present times, so the first Changed() reports only what differs since
// construction.
LayoutFileWatch::LayoutFileWatch() : seen(Times()) {}

std::vector<std::filesystem::file_time_type> LayoutFileWatch::Times() const {
    std::vector<std::filesystem::file_time_type> times;
    auto timeOf = [](const std::string& relative) {
        std::error_code ec;
        const auto path = Resources::Resolve(relative);
        const auto time = path ? std::filesystem::last_write_time(*path, ec) : std::filesystem::file_time_type::min();
        return ec ? std::filesystem::file_time_type::min() : time;  // gone or unreadable: a change when it returns
    };
    times.push_back(timeOf("Interface/palette.json"));
    for (const char* file : kScreenFiles) times.push_back(timeOf(std::string("Interface/") + file));
    return times;
}

// Any difference counts, an older time or a deleted file included. The new times are stored before
// the caller reloads, so a failed reload is not reported again until some file changes once more.
bool LayoutFileWatch::Changed() {
    auto now = Times();
    if (now == seen) return false;
    seen = std::move(now);
    return true;
}

}  // namespace sky
