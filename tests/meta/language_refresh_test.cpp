// Texts the windows write themselves (a quest's description, a calendar day,
// a price in the language's digit grouping) follow a language switch made
// through the settings window's control at the moment the layout labels do,
// a tenth of a second later, in windows that are shown and in windows that
// were filled once and hidden again.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/script_driver.h"
#include "meta/daily_reward.h"
#include "meta/mission_btn_controller.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/my_store_controller.h"
#include "shell/records.h"
#include "tests/common/game_fixture.h"

namespace sky::test {
namespace {

using Type = Quest::TypeQuest;

const std::string kSettings = "Canvas/settingsWindow/window/";
const std::string kQuests = "Canvas/questWindow/window/";
const std::string kCells = "Canvas/rewardPanel/rewWin/cells/";
const std::string kMaps = "Canvas/mapWindow/window/tiles/";
const std::string kHangar = "Canvas/aeroplaneWindow/window/";
const std::string kShop = "Canvas/shopWindow/window/";
const std::string kStore = "Canvas/storeWindow/";
const std::string kPilot = "Canvas/pilotWindow/window/";

// One code-set text: where it is, and what it reads in English and in
// Spanish (whose digits group with ".").
struct Text {
    std::string path;
    std::string english;
    std::string spanish;
};

class LanguageRefreshTest : public GameFixture {
protected:
    LanguageRefreshTest() { options.clock = DateTime{2026, 12, 25, 12, 0, 0}; }

