// A hangar session ended by SIGKILL at random moments: a child game runs a
// script of drags (on, off, refused, released outside every zone) and is
// killed while it works. After every kill the save holds the item states of
// some moment at or after the last change the child had acknowledged (every
// change is saved before the next command is read), with no item lost or
// gained, at most one item on per slot, and the next build shows every item
// once, the equipped ones in their slots.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/json.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/draggable.h"
#include "progression/drop_zone.h"
#include "tests/common/child_program.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

const std::string kIn = "Canvas/aeroplaneWindow/window/";
const std::string kInventory = kIn + "inventory/viewport/myInventory";
constexpr int kRuns = 30;
constexpr int kMostSteps = 10;

// Where a drag may end: the four slots (by slot type), the inventory, and
// the title, which is no zone.
enum Place { kGun, kArmor, kHp, kSkin, kInventoryPlace, kTitle };
const char* kSlotNames[] = {"gunSlot", "armorSlot", "hpSlot", "skinSlot"};

std::string PathOf(Place place) {
    if (place == kInventoryPlace) return kInventory;
    if (place == kTitle) return kIn + "title";
    return kIn + kSlotNames[place];
}

// The owned items and their slot types.
const std::map<int, Place> kOwned = {{0, kGun}, {1, kGun}, {5, kArmor}, {10, kHp}, {15, kSkin}, {16, kSkin}};

// What the window does with a drag, as the player sees it.
struct Model {
    std::array<int, 25> state{};
    std::map<int, Place> at;  // the container each widget is in
    std::array<bool, 4> busy{};

    // As the next build lays the window out from the saved states.
    void Rebuild(const std::vector<int>& saved) {
        busy = {};
        for (int id = 0; id < 25; ++id) state[static_cast<size_t>(id)] = saved[static_cast<size_t>(id)];
        for (const auto& [id, type] : kOwned) {
            const bool on = state[static_cast<size_t>(id)] == 2;
            at[id] = on ? type : kInventoryPlace;
            if (on) busy[type] = true;
        }
    }
    void Drag(int id, Place to) {
        const Place from = at[id];
        if (from < kInventoryPlace) {
            busy[from] = false;
            if (state[static_cast<size_t>(id)] == 2) state[static_cast<size_t>(id)] = 1;
        }
        if (to < kInventoryPlace) {
            if (!busy[to] && kOwned.at(id) == to) {
                state[static_cast<size_t>(id)] = 2;
                busy[to] = true;
                at[id] = to;
            }
        } else if (to == kInventoryPlace) {
            at[id] = kInventoryPlace;
        }
    }
    std::string From(int id) const { return PathOf(at.at(id)) + "/item" + std::to_string(id); }
};

class HangarKill : public GameFixture {
protected:
    std::vector<int> SavedStates() {
        std::ifstream in(dataDir.path() / "prefs.json");
        const Json store = Json::parse(in, nullptr, false);
        if (!store.is_object() || !store.contains("values") || !store["values"].contains("gameData")) return {};
        const Json record = Json::parse(store["values"]["gameData"].value("string", ""), nullptr, false);
        if (!record.is_object() || !record.contains("myItems")) return {};
        return record["myItems"].get<std::vector<int>>();
    }
};

TEST_F(HangarKill, EveryKillLeavesTheStatesOfTheLastSavedChangeWithNoItemLostOrDoubled) {
    Boot();
    for (const auto& [id, type] : kOwned) gui().myData->myItems[static_cast<size_t>(id)] = 1;
    gui().SaveGameData();
    Quit();

    Model model;
    model.Rebuild(SavedStates());
    std::mt19937 random(11);
    auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    std::vector<int> ids;
    for (const auto& [id, type] : kOwned) ids.push_back(id);
    int kills = 0;
    int steps = 0;

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ChildProgram child(SKYTURRET_GAME_BINARY, {"--headless", "--data-dir", dataDir.path().string(), "--clock",
                                                   "2026-06-01", "--script", "-"});
        ASSERT_TRUE(child.Started());
        child.WriteLine("until mainMenu 10");
        child.WriteLine("tap Canvas/mainMenu/aeroplaneBtn");
        child.WriteLine("frames 1");
        const auto ready = child.ReadLine();
        ASSERT_TRUE(ready) << child.Err();
        ASSERT_NE(ready->find("\"reached\":true"), std::string::npos) << *ready;

        // The states after each prefix of the drags sent.
        std::vector<std::array<int, 25>> reached = {model.state};
        const int count = 1 + pick(kMostSteps);
        const int acknowledged = pick(count + 1);  // the kill comes after this many answers
        for (int step = 0; step < count; ++step) {
            const int id = ids[static_cast<size_t>(pick(static_cast<int>(ids.size())))];
            const Place to = static_cast<Place>(pick(6));
            child.WriteLine("drag " + model.From(id) + " " + PathOf(to));
            child.WriteLine("text " + kIn + "powerTmp");
            model.Drag(id, to);
            reached.push_back(model.state);
            ++steps;
        }
        for (int answer = 0; answer < acknowledged; ++answer) {
            const auto line = child.ReadLine();
            ASSERT_TRUE(line) << child.Err();
            ASSERT_EQ(line->find("error"), std::string::npos) << *line;
        }
        child.Kill();
        ++kills;

        const std::vector<int> saved = SavedStates();
        ASSERT_EQ(saved.size(), 25u);
        bool matches = false;
        for (size_t j = static_cast<size_t>(acknowledged); j < reached.size() && !matches; ++j)
            matches = std::equal(saved.begin(), saved.end(), reached[j].begin());
        EXPECT_TRUE(matches) << "the save is no state the session reached after its last acknowledged change";
        std::array<int, 4> on{};
        for (int id = 0; id < 25; ++id) {
            const int state = saved[static_cast<size_t>(id)];
            if (!kOwned.count(id)) {
                EXPECT_EQ(state, 0) << "item " << id << " appeared";
                continue;
            }
            EXPECT_TRUE(state == 1 || state == 2) << "item " << id << " lost: " << state;
            if (state == 2) on[kOwned.at(id)] += 1;
        }
        for (int slot = 0; slot < 4; ++slot) EXPECT_LE(on[static_cast<size_t>(slot)], 1) << kSlotNames[slot];
        model.Rebuild(saved);

        // Every few kills, the next start builds what the save says.
        if (run % 5 != 4) continue;
        Boot();
        TapAt("Canvas/mainMenu/aeroplaneBtn");
        Frame();
        std::vector<Draggable*> widgets;
        NodeAt("Canvas/aeroplaneWindow").GetComponentsInChildren<Draggable>(widgets);
        std::map<int, int> shown;
        for (Draggable* widget : widgets) {
            if (!widget->myData) continue;
            shown[widget->myData->id] += 1;
            const Place type = kOwned.at(widget->myData->id);
            const Node* container = widget->node().parent();
            if (saved[static_cast<size_t>(widget->myData->id)] == 2)
                EXPECT_EQ(container->name, kSlotNames[type]) << widget->node().name;
            else EXPECT_EQ(container->name, "myInventory") << widget->node().name;
        }
        for (const auto& [id, type] : kOwned) EXPECT_EQ(shown[id], 1) << "item " << id;
        Quit();
    }
    EXPECT_EQ(kills, kRuns);
    RecordProperty("drags", steps);
}

}  // namespace
}  // namespace sky::test
