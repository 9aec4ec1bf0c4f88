// The hangar window through the menu's control and real pointer drags by
// path: what a new game shows, the slots refusing and taking items, a skin
// put on and off, an item released outside every zone, the filter tabs,
// the aircraft picker at its ends, the bars, opening and closing in any
// order without an item shown twice, the order of a drag's events, and the
// detail line of the item under the pointer. Every change to an item's
// state is in the save at once.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/script_driver.h"
#include "battle/player_fly_controller.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/picture.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/draggable.h"
#include "progression/drop_zone.h"
#include "tests/common/allocation_counter.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

// Drives the hangar window as a player would, with taps, drags and pointer events sent to widget
// paths, then compares what is on screen with the controller's totals, the live item states and
// the committed save. Item states are 0 for not owned, 1 for owned and 2 for equipped. Tests
// usually write states into the live record after boot and then open the window, which builds its
// widgets from them. A frame has to run after most actions before positions and visibility can be
// read.
constexpr const char* kHangarControl = "Canvas/mainMenu/aeroplaneBtn";
constexpr const char* kWindow = "Canvas/aeroplaneWindow";
// Ends in a slash so that names can be appended directly. The inventory path below is built from
// it, so this one must be initialized first.
const std::string kIn = "Canvas/aeroplaneWindow/window/";
const std::string kInventory = kIn + "inventory/viewport/myInventory";

std::string Slot(const char* name) { return kIn + name; }
std::string InInventory(int id) { return kInventory + "/item" + std::to_string(id); }
// An equipped widget is a child of its slot, so the same item has a different path before and
// after a drag. Paths must be built for where the widget is now.
std::string InSlot(const char* slot, int id) { return kIn + slot + "/item" + std::to_string(id); }

// Debug lines, caught while the test runs (the game's log is off).
class DebugLines {
public:
    // The sink holds a reference to the vector, so the vector must outlive this object. The tests
    // declare it outside the block that holds the capture.
    explicit DebugLines(std::vector<std::string>& into) {
        Debug::SetForced(true);
        Debug::SetSink([&into](LogLevel, std::string_view line) { into.emplace_back(line); });
    }
    // Detaches the sink so that no later line is written into a vector that may be gone, then lets
    // go of the forced logging.
    ~DebugLines() {
        Debug::SetSink({});
        Debug::SetForced(false);
    }
};

// Matches whole lines, not parts of them, so an expected text has to be complete.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class HangarTest : public GameFixture {
protected:
    // Dereferences the controller's static pointer without a check, so it is for use after the
    // game has booted.
    Aerocraft_WindowController& hangar() { return *Aerocraft_WindowController::init; }
    PlayerFly_Controller& player() { return *PlayerFly_Controller::init; }

    // Boots, gives the player these item states and opens the hangar.
    void OpenWith(const std::map<int, int>& states) {
        Boot();
        // Goes into the live record only, not into the save. A state found in the save later was
        // therefore put there by the game itself.
        for (const auto& [id, state] : states) gui().myData->myItems[static_cast<size_t>(id)] = state;
        Open();
    }
    void Open() {
        TapAt(kHangarControl);
        Frame();
    }
    void Close() {
        TapAt(kIn + "closeBtn");
        Frame();
    }
    void Drag(const std::string& from, const std::string& to) {
        std::ostringstream out;
        // A new driver for each drag keeps the output to this one command, so an error text found
        // below belongs to it.
        ScriptDriver driver(game(), out);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its
        // next line.
        ASSERT_TRUE(driver.RunLine("drag " + from + " " + to)) << out.str();
        EXPECT_EQ(out.str().find("error"), std::string::npos) << out.str();
        Frame();  // the layout places the widget where it went
    }
    // The states in the committed save.
    std::vector<int> Saved() {
        // Parses the committed record afresh on each call instead of looking at the live one,
        // which is how a change that was never saved would show up.
        const Json record = Json::parse(Committed("gameData"));
        return record["myItems"].get<std::vector<int>>();
    }
    int SavedState(int id) { return Saved().at(static_cast<size_t>(id)); }
    int State(int id) { return gui().myData->myItems[static_cast<size_t>(id)]; }
    // Checks each total twice, in the controller and in its label, so a label left stale fails
    // too. The label named accurityTmp carries the hit points.
    void ExpectTotals(int dmg, int armor, int hp) {
        EXPECT_EQ(hangar().aerocraftDmg, dmg);
        EXPECT_EQ(hangar().aerocraftArmor, armor);
        EXPECT_EQ(hangar().aerocraftHp, hp);
        EXPECT_EQ(TextAt(kIn + "powerTmp"), "Damage: " + std::to_string(dmg));
        EXPECT_EQ(TextAt(kIn + "defenceTmp"), "Armor: " + std::to_string(armor));
        EXPECT_EQ(TextAt(kIn + "accurityTmp"), "HP: " + std::to_string(hp));
    }
    float Bar(const char* name) { return NodeAt(kIn + name).GetComponent<Slider>()->Value(); }
    DropZone& Zone(const char* name) { return *NodeAt(kIn + name).GetComponent<DropZone>(); }
    const Picture* Shown() { return NodeAt(kIn + "aerocraftImg").GetComponent<Image>()->sprite; }
    // The active widgets of item `id` anywhere in the window.
    int WidgetsOf(int id) {
        int count = 0;
        std::vector<Draggable*> widgets;
        NodeAt(kWindow).GetComponentsInChildren<Draggable>(widgets);
        for (Draggable* widget : widgets)
            if (widget->myData && widget->myData->id == id) ++count;
        return count;
    }
    int ActiveChildren(const std::string& path) {
        int count = 0;
        // Looks at direct children and their own active flag only. A slot also holds its line, so
        // an empty slot counts 1 and a filled one 2, while an empty inventory counts 0.
        for (const auto& child : NodeAt(path).children()) count += child->activeSelf() ? 1 : 0;
        return count;
    }
};

