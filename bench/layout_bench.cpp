// The layout loader's cost on a layout the size of the main menu (45 nodes:
// the pilot, the balances, nine captioned buttons with their icons, badges
// and dots, the leaderboard toggle): from its text, and from its file, each
// time into a fresh parent. The goal for every screen is under 2 ms, about
// an eighth of a frame at 60 frames per second, added to the start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/game_session.h"
#include "bench/quiet_main.h"
#include "platform/layout.h"
#include "platform/palette.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace {

// Times how long the layout loader takes to build the main menu's node tree, once from text in
// memory and once from a file on disk. Both benchmarks run the same loop, LoadEachTime, and differ
// in the load call they hand it; a Setting carries the palette, the pictures and the callbacks the
// loader gets as its context. The resource root is global state, set by the Setting and again by
// the file benchmark, so the Setting has to be built before the root moves to the temporary
// folder. The budget below turns the time per load into a share of a frame.
constexpr double kFrameBudgetSec = 1.0 / 60.0;

// The main menu as the scene builder places it today, as a layout file.
constexpr const char* kMainMenu = R"({
  "nodes": [
    {"name": "mainMenu", "active": false, "rect": {"stretch": [0, 0, 0, 0]}, "children": [
      {"name": "playerBtn", "rect": {"anchor": [0, 1], "position": [120, -120], "size": [180, 180]},
       "image": {"picture": "button", "color": "secondary"}, "button": {}, "children": [
        {"name": "btnPlayerImg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-12, -12]}, "image": {}},
        {"name": "myAvatarLevelIcon", "rect": {"anchor": [1, 0], "position": [-20, 20], "size": [72, 72]}, "image": {}},
        {"name": "playerDot", "active": false, "rect": {"anchor": [1, 1], "position": [-10, -10], "size": [32, 32]},
         "image": {"color": "dot"}}]},
      {"name": "moneyPanel", "rect": {"anchor": [1, 1], "position": [-470, -70], "size": [300, 84]},
       "image": {"picture": "panel", "color": "#FFFFFFEB", "colorWithoutPicture": "panel"}, "children": [
        {"name": "moneyIcon", "rect": {"anchor": [0, 0.5], "position": [42, 0], "size": [60, 60]},
         "image": {"picture": "money", "colorWithoutPicture": "money", "raycastTarget": false}},
        {"name": "moneyTmp", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [36, 0], "size": [-90, 0]},
         "label": {"text": "0", "fontSize": 46}}]},
      {"name": "goldPanel", "rect": {"anchor": [1, 1], "position": [-160, -70], "size": [280, 84]},
       "image": {"picture": "panel", "color": "#FFFFFFEB", "colorWithoutPicture": "panel"}, "children": [
        {"name": "goldIcon", "rect": {"anchor": [0, 0.5], "position": [42, 0], "size": [60, 60]},
         "image": {"picture": "gold", "colorWithoutPicture": "gold", "raycastTarget": false}},
        {"name": "goldTmp", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [36, 0], "size": [-90, 0]},
         "label": {"text": "0", "fontSize": 46}}]},
      {"name": "aeroplaneBtn", "rect": {"anchor": [0, 0.5], "position": [190, 190], "size": [280, 110]},
       "image": {"picture": "button", "color": "secondary"}, "button": {}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [55, 2], "size": [68.2, 68.2]},
         "image": {"picture": "hangar", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [34.1, 0], "size": [-84.2, -8]},
         "label": {"key": "menu_hangar", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}},
        {"name": "aeroplaneDot", "active": false, "rect": {"anchor": [1, 1], "position": [-10, -10], "size": [32, 32]},
         "image": {"color": "dot"}}]},
      {"name": "shopBtn", "rect": {"anchor": [0, 0.5], "position": [190, 50], "size": [280, 110]},
       "image": {"picture": "button", "color": "secondary"}, "button": {}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [55, 2], "size": [68.2, 68.2]},
         "image": {"picture": "shop", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [34.1, 0], "size": [-84.2, -8]},
         "label": {"key": "menu_shop", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}}]},
      {"name": "warehouseBtn", "rect": {"anchor": [0, 0.5], "position": [190, -90], "size": [280, 110]},
       "image": {"picture": "button", "color": "secondary"}, "button": {}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [55, 2], "size": [68.2, 68.2]},
         "image": {"picture": "boxes", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [34.1, 0], "size": [-84.2, -8]},
         "label": {"key": "menu_boxes", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}},
        {"name": "warehouseDot", "active": false, "rect": {"anchor": [1, 1], "position": [-10, -10], "size": [32, 32]},
         "image": {"color": "dot"}}]},
      {"name": "questBtn", "rect": {"anchor": [0, 0.5], "position": [190, -230], "size": [280, 110]},
       "image": {"picture": "button", "color": "secondary"}, "button": {}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [55, 2], "size": [68.2, 68.2]},
         "image": {"picture": "quests", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [34.1, 0], "size": [-84.2, -8]},
         "label": {"key": "menu_quests", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}},
        {"name": "questBadge", "active": false, "rect": {"anchor": [1, 1], "position": [-6, -6], "size": [54, 54]},
         "image": {"color": "dot"}, "children": [
          {"name": "countTxt", "rect": {"stretch": [0, 0, 0, 0]}, "label": {"text": "0", "fontSize": 36}}]}]},
      {"name": "mapBtn", "rect": {"anchor": [1, 0.5], "position": [-190, 190], "size": [280, 110]},
       "image": {"picture": "button", "color": "secondary"}, "button": {}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [55, 2], "size": [68.2, 68.2]},
         "image": {"picture": "map", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [34.1, 0], "size": [-84.2, -8]},
         "label": {"key": "menu_maps", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}}]},
      {"name": "settingsBtn", "rect": {"anchor": [1, 0.5], "position": [-190, 50], "size": [280, 110]},
       "image": {"picture": "button", "color": "secondary"}, "button": {}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [55, 2], "size": [68.2, 68.2]},
         "image": {"picture": "settings", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [34.1, 0], "size": [-84.2, -8]},
         "label": {"key": "menu_settings", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}}]},
      {"name": "lbButton", "rect": {"anchor": [1, 0.5], "position": [-190, -90], "size": [280, 110]},
       "image": {"picture": "button", "color": "secondary"}, "toggle": {"interactable": false, "graphic": "mark"}, "children": [
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-16, -8]},
         "label": {"key": "menu_leaderboard", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}},
        {"name": "mark", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "position": [0, 6], "size": [-24, 8]},
         "image": {"color": "toggleMark", "raycastTarget": false}}]},
      {"name": "premiumBtn", "rect": {"anchor": [1, 0.5], "position": [-190, -230], "size": [280, 110]},
       "image": {"picture": "button", "color": "gold"}, "button": {}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [55, 2], "size": [68.2, 68.2]},
         "image": {"picture": "premium", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [34.1, 0], "size": [-84.2, -8]},
         "label": {"key": "menu_premium", "fontSize": 46.2, "bestFit": true, "minFontSize": 19.8}}]},
      {"name": "shareBtn", "rect": {"anchor": [0, 0], "position": [150, 90], "size": [220, 90]},
       "image": {"picture": "button", "color": "secondary"}, "button": {"onClick": "FlyGUI.Share"}, "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [45, 2], "size": [55.8, 55.8]},
         "image": {"picture": "share", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [27.9, 0], "size": [-71.8, -8]},
         "label": {"key": "menu_share", "fontSize": 37.8, "bestFit": true, "minFontSize": 16.2}}]},
      {"name": "gameBtn", "active": false, "rect": {"anchor": [0.5, 0], "position": [0, 140], "size": [460, 160]},
       "image": {"picture": "button", "color": "primary"},
       "button": {"onClick": ["FlyGUI.SwitchToGame true", "FlyGame_Controller.StartGame", "PlayerFly_Controller.StartGame"]},
       "children": [
        {"name": "icon", "rect": {"anchor": [0, 0.5], "position": [80, 2], "size": [99.2, 99.2]},
         "image": {"picture": "play", "hideWithoutPicture": true, "raycastTarget": false}},
        {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [49.6, 0], "size": [-115.2, -8]},
         "label": {"key": "menu_play", "fontSize": 67.2, "bestFit": true, "minFontSize": 28.8}}]}
    ]}
  ]
})";

