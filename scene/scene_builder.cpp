#include "scene/scene_builder.h"

#include "ads/ads_controller.h"
#include "battle/dmg_controller.h"
#include "meta/daily_reward.h"
#include "meta/map_window_controller.h"
#include "online/game_services.h"
#include "online/gps.h"
#include "online/rate_app.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/pool.h"
#include "progression/aerocraft_window_controller.h"
#include "scene/battle_builder.h"
#include "scene/screen_builders.h"
#include "scene/widgets.h"
#include "shell/fly_gui.h"
#include "shell/save_notice.h"

namespace sky {
namespace {

const glm::vec4 kDanger{0.86f, 0.18f, 0.16f, 1.0f};

constexpr float kDmgNumberFont = 44.0f;
constexpr int kDmgNumberPrewarm = 24;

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

bool SceneLayouts::CheckOperations(const OperationRegistry& operations, std::string& error) const {
    for (const LoadedLayout* layout : {&mainMenu, &battleHud, &results, &loading})
        if (!layout->CheckOperations(operations, error)) return false;
    return true;
}

bool BuildScene(World& world, const GameContent& content, std::string& error, SceneLayouts* layouts) {
    SceneLayouts local;
    SceneLayouts& built = layouts ? *layouts : local;
    WidgetArtScope art(content.widgetArt);
    Node& canvas = world.Root().CreateChild("Canvas");
    canvas.AddComponent<RectTransform>();
    auto& canvasComponent = canvas.AddComponent<Canvas>();
    canvasComponent.ApplyScreen(world.screen().widthPx, world.screen().heightPx);
    auto& gui = canvas.AddComponent<FlyGUI>();
    gui.playerAvatars = content.playerAvatars;
    gui.playerLevelIcon = content.playerLevelIcon;

    // Drawn in child order: later children lie on top.
    if (!BuildMainMenu(gui, canvas, content, built.mainMenu, error)) return false;
    if (!BuildBattleHud(gui, canvas, content, built.battleHud, error)) return false;
    if (!BuildResults(gui, canvas, content, built.results, error)) return false;
    BuildWindows(gui, canvas, content);
    BuildDamageNumbers(world, canvas, content);
    if (!BuildLoadingPanel(gui, canvas, content, built.loading, error)) return false;
    BuildSaveNotice(canvas);
    BuildBattle(world, content, gui);
    BuildServices(world, gui);
    return true;
}

}  // namespace sky