TEST_F(HangarTest, ANewGameShowsAnEmptyInventoryAndTheBaseTotalsOfTheFirstAircraft) {
    Boot();
    EXPECT_FALSE(Visible(kWindow)) << "built and hidden on its first frame";
    EXPECT_EQ(NodeAt(kWindow).GetComponent<RectTransform>()->AnchoredPosition(), glm::vec2(0.0f, 0.0f));
    // Holds before the window was ever opened, because the start-up build has already worked out
    // the totals.
    ExpectTotals(10, 10, 500);
    // Switched on by hand, so that finding it off after opening proves that opening cleared it.
    gui().aeroplaneDot->SetActive(true);

    Open();
    ASSERT_TRUE(Visible(kWindow));
    EXPECT_FALSE(gui().aeroplaneDot->activeSelf()) << "opening the hangar has shown its news";
    EXPECT_EQ(ActiveChildren(kInventory), 0);
    EXPECT_TRUE(hangar().myActiveItems.empty());
    EXPECT_TRUE(NodeAt(kIn + "tabs/allBtn").GetComponent<Toggle>()->IsOn());
    EXPECT_EQ(TextAt(kIn + "aerocraftNameTxt"), "Sky Fortress");
    EXPECT_EQ(Shown(), hangar().myAerocrafts[0].aeropSprite);
    ExpectTotals(10, 10, 500);
    // Damage and armor fill their bars at 100 and hit points at 500, so 10, 10 and 500 give 0.1,
    // 0.1 and 1.
    EXPECT_FLOAT_EQ(Bar("powerSlider"), 0.1f);
    EXPECT_FLOAT_EQ(Bar("defenceSlider"), 0.1f);
    EXPECT_FLOAT_EQ(Bar("accuritySlider"), 1.0f);
    for (const char* slot : {"gunSlot", "armorSlot", "hpSlot", "skinSlot"}) EXPECT_FALSE(Zone(slot).busy) << slot;

    Close();
    EXPECT_FALSE(Visible(kWindow));
}

