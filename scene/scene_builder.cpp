#include "scene/scene_builder.h"

#include "ads/ads_controller.h"
#include "battle/dmg_controller.h"
#include "battle/fly_game_controller.h"
#include "battle/player_fly_controller.h"
#include "meta/daily_reward.h"
#include "meta/map_window_controller.h"
#include "meta/mission_btn_controller.h"
#include "online/game_services.h"
#include "online/gps.h"
#include "online/rate_app.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/pool.h"
#include "platform/touch_controls.h"
#include "progression/aerocraft_window_controller.h"
#include "progression/end_game_menu.h"
#include "scene/battle_builder.h"
#include "scene/screen_builders.h"
#include "scene/widgets.h"
#include "shell/fly_gui.h"
#include "shell/save_notice.h"

namespace sky {
namespace {

// The interface palette.
const glm::vec4 kPanel{0.07f, 0.11f, 0.18f, 0.92f};
const glm::vec4 kPrimary{0.95f, 0.62f, 0.12f, 1.0f};
const glm::vec4 kSecondary{0.16f, 0.36f, 0.58f, 1.0f};
const glm::vec4 kDanger{0.86f, 0.18f, 0.16f, 1.0f};
const glm::vec4 kHealth{0.30f, 0.80f, 0.32f, 1.0f};
const glm::vec4 kDot{0.95f, 0.15f, 0.15f, 1.0f};
const glm::vec4 kMoney{0.98f, 0.82f, 0.25f, 1.0f};
const glm::vec4 kGold{1.0f, 0.70f, 0.10f, 1.0f};

constexpr float kDmgNumberFont = 44.0f;
constexpr int kDmgNumberPrewarm = 24;

// A panel: the panel picture as it is, or a plain rectangle of `color`.
Image& DressPanel(Image& image, glm::vec4 color = kPanel) {
    image.color = color;
    if (Dress(image, "panel")) image.color = glm::vec4(1.0f, 1.0f, 1.0f, color.a);
    return image;
}

// An icon picture shown as it is; a plain tinted square without one.
Image& DressIcon(Image& image, const std::string& role) {
    if (Dress(image, role)) image.color = glm::vec4(1.0f);
    image.raycastTarget = false;
    return image;
}

Node& MakeDot(Node& parent, const std::string& name) {
    Node& dot = MakeImage(parent, name, Anchor::At(1.0f, 1.0f), {-10.0f, -10.0f}, {32.0f, 32.0f}, kDot).node();
    dot.SetActive(false);
    return dot;
}

void BuildMainMenu(FlyGUI& gui, Node& canvas) {
    Node& menu = MakeFill(canvas, "mainMenu");
    gui.mainMenu = &menu;

    // The pilot: avatar with the level icon, top left.
    Button& playerBtn = MakeButton(menu, "playerBtn", Anchor::At(0.0f, 1.0f), {120.0f, -120.0f}, {180.0f, 180.0f}, "", kSecondary);
    gui.btnPlayerImg = &MakeImage(playerBtn.node(), "btnPlayerImg", Anchor::Fill(), {0, 0}, {-12.0f, -12.0f});
    gui.myAvatarLevelIcon = &MakeImage(playerBtn.node(), "myAvatarLevelIcon", Anchor::At(1.0f, 0.0f), {-20.0f, 20.0f}, {72.0f, 72.0f});
    gui.playerDot = &MakeDot(playerBtn.node(), "playerDot");

    // Money and gold, top right.
    Node& money = MakeRect(menu, "moneyPanel", Anchor::At(1.0f, 1.0f), {-470.0f, -70.0f}, {300.0f, 84.0f});
    DressPanel(money.AddComponent<Image>());
    DressIcon(MakeImage(money, "moneyIcon", Anchor::At(0.0f, 0.5f), {42.0f, 0.0f}, {60.0f, 60.0f}, kMoney), "money");
    gui.moneyTmp = &MakeLabel(money, "moneyTmp", Anchor::Fill(), {36.0f, 0.0f}, {-90.0f, 0.0f}, 46.0f, "0");
    Node& gold = MakeRect(menu, "goldPanel", Anchor::At(1.0f, 1.0f), {-160.0f, -70.0f}, {280.0f, 84.0f});
    DressPanel(gold.AddComponent<Image>());
    DressIcon(MakeImage(gold, "goldIcon", Anchor::At(0.0f, 0.5f), {42.0f, 0.0f}, {60.0f, 60.0f}, kGold), "gold");
    gui.goldTmp = &MakeLabel(gold, "goldTmp", Anchor::Fill(), {36.0f, 0.0f}, {-90.0f, 0.0f}, 46.0f, "0");

    // The windows' buttons: two columns.
    const glm::vec2 size{280.0f, 110.0f};
    Button& hangar = MakeButton(menu, "aeroplaneBtn", Anchor::At(0.0f, 0.5f), {190.0f, 190.0f}, size, "menu_hangar", kSecondary, "hangar");
    gui.aeroplaneDot = &MakeDot(hangar.node(), "aeroplaneDot");
    MakeButton(menu, "shopBtn", Anchor::At(0.0f, 0.5f), {190.0f, 50.0f}, size, "menu_shop", kSecondary, "shop");
    Button& boxes = MakeButton(menu, "warehouseBtn", Anchor::At(0.0f, 0.5f), {190.0f, -90.0f}, size, "menu_boxes", kSecondary, "boxes");
    gui.warehouseDot = &MakeDot(boxes.node(), "warehouseDot");
    Button& quests = MakeButton(menu, "questBtn", Anchor::At(0.0f, 0.5f), {190.0f, -230.0f}, size, "menu_quests", kSecondary, "quests");
    Node& badge = MakeImage(quests.node(), "questBadge", Anchor::At(1.0f, 1.0f), {-6.0f, -6.0f}, {54.0f, 54.0f}, kDot).node();
    auto& badgeController = quests.node().AddComponent<Mission_Btn_Controller>();
    badgeController.myAnim = &badge;
    badgeController.countTxt = &MakeLabel(badge, "countTxt", Anchor::Fill(), {0, 0}, {0, 0}, 36.0f, "0");
    badge.SetActive(false);

    MakeButton(menu, "mapBtn", Anchor::At(1.0f, 0.5f), {-190.0f, 190.0f}, size, "menu_maps", kSecondary, "map");
    MakeButton(menu, "settingsBtn", Anchor::At(1.0f, 0.5f), {-190.0f, 50.0f}, size, "menu_settings", kSecondary, "settings");
    Toggle& leaderboard = MakeToggle(menu, "lbButton", Anchor::At(1.0f, 0.5f), {-190.0f, -90.0f}, size, "menu_leaderboard", kSecondary);
    leaderboard.interactable = false;  // clickable once the online account is connected
    gui.lbButton = &leaderboard;
    MakeButton(menu, "premiumBtn", Anchor::At(1.0f, 0.5f), {-190.0f, -230.0f}, size, "menu_premium", kGold, "premium");

    Button& share = MakeButton(menu, "shareBtn", Anchor::At(0.0f, 0.0f), {150.0f, 90.0f}, {220.0f, 90.0f}, "menu_share", kSecondary, "share");
    share.onClick.AddListener([] {
        if (FlyGUI::init) FlyGUI::init->Share();
    });

    // The play control: the three battle start operations run from it.
    Button& play = MakeButton(menu, "gameBtn", Anchor::At(0.5f, 0.0f), {0.0f, 140.0f}, {460.0f, 160.0f}, "menu_play", kPrimary, "play");
    play.onClick.AddListener([] {
        if (FlyGUI::init) FlyGUI::init->SwitchToGame(true);
        if (FlyGame_Controller::init) FlyGame_Controller::init->StartGame();
        if (PlayerFly_Controller::init) PlayerFly_Controller::init->StartGame();
    });
    gui.gameBtn = &play.node();

    // Hidden until the boot opens the menu.
    menu.SetActive(false);
    play.node().SetActive(false);
}

void BuildWindows(FlyGUI& gui, Node& canvas, const GameContent& content) {
    // Windows of the menu. Present and active at load, so they wake and
    // publish themselves; each hides itself on its first frame.
    Node& hangar = MakeRect(canvas, "aeroplaneWindow", Anchor::Center(), {0, 0}, {1600.0f, 900.0f});
    auto& hangarController = hangar.AddComponent<Aerocraft_WindowController>();
    hangarController.myItems = content.items;
    hangarController.myAerocrafts = content.aircraft;

    Node& maps = MakeRect(canvas, "mapWindow", Anchor::Center(), {0, 0}, {1600.0f, 900.0f});
    maps.AddComponent<Map_WindowController>().maps = content.maps;

    Node& reward = MakeFill(canvas, "rewardPanel");
    reward.AddComponent<Image>().color = glm::vec4(0.0f, 0.0f, 0.0f, 0.7f);
    auto& daily = reward.AddComponent<DailyReward>();
    daily.rewWin = &MakeRect(reward, "rewWin", Anchor::Center(), {0, 0}, {1500.0f, 860.0f});
    gui.rewardPanel = &daily;
}

void BuildDamageNumbers(World& world, Node& canvas, const GameContent& content) {
    Node& container = MakeFill(canvas, "dmgNumbers");
    const AnimationClip* pop = content.animations.Find("Dmg_Pop");
    world.pools().Register(Dmg_Controller::kPoolId, container,
                           [pop] {
                               auto number = std::make_unique<Node>("dmgNumber");
                               number->AddComponent<RectTransform>().sizeDelta = {220.0f, 70.0f};
                               auto& label = number->AddComponent<Label>();
                               label.fontSize = kDmgNumberFont;
                               label.raycastTarget = false;
                               auto& animation = number->AddComponent<Animation>();
                               if (pop) animation.clips.push_back(pop);
                               auto& dmg = number->AddComponent<Dmg_Controller>();
                               dmg.myText = &label;
                               dmg.myAnim = &animation;
                               return number;
                           },
                           kDmgNumberPrewarm);
}

// The banner that says saving fails: over every screen, in the strip along
// the bottom edge that no screen's controls use, hidden while commits
// succeed. It lets taps through to whatever lies beneath.
void BuildSaveNotice(Node& canvas) {
    Image& banner = MakeImage(canvas, "saveNotice", Anchor::At(0.5f, 0.0f), {0.0f, 25.0f}, {1000.0f, 46.0f},
                              glm::vec4(kDanger.r, kDanger.g, kDanger.b, 0.9f));
    banner.raycastTarget = false;
    Label& text = MakeLabel(banner.node(), "text", Anchor::Fill(), {0, 0}, {-20.0f, -4.0f}, 28.0f);
    text.bestFit = true;  // the system's reason may be long
    text.minFontSize = 18.0f;
    auto& notice = canvas.AddComponent<SaveNotice>();
    notice.banner = &banner.node();
    notice.text = &text;
    banner.node().SetActive(false);
}

void BuildServices(World& world, FlyGUI& gui) {
    Node& services = world.Root().CreateChild("Services");
    gui.rateApp = &services.CreateChild("rateApp").AddComponent<RateApp>();
    services.CreateChild("ads").AddComponent<Ads_Controller>();
    services.CreateChild("gps").AddComponent<GPS>();
    services.CreateChild("gameServices").AddComponent<Game_Services>();
}

}  // namespace

bool BuildScene(World& world, const GameContent& content, std::string& error) {
    WidgetArtScope art(content.widgetArt);
    Node& canvas = world.Root().CreateChild("Canvas");
    canvas.AddComponent<RectTransform>();
    auto& canvasComponent = canvas.AddComponent<Canvas>();
    canvasComponent.ApplyScreen(world.screen().widthPx, world.screen().heightPx);
    auto& gui = canvas.AddComponent<FlyGUI>();
    gui.playerAvatars = content.playerAvatars;
    gui.playerLevelIcon = content.playerLevelIcon;

    // Drawn in child order: later children lie on top.
    BuildMainMenu(gui, canvas);
    if (!BuildBattleHud(gui, canvas, content, error)) return false;
    if (!BuildResults(gui, canvas, content, error)) return false;
    BuildWindows(gui, canvas, content);
    BuildDamageNumbers(world, canvas, content);
    if (!BuildLoadingPanel(gui, canvas, content, error)) return false;
    BuildSaveNotice(canvas);
    BuildBattle(world, content, gui);
    BuildServices(world, gui);
    return true;
}

}  // namespace sky