// Must stay where it was built: context holds the address of palette, and the picture callback
// captures this, so a copy or a move would still point into the old object. Both benchmarks keep
// it as a function-local static and pass it on by reference.
struct Setting {
    sky::Palette palette;
    std::map<std::string, sky::Picture> pictures;
    sky::LayoutContext context;
    // Empty once the constructor has run to its end. LoadEachTime tests it before it uses the
    // context.
    std::string error;

    Setting() {
        // The root has to be set first, because the palette's path on the next line is relative to
        // it.
        sky::Resources::SetRoot(sky::DefaultContentDirectory());
        // A failed load leaves the constructor here, with the picture table empty and the context
        // without its palette and callbacks. Such a Setting must not reach the loader.
        if (!palette.Load("Interface/palette.json", error)) return;
        // These are the 13 roles that the "picture" entries of kMainMenu name. A role added to the
        // layout text but not here gets nullopt from the callback below, so its node would be
        // built as one without a picture and the benchmark would measure different work.
        for (const char* role : {"button", "panel", "money", "gold", "hangar", "shop", "boxes", "quests", "map",
                                 "settings", "premium", "share", "play"})
            pictures[role] = sky::Picture{std::string("Pictures/UI/") + role + ".png", 128, 128};
        context.palette = &palette;
        // The result points straight at the map's element. That holds because a std::map does not
        // move its elements and nothing changes this one after the constructor, so the pointer is
        // good for as long as the Setting lives.
        context.pictureForRole = [this](const std::string& role) -> std::optional<sky::LayoutPicture> {
            auto it = pictures.find(role);
            if (it == pictures.end()) return std::nullopt;
            // The button and panel backgrounds get 24 in all four components, the icons get zeros.
            // For example "button" gives (24, 24, 24, 24) and "money" gives (0, 0, 0, 0).
            const bool slices = role == std::string("button") || role == std::string("panel");
            return sky::LayoutPicture{&it->second, slices ? glm::vec4(24.0f) : glm::vec4(0.0f)};
        };
        // Does nothing on purpose of the measurement: a label with a key such as "menu_hangar"
        // gets no translated text here, so no string table is needed and no lookup is part of the
        // time.
        context.localize = [](sky::Label&, const std::string&) {};
    }
};