TEST_F(HangarTest, AWeaponIsRefusedByTheArmorSlotAndTakenByTheEmptyWeaponSlotAndSavedAtOnce) {
    std::vector<std::string> lines;
    OpenWith({{2, 1}});  // a 20 mm autocannon, rarity 2, damage 18
    ASSERT_TRUE(Visible(InInventory(2)));
    {
        // The inner block ends the capture as soon as the drag is done, before the lines are
        // examined.
        DebugLines capture(lines);
        Drag(InInventory(2), Slot("armorSlot"));
    }
    EXPECT_TRUE(Has(lines, "My Slots now equil"));
    EXPECT_TRUE(Visible(InInventory(2))) << "refused: back in the inventory";
    EXPECT_EQ(State(2), 1);
    EXPECT_FALSE(Zone("armorSlot").busy);
    ExpectTotals(10, 10, 500);

    // Drops the refused drag's lines, so that the checks below can be met only by the second drag.
    lines.clear();
    {
        DebugLines capture(lines);
        Drag(InInventory(2), Slot("gunSlot"));
    }
    EXPECT_TRUE(Has(lines, "UpdateStats"));
    EXPECT_TRUE(Has(lines, "item2 dropped on gunSlot"));
    ASSERT_TRUE(Visible(InSlot("gunSlot", 2)));
    EXPECT_EQ(ActiveChildren(kInventory), 0);
    EXPECT_TRUE(Zone("gunSlot").busy);
    EXPECT_EQ(Zone("gunSlot").currentItem, NodeAt(InSlot("gunSlot", 2)).GetComponent<Draggable>());
    // Base damage 10 plus the weapon's 18, which puts the bar at 28 of 100.
    ExpectTotals(28, 10, 500);
    EXPECT_FLOAT_EQ(Bar("powerSlider"), 0.28f);
    glm::vec4 rare2;
    // The color comes back through the second argument; the result tells whether there is one for
    // this rarity.
    ASSERT_TRUE(Draggable::RarityColor(2, rare2));
    EXPECT_EQ(NodeAt(InSlot("gunSlot", 2)).GetComponent<Image>()->color, rare2);
    EXPECT_EQ(NodeAt(Slot("gunSlot") + "/line").GetComponent<Image>()->color, rare2) << "the line takes the frame's";
    EXPECT_EQ(State(2), 2);
    EXPECT_EQ(SavedState(2), 2) << "saved with the hangar still open";

    // The game ends with the hangar open: the next start equips it.
    Launch();
    ASSERT_TRUE(game().RunUntilMenu());
    EXPECT_EQ(State(2), 2);
    ExpectTotals(28, 10, 500);
    Open();
    EXPECT_TRUE(Visible(InSlot("gunSlot", 2)));
    // Counted over the whole window, so a second copy left in the inventory would be noticed.
    EXPECT_EQ(WidgetsOf(2), 1);
}

TEST_F(HangarTest, ABusySlotRefusesEveryDrop) {
    std::vector<std::string> lines;
    OpenWith({{0, 2}, {1, 1}});  // damage 5 on, damage 10 in the inventory
    ASSERT_TRUE(Zone("gunSlot").busy);
    ExpectTotals(15, 10, 500);
    {
        DebugLines capture(lines);
        // The item's type fits this slot, so only the slot being busy can turn it away.
        Drag(InInventory(1), Slot("gunSlot"));
    }
    EXPECT_TRUE(Has(lines, "This Slot already taked"));
    EXPECT_FALSE(Has(lines, "item1 dropped on gunSlot"));
    EXPECT_TRUE(Visible(InInventory(1)));
    EXPECT_TRUE(Visible(InSlot("gunSlot", 0)));
    EXPECT_EQ(ActiveChildren(Slot("gunSlot")), 2) << "the line and the one item";
    EXPECT_EQ(State(1), 1);
    EXPECT_EQ(State(0), 2);
    ExpectTotals(15, 10, 500);
}