    // The driver's own tap, as a player's script would give it.
    void Tap(const std::string& path) {
        std::ostringstream out;
        ScriptDriver driver(game(), out);
        ASSERT_TRUE(driver.RunLine("tap " + path)) << out.str();
        EXPECT_EQ(out.str().find("error"), std::string::npos) << out.str();
    }
    // Opens a window from the menu, lets it fill, and closes it again.
    void OpenAndClose(const std::string& menuControl, const std::string& closeControl) {
        TapAt(menuControl);
        Advance(2.0);
        TapAt(closeControl);
        Frame();
    }
    // Every window filled once; the calendar and the hangar (with a detail
    // line) stay open, the others are hidden again.
    void FillEveryWindow() {
        // The calendar as the end of boot opens it, its clock check run.
        gui().rewardPanel->ActivateWin(true);
        Frame();
        Frame();
        gui().myMissions->myQuests.assign(
            {{true, Type::killaAeroplansPerGame, 3, 1, 5}, {}, {true, Type::delaDamage, 1000, 1000, 4}, {}, {}});
        gui().SaveMissions();
        Mission_Btn_Controller::init->UpdateSingle();
        OpenAndClose("Canvas/mainMenu/questBtn", kQuests + "closeBtn");
        OpenAndClose("Canvas/mainMenu/mapBtn", "Canvas/mapWindow/window/closeBtn");
        OpenAndClose("Canvas/mainMenu/shopBtn", kShop + "closeBtn");
        gui().myData->myBoxes = {0, 2, 0};
        TapAt("Canvas/mainMenu/warehouseBtn");
        Advance(2.0);
        TapAt(kStore + "window/boxesPanel/Items1/oddsBtn");
        Frame();
        TapAt(kStore + "oddsPanel/window/closeBtn");
        TapAt(kStore + "window/closeBtn");
        Frame();
        gui().EndGameMenuActivate(3, 300, 30, 3);
        Advance(5.0);
        gui().MainMenuActivate();
        Frame();
        OpenAndClose("Canvas/mainMenu/playerBtn", kPilot + "closeBtn");
        TapAt("Canvas/mainMenu/aeroplaneBtn");
        Advance(1.0);
        auto* hangar = Aerocraft_WindowController::init;
        ASSERT_NE(hangar, nullptr);
        hangar->ShowItemInfo(hangar->myItems[2]);
        Frame();
    }
};

TEST_F(LanguageRefreshTest, EveryCodeSetTextFollowsTheSwitchATenthOfASecondLaterShownOrHidden) {
    Boot();
    FillEveryWindow();
    const std::vector<Text> texts = {
        // The quest window, hidden: a quest in progress, a finished one, an empty slot.
        {kQuests + "quest0/openFace/description", "Shoot down aircraft in one battle",
         "Derriba aviones en una batalla"},
        {kQuests + "quest0/openFace/myBtn/btnTxt", "In progress", "En curso"},
        {kQuests + "quest2/openFace/myBtn/btnTxt", "Collect", "Reclamar"},
        {kQuests + "quest1/closedFace/closedQuestTxt", "Watch a video to unlock a new quest",
         "Mira un video para desbloquear una nueva misión"},
        // The calendar, shown: its cells were filled once for the whole run.
        {kCells + "Day1/dayTxt", "Day-1", "Día-1"},
        {kCells + "Day28/dayTxt", "Day-28", "Día-28"},
        // The map window, hidden: an unlocked map's name and a locked one's level.
        {kMaps + "map0/myText", "Sunny coast", "Costa soleada"},
        {kMaps + "map4/myText", "Required\nLevel: 20", "Requiere\nNivel: 20"},
        // The hangar, shown, with the detail line of an item under the pointer.
        {kHangar + "aerocraftNameTxt", "Sky Fortress", "Fortaleza Celeste"},
        {kHangar + "powerTmp", "Damage: 10", "Daño: 10"},
        {kHangar + "defenceTmp", "Armor: 10", "Blindaje: 10"},
        {kHangar + "accurityTmp", "HP: 500", "Vida: 500"},
        {kHangar + "itemInfoTmp", "20 mm autocannon · Rare · Damage +18",
         "Cañón automático de 20 mm · Raro · Daño +18"},
        // The parts shop, hidden: names, and prices grouped the language's way.
        {kShop + "partsWin/part0/myText", "Heavy machine gun 1", "Ametralladora pesada 1"},
        {kShop + "partsWin/part0/buyTxt", "3,000 -", "3.000 -"},
        {kShop + "mySR/viewport/content/myPart0/buyTxt", "3,000 -", "3.000 -"},
        // The box store, hidden: each card's button and the odds last shown.
        {kStore + "window/boxesPanel/Items0/boxBtn/boxTxt", "Watch<sprite=2>", "Ver<sprite=2>"},
        {kStore + "window/boxesPanel/Items1/boxBtn/boxTxt", "Open", "Abrir"},
        {kStore + "window/boxesPanel/Items2/boxBtn/boxTxt", "Buy 20<sprite=0>", "Comprar 20<sprite=0>"},
        {kStore + "oddsPanel/window/oddsTitle", "Medium box: chance of at least one per box",
         "Caja mediana: probabilidad de al menos uno por caja"},
        // The pilot window, hidden.
        {kPilot + "playerInformationTmp", "Free points: 1", "Puntos libres: 1"},
        {kPilot + "skill0/skillText", "Firepower - 0%", "Potencia de fuego - 0%"},
        // The results window, hidden since the menu came back.
        {"Canvas/endGameWindow/playerName", "Player Level - 2", "Player Nivel - 2"},
    };
    for (const Text& text : texts) ASSERT_EQ(TextAt(text.path), text.english) << text.path;

    TapAt("Canvas/mainMenu/settingsBtn");
    Frame();
    Tap(kSettings + "lang3");
    Advance(0.05);
    for (const Text& text : texts) EXPECT_EQ(TextAt(text.path), text.english) << "not before a tenth: " << text.path;
    Advance(0.06);
    for (const Text& text : texts) EXPECT_EQ(TextAt(text.path), text.spanish) << text.path;
    EXPECT_EQ(TextAt(kSettings + "title"), "Ajustes") << "with the window's own labels";
}

TEST_F(LanguageRefreshTest, TextsFollowEvenWhenTheSettingsWindowClosesWithinTheTenthOfASecond) {
    Boot();
    FillEveryWindow();
    TapAt("Canvas/mainMenu/settingsBtn");
    Frame();
    Tap(kSettings + "lang2");
    TapAt(kSettings + "closeBtn");
    Advance(0.2);
    EXPECT_EQ(TextAt(kQuests + "quest2/openFace/myBtn/btnTxt"), "Coletar");
    EXPECT_EQ(TextAt(kCells + "Day28/dayTxt"), "Dia-28");
    EXPECT_EQ(TextAt(kShop + "partsWin/part0/buyTxt"), "3.000 -");
}

TEST_F(LanguageRefreshTest,
       ADuplicateRevealedInTheBoxStoreFollowsTheSwitchAndOneNotRevealedYetIsWrittenInTheNewLanguage) {
    Boot();
    auto* store = MyStore_Controller::inst;
    ASSERT_NE(store, nullptr);
    // Item 0 twice: the first gift gives it, the second finds it owned.
    Gift item;
    for (const Gift& gift : store->giftsBase)
        if (gift.myItem.myMultiple == Item_Controller::MultipleSingle::SINGLE && gift.myItem.id == 0) item = gift;
    store->giftsBase = {item};
    gui().myData->myItems[0] = kItemNotOwned;
    gui().myData->myBoxes = {2, 0, 0};
    const std::string count = kStore + "window/giftsPanel/Gifts1/count";
    TapAt("Canvas/mainMenu/warehouseBtn");
    Advance(1.8);
    TapAt(kStore + "window/boxesPanel/Items0/boxBtn");
    Advance(3.0);
    ASSERT_EQ(TextAt(count), "Duplicate:\n1000");

    TapAt("Canvas/mainMenu/settingsBtn");
    Frame();
    Tap(kSettings + "lang3");
    Advance(0.11);
    EXPECT_EQ(TextAt(count), "Repetido:\n1000") << "the store is still open under the settings window";
    TapAt(kSettings + "closeBtn");

    // The next opening's duplicate is reached after the switch.
    gui().myData->myItems[0] = kItemNotOwned;
    TapAt(kStore + "window/giftsPanel/tapToHide");
    TapAt(kStore + "window/boxesPanel/Items0/boxBtn");
    Advance(3.0);
    EXPECT_EQ(TextAt(count), "Repetido:\n1000");
}

}  // namespace
}  // namespace sky::test