// One load per iteration into a fresh parent; making and freeing the parent
// is left out of the time.
template <class Load>
void LoadEachTime(benchmark::State& state, const Setting& setting, Load load) {
    // Stops before the first iteration when the palette did not load, so the report shows the
    // reason instead of a time for a half-filled context.
    if (!setting.error.empty()) {
        state.SkipWithError(setting.error.c_str());
        return;
    }
    // Lives outside the loop because the counter is written after it. Each iteration starts the
    // count again from zero, so the reported figure is the size of one load and not a sum over all
    // of them.
    std::size_t nodes = 0;
    for (auto _ : state) {
        // The loop enters its body with the clock running, so it is stopped at once, and only the
        // load call below runs between ResumeTiming and the next PauseTiming.
        state.PauseTiming();
        auto parent = std::make_unique<sky::Node>("Canvas");
        // Gives the parent a rectangle of 1920 by 1080, so the layout's root, which stretches with
        // zero margins, has a sized parent to refer to.
        parent->AddComponent<sky::RectTransform>().sizeDelta = {1920.0f, 1080.0f};
        sky::LoadedLayout layout;
        std::string error;
        state.ResumeTiming();
        // A failed load ends the whole run with the loader's own message. It returns normally to
        // the caller, so the file benchmark still puts the root back and deletes its folder.
        if (!load(*parent, layout, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        // Counts the tree with an explicit stack: take a node, count it, push its children. The
        // roots are counted and the "Canvas" parent is not, so kMainMenu gives 45. Another number
        // means that the text or what the loader builds from it has changed, and times from before
        // and after no longer compare.
        std::vector<sky::Node*> pending(layout.roots.begin(), layout.roots.end());
        nodes = 0;
        while (!pending.empty()) {
            sky::Node* node = pending.back();
            pending.pop_back();
            ++nodes;
            for (const auto& child : node->children()) pending.push_back(child.get());
        }
        // Freed by hand while the clock is stopped; left to the end of the body, the destruction
        // of the tree would come after ResumeTiming and be counted. The pointers in layout.roots
        // dangle from here on, so nothing may follow them after this line.
        parent.reset();
        state.ResumeTiming();
    }
    // The second counter below relies on how the library finishes a rate: it divides the value by
    // the measured time, multiplies by the iterations and then inverts. With 2 ms per load that is
    // 0.002 / (0.016667 / 100), or 12 percent of a frame.
    state.counters["nodes"] = static_cast<double>(nodes);
    // (seconds per load) / frame budget * 100.
    state.counters["budget_pct"] = benchmark::Counter(
        kFrameBudgetSec / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The library may call this function several times while it looks for an iteration count. The
// static Setting is built on the first call, before the timed loop, and reused by the later ones,
// so reading the palette is never part of a load's time.
void BM_LayoutFromText(benchmark::State& state) {
    static const Setting setting;
    LoadEachTime(state, setting, [&](sky::Node& parent, sky::LoadedLayout& layout, std::string& error) {
        return sky::ParseLayout(kMainMenu, "Interface/main_menu.json", parent, setting.context, layout, error);
    });
}
// Reported in microseconds, so the goal of 2 ms reads as 2000.
BENCHMARK(BM_LayoutFromText)->Unit(benchmark::kMicrosecond);

void BM_LayoutFromFile(benchmark::State& state) {
    // Has to come before SetRoot below: its constructor sets the root to the content directory and
    // reads the palette there, while the temporary folder holds nothing but the menu's layout.
    static const Setting setting;
    // The process id in the name keeps two runs at the same time from writing to, or deleting,
    // each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("skyturret-bench-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Interface");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the first load opens the file.
    std::ofstream(folder / "Interface" / "main_menu.json") << kMainMenu;
    sky::Resources::SetRoot(folder);
    LoadEachTime(state, setting, [&](sky::Node& parent, sky::LoadedLayout& layout, std::string& error) {
        return sky::LoadLayout("Interface/main_menu.json", parent, setting.context, layout, error);
    });
    // Puts the global root back, since the static Setting will not do it again on a later call and
    // whatever runs next in this process would otherwise look in the deleted folder.
    sky::Resources::SetRoot(sky::DefaultContentDirectory());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LayoutFromFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sky::bench::RunQuietly(argc, argv); }