TEST_F(HangarTest, ARarityTwoSkinOffTakesFifteenFromEachTotalAndRestoresTheDefaultPictureAndTexture) {
    Boot();
    // Read before any skin goes on, as the value that taking the skin off has to bring back.
    const std::string defaultTexture = player().CurrentSkin();
    // A skin with a hangar picture of its own (the aircraft's other one),
    // and the same skin without one.
    const Picture* skinPicture = hangar().myAerocrafts[1].aeropSprite;
    // With a null picture here both passes of the loop would test the same case.
    ASSERT_NE(skinPicture, nullptr);
    // The cast gives both elements the same pointer type; a bare nullptr would leave the list's
    // element type undeducible.
    for (const Picture* picture : {skinPicture, static_cast<const Picture*>(nullptr)}) {
        SCOPED_TRACE(picture ? "with a picture" : "without a picture");
        hangar().myItems[15].mySpriteMat = picture;
        gui().myData->myItems[15] = 1;  // desert camouflage, rarity 2
        Open();
        Drag(InInventory(15), Slot("skinSlot"));
        ASSERT_TRUE(Visible(InSlot("skinSlot", 15)));
        // A skin adds 5 x (rarity + 1) to each total. Rarity 2 gives 15, so 10, 10 and 500 become
        // 25, 25 and 515.
        ExpectTotals(25, 25, 515);
        // A skin without a picture of its own leaves the aircraft's picture in place, although the
        // texture still changes.
        EXPECT_EQ(Shown(), picture ? picture : hangar().myAerocrafts[0].aeropSprite);
        EXPECT_EQ(player().CurrentSkin(), "skins/desert");
        EXPECT_EQ(SavedState(15), 2);

        Drag(InSlot("skinSlot", 15), kInventory);
        EXPECT_TRUE(Visible(InInventory(15)));
        ExpectTotals(10, 10, 500);
        EXPECT_EQ(Shown(), hangar().myAerocrafts[0].aeropSprite);
        EXPECT_EQ(player().CurrentSkin(), defaultTexture);
        EXPECT_EQ(SavedState(15), 1);
        EXPECT_FALSE(Zone("skinSlot").busy);

        // A second round shows that nothing piles up: a bonus left over from the first would make
        // the damage 40 here instead of 25.
        Drag(InInventory(15), Slot("skinSlot"));
        ExpectTotals(25, 25, 515);
        EXPECT_EQ(player().CurrentSkin(), "skins/desert");
        Drag(InSlot("skinSlot", 15), kInventory);
        // The second pass starts with the skin off and the window closed, as the first one did.
        Close();
    }
}

TEST_F(HangarTest, AnItemReleasedOutsideEveryZoneStaysTakenOffAndTheNextBuildShowsItInTheInventory) {
    OpenWith({{5, 2}});  // steel plates, armor 5, equipped
    ASSERT_TRUE(Visible(InSlot("armorSlot", 5)));
    ExpectTotals(10, 15, 500);
    // The title is no drop zone. Starting the drag already takes the item off, and with no drop to
    // put it back on, the widget returns to its slot while the item stays unequipped.
    Drag(InSlot("armorSlot", 5), kIn + "title");
    EXPECT_TRUE(Visible(InSlot("armorSlot", 5))) << "back where it came from";
    EXPECT_FALSE(Zone("armorSlot").busy);
    ExpectTotals(10, 10, 500);
    EXPECT_EQ(State(5), 1);
    EXPECT_EQ(SavedState(5), 1) << "the take-off is saved at once";
    // The widget still lies in the slot although its state is 1. Subtracting its bonus again would
    // bring the armor down to 5.
    Drag(InSlot("armorSlot", 5), kIn + "title");
    ExpectTotals(10, 10, 500);  // taken off once, not twice

    // Opening rebuilds the widgets from the item states, which moves this one from the slot to the
    // inventory.
    Close();
    Open();
    EXPECT_TRUE(Visible(InInventory(5)));
    EXPECT_EQ(WidgetsOf(5), 1);
    EXPECT_EQ(ActiveChildren(Slot("armorSlot")), 1) << "only the line";
    ExpectTotals(10, 10, 500);
}

TEST_F(HangarTest, TheTabsFilterBySlotTypeKeepEquippedItemsAndNinetyNineShowsAll) {
    std::vector<std::string> lines;
    // In build order: weapon 0, armor 5, armor 6, hit points 10 (equipped), skin 16.
    OpenWith({{0, 1}, {5, 1}, {6, 1}, {10, 2}, {16, 1}});
    {
        DebugLines capture(lines);
        TapAt(kIn + "tabs/armorBtn");
    }
    EXPECT_FALSE(Visible(InInventory(0)));
    EXPECT_TRUE(Visible(InInventory(5)));
    EXPECT_TRUE(Visible(InInventory(6)));
    EXPECT_TRUE(Visible(InSlot("hpSlot", 10))) << "equipped widgets stay";
    EXPECT_FALSE(Visible(InInventory(16)));
    EXPECT_FALSE(NodeAt(kIn + "tabs/allBtn").GetComponent<Toggle>()->IsOn());
    // The numbers are positions in build order, not item ids. Position 3 is item 10, logged as
    // False because its type does not match, yet its widget stays visible because it is equipped.
    const std::vector<std::string> expected = {"Item: 0 - False", "Item: 1 - True", "Item: 2 - True", "Item: 3 - False",
                                               "Item: 4 - False"};
    EXPECT_EQ(lines, expected);

    TapAt(kIn + "tabs/allBtn");
    for (int id : {0, 5, 6, 16}) EXPECT_TRUE(Visible(InInventory(id))) << id;
    EXPECT_TRUE(Visible(InSlot("hpSlot", 10)));

    // Closed on a filter, opened again on all.
    TapAt(kIn + "tabs/skinBtn");
    EXPECT_FALSE(Visible(InInventory(0)));
    Close();
    Open();
    // The tab and the list are checked separately, since a reset toggle over a list still filtered
    // would mislead the player.
    EXPECT_TRUE(NodeAt(kIn + "tabs/allBtn").GetComponent<Toggle>()->IsOn());
    for (int id : {0, 5, 6, 16}) EXPECT_TRUE(Visible(InInventory(id))) << id;
}

TEST_F(HangarTest, ThePickerStopsAtBothEndsAndShowsTheBaseValuesUntilTheNextBuild) {
    OpenWith({{0, 2}});
    ExpectTotals(15, 10, 500);
    TapAt(kIn + "prevBtn");
    EXPECT_EQ(hangar().aeroplanSelected, 0) << "previous at the first does nothing";
    EXPECT_EQ(TextAt(kIn + "aerocraftNameTxt"), "Sky Fortress");
    // The selection did not move, but the press still puts the totals back to the bare base
    // values, so the weapon's 5 is gone from the damage.
    ExpectTotals(10, 10, 500);
    TapAt(kIn + "nextBtn");
    EXPECT_EQ(hangar().aeroplanSelected, 1);
    EXPECT_EQ(TextAt(kIn + "aerocraftNameTxt"), "Storm Carrier");
    EXPECT_EQ(Shown(), hangar().myAerocrafts[1].aeropSprite);
    ExpectTotals(12, 6, 420);
    TapAt(kIn + "nextBtn");
    EXPECT_EQ(hangar().aeroplanSelected, 1) << "next at the last does nothing";
    ExpectTotals(12, 6, 420);
    Close();
    Open();
    SCOPED_TRACE("the next build puts the equipped items on the selected aircraft");
    // The weapon's 5 returns on top of the second aircraft's base damage, 12 + 5 = 17.
    ExpectTotals(17, 6, 420);
}

TEST_F(HangarTest, TheBarsAreFullAtOneHundredDamageOneHundredArmorAndFiveHundredHitPoints) {
    struct Case {
        int dmg, armor, hp;
        float power, defence, accurity;
    };
    const Case cases[] = {{100, 100, 500, 1.0f, 1.0f, 1.0f}, {50, 25, 250, 0.5f, 0.25f, 0.5f}, {0, 0, 0, 0, 0, 0}};
    OpenWith({});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dmg));
        // Puts the totals back to the base 10, 10 and 500, so each case starts from the same
        // place. The next call takes differences: for 50, 25 and 250 it passes 40, 15 and -250.
        hangar().UpdateInfo();
        hangar().UpdateStats(c.dmg - 10, c.armor - 10, c.hp - 500);
        EXPECT_FLOAT_EQ(Bar("powerSlider"), c.power);
        EXPECT_FLOAT_EQ(Bar("defenceSlider"), c.defence);
        EXPECT_FLOAT_EQ(Bar("accuritySlider"), c.accurity);
    }
}

TEST_F(HangarTest, NoOrderOfOpeningAndClosingShowsAnItemTwice) {
    const std::map<int, int> owned = {{1, 1}, {6, 2}, {12, 1}, {20, 2}};
    // Each sequence after boot, the start-up build already made.
    const std::vector<std::vector<bool>> sequences = {
        {true}, {true, true}, {true, false, true}, {false, true}, {true, true, false, true, true}};
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.size());
        // Each sequence gets a game of its own, so widgets from the sequence before cannot affect
        // the count.
        Boot();
        for (const auto& [id, state] : owned) gui().myData->myItems[static_cast<size_t>(id)] = state;
        // Builds follow each other with no frame for old widgets to be cleared away, the situation
        // in which duplicates could appear. Each sequence ends with an opening, so the window is
        // open when it is counted.
        for (bool open : sequence) hangar().Activate(open);  // no frame in between
        Frame();
        EXPECT_EQ(hangar().myActiveItems.size(), owned.size());
        for (const auto& [id, state] : owned) EXPECT_EQ(WidgetsOf(id), 1) << id;
        // Items 1 and 12 are owned but not equipped; 6 and 20 sit in their slots.
        EXPECT_EQ(ActiveChildren(kInventory), 2);
        ExpectTotals(10 + 15, 10 + 9 + 15, 500 + 20 + 15);  // item 6: armor 9, hp 20; a rarity 2 skin: 15 each
    }
}

// Every event of a drag, with the hangar's own lines between them.
class Recorder : public Component,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler {
public:
    // Not owned, and used by the handlers without a null check, so it must be set before the first
    // event arrives.
    std::vector<std::string>* log = nullptr;
    void OnBeginDrag(PointerEventData&) override { log->push_back(node().name + ":begin"); }
    void OnDrag(PointerEventData&) override {
        // Folds a run of moves into one entry, so the log does not depend on how many moves a drag
        // sends. Reading the last entry needs a log that is not empty, which the earlier begin
        // entry ensures.
        if (log->back() != node().name + ":drag") log->push_back(node().name + ":drag");
    }
    void OnEndDrag(PointerEventData&) override { log->push_back(node().name + ":end"); }
    void OnDrop(PointerEventData&) override { log->push_back(node().name + ":drop"); }
    void OnPointerEnter(PointerEventData& e) override {
        // Plain hovering is left out; only crossings during a drag are recorded.
        if (e.dragging) log->push_back(node().name + ":enter");
    }
    void OnPointerExit(PointerEventData& e) override {
        if (e.dragging) log->push_back(node().name + ":exit");
    }
};

TEST_F(HangarTest, ADragHearsBeginEnterMoveDropAndEndInThatOrder) {
    OpenWith({{0, 2}});  // from the weapon slot into the inventory
    std::vector<std::string> log;
    NodeAt(InSlot("gunSlot", 0)).AddComponent<Recorder>().log = &log;
    NodeAt(kInventory).AddComponent<Recorder>().log = &log;
    NodeAt(Slot("gunSlot")).AddComponent<Recorder>().log = &log;
    {
        // The debug lines go into the same vector as the recorders' entries, which is what shows
        // their order relative to each other.
        DebugLines capture(log);
        Drag(InSlot("gunSlot", 0), kInventory);
    }
    // The zone's own drop (and its line) comes before the recorder's, which
    // was added after it; the widget hears the end last.
    const std::vector<std::string> expected = {"busy = false",
                                               "Decrease Stats",
                                               "item0:begin",
                                               "item0:drag",
                                               "myInventory:enter",
                                               "item0:drag",
                                               "item0 dropped on myInventory",
                                               "myInventory:drop",
                                               "item0:end"};
    // Comparing the whole list also rejects extra events. The weapon slot has a recorder too, yet
    // no entry is expected from it.
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(Visible(InInventory(0)));
    EXPECT_EQ(NodeAt(kInventory).Find("placeHolder"), nullptr) << "the gap is gone";
    EXPECT_EQ(SavedState(0), 1);
}

TEST_F(HangarTest, TheItemUnderThePointerShowsItsDetailLineButNotWhileDragged) {
    OpenWith({{2, 1}, {21, 1}});
    EventSystem& events = EventSystem::Of(world());
    // The midpoint of two opposite corners is the centre of the rectangle, whatever its size or
    // pivot.
    auto centre = [this](const std::string& path) {
        const auto corners = NodeAt(path).GetComponent<RectTransform>()->WorldCorners();
        return glm::vec2(corners[0] + corners[2]) * 0.5f;
    };
    // A move with no button pressed, so this is hovering and not a drag.
    events.PointerMove(EventSystem::kMouse, centre(InInventory(2)));
    Frame();
    EXPECT_EQ(TextAt(kIn + "itemInfoTmp"), "20 mm autocannon · Rare · Damage +18");
    events.PointerMove(EventSystem::kMouse, centre(InInventory(21)));
    Frame();
    EXPECT_EQ(TextAt(kIn + "itemInfoTmp"), "Arctic blue · Epic · Damage +20, Armor +20, HP +20");
    events.PointerMove(EventSystem::kMouse, centre(kIn + "title"));
    Frame();
    // Leaving the items for the title has to clear the line, not keep the last item's text.
    EXPECT_EQ(TextAt(kIn + "itemInfoTmp"), "");

    // Pressed and dragged: the line stays clear over every widget.
    events.PointerDown(EventSystem::kMouse, centre(InInventory(2)));
    Frame();
    // The move away from the pressed point turns the press into a drag.
    events.PointerMove(EventSystem::kMouse, centre(InInventory(2)) + glm::vec2(40.0f, 0.0f));
    Frame();
    EXPECT_EQ(TextAt(kIn + "itemInfoTmp"), "");
    // Hovering here filled the line earlier in this test, so an empty line now is due to the drag.
    events.PointerMove(EventSystem::kMouse, centre(InInventory(21)));
    Frame();
    EXPECT_EQ(TextAt(kIn + "itemInfoTmp"), "");
    // Ends the drag outside every zone, so the button is not left pressed.
    events.PointerUp(EventSystem::kMouse, centre(kIn + "title"));
    Frame();
}

TEST_F(HangarTest, ASteadyFrameWithTheHangarOpenOnEveryItemAllocatesNothing) {
    Boot();
    for (auto& state : gui().myData->myItems) state = 1;
    // Four of the items are equipped, so slots and inventory both hold widgets while the frames
    // are measured.
    for (int id : {4, 9, 14, 24}) gui().myData->myItems[static_cast<size_t>(id)] = 2;
    Open();
    ASSERT_EQ(hangar().myActiveItems.size(), 25u);
    // Building and clearing widgets may allocate, so these frames run before any counting starts.
    for (int i = 0; i < 60; ++i) Frame();  // the old widgets go, the list settles
    long allocations = 0;
    for (int i = 0; i < 60; ++i) {
        // One counter per frame, stopped right after it, keeps the loop's own work out of the sum.
        AllocationCounter counter;
        Frame();
        allocations += counter.Stop();
    }
    EXPECT_EQ(allocations, 0);
}

TEST_F(HangarTest, ADraggedWidgetFollowsTheMouseOrAFingerFrameByFrame) {
    OpenWith({{0, 1}});
    EventSystem& events = EventSystem::Of(world());
    auto centre = [this](const std::string& path) {
        const auto corners = NodeAt(path).GetComponent<RectTransform>()->WorldCorners();
        return glm::vec2(corners[0] + corners[2]) * 0.5f;
    };
    // The same pointer serves both cases, so the drags must move this widget, not replace it with
    // a new one.
    Draggable* widget = hangar().myActiveItems.at(0);
    struct Case {
        int pointer;
        std::string from, to;
        int wantState;
    };
    // The second case starts in the slot where the first one ended, so the two cannot be swapped:
    // the mouse equips the item and the finger takes it off.
    const Case cases[] = {{EventSystem::kMouse, InInventory(0), Slot("gunSlot"), 2},
                          {7, InSlot("gunSlot", 0), kInventory, 1}};  // a finger
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        // Both ends are measured before the press, because the widget moves once the drag begins.
        const glm::vec2 start = centre(c.from);
        const glm::vec2 end = centre(c.to);
        events.PointerDown(c.pointer, start);
        Frame();
        constexpr int kSteps = 20;
        for (int i = 1; i <= kSteps; ++i) {
            // Counting from 1 to 20 skips the start, where the pointer already is, and makes the
            // last step land on the target.
            const glm::vec2 at = glm::mix(start, end, static_cast<float>(i) / kSteps);
            events.PointerMove(c.pointer, at);
            Frame();
            // Checked after every step, so a widget that lagged and caught up only at the end
            // would fail.
            EXPECT_NEAR(widget->node().Position().x, at.x, 0.01f) << i;
            EXPECT_NEAR(widget->node().Position().y, at.y, 0.01f) << i;
        }
        events.PointerUp(c.pointer, end);
        Frame();
        EXPECT_EQ(State(0), c.wantState);
    }
}

}  // namespace
}  // namespace sky::test
