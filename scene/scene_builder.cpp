/*
 * Puts the whole scene together under the world's root: one canvas with the FlyGUI component, the
 * screens as its children, then the battle and the service nodes. The same gui, canvas, content
 * and error string pass through the screen builders, which fill gui's pointers as they go, so a
 * later builder can rely on what an earlier one stored. Each screen loads into its own
 * LoadedLayout in SceneLayouts, and CheckOperations goes through those layouts afterwards. The
 * first screen that fails ends the build with its error.
 */
#include "scene/scene_builder.h"

#include "ads/ads_controller.h"
#include "ads/analytics_init.h"
#include "ads/yandex_ads.h"
#include "ads/yandex_mobile_ads_interstitial.h"
#include "ads/yandex_mobile_ads_rewarded_ad.h"
#include "battle/dmg_controller.h"
#include "online/game_services.h"
#include "online/gps.h"
#include "online/rate_app.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/pool.h"
#include "scene/battle_builder.h"
#include "scene/screen_builders.h"
#include "scene/widgets.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

constexpr float kDmgNumberFont = 44.0f;
constexpr int kDmgNumberPrewarm = 24;

// Registers the pool with a factory that makes one complete number: a node with its rectangle,
// label, animation and Dmg_Controller, the last pointing at the label and animation of that same
// node.
void BuildDamageNumbers(World& world, Node& canvas, const GameContent& content) {
    Node& container = MakeFill(canvas, "dmgNumbers");
    const AnimationClip* pop = content.animations.Find("Dmg_Pop");
    world.pools().Register(
        Dmg_Controller::kPoolId, container,
        [pop] {
            auto number = std::make_unique<Node>("dmgNumber");
            number->AddComponent<RectTransform>().sizeDelta = {220.0f, 70.0f};
            auto& label = number->AddComponent<Label>();
            label.fontSize = kDmgNumberFont;
            label.raycastTarget = false;
            auto& animation = number->AddComponent<Animation>();
            // Without a Dmg_Pop clip in the content the number is still built, only with no clip
            // to play.
            if (pop) animation.clips.push_back(pop);
            auto& dmg = number->AddComponent<Dmg_Controller>();
            dmg.myText = &label;
            dmg.myAnim = &animation;
            return number;
        },
        kDmgNumberPrewarm);
}

// The ad nodes are wired by pointer: rew and inter are assigned after YandexAds has been added, so
// they are not yet set while that component is being added.
void BuildServices(World& world, FlyGUI& gui) {
    Node& services = world.Root().CreateChild("Services");
    gui.rateApp = &services.CreateChild("rateApp").AddComponent<RateApp>();
    services.CreateChild("ads").AddComponent<Ads_Controller>();
    auto& yandexAds = services.CreateChild("yandexAds").AddComponent<YandexAds>();
    yandexAds.rew = &services.CreateChild("rewardedAd").AddComponent<YandexMobileAdsRewardedAd>();
    services.CreateChild("gps").AddComponent<GPS>();
    services.CreateChild("gameServices").AddComponent<Game_Services>();
    yandexAds.inter = &services.CreateChild("interstitialAd").AddComponent<YandexMobileAdsInterstitial>();
    services.CreateChild("analytics").AddComponent<AnalyticsInit>();
}

}  // namespace

// Stops at the first layout that fails, so error speaks of that one and the layouts after it in
// the list go unchecked.
bool SceneLayouts::CheckOperations(const OperationRegistry& operations, std::string& error) const {
    for (const LoadedLayout* layout :
         {&mainMenu, &battleHud, &results, &leaderboard, &pilot, &hangar, &shop, &store, &quests, &maps, &daily,
          &settings, &loading, &ratePrompt, &saveNotice, &layoutNotice, &adCard, &premium})
        if (!layout->CheckOperations(operations, error)) return false;
    return true;
}

// On false, the canvas and whatever was built before the failure stay under the root. With null
// layouts the loaded layouts are dropped on return, so pass one to call CheckOperations later.
bool BuildScene(World& world, const GameContent& content, std::string& error, SceneLayouts* layouts) {
    SceneLayouts local;
    SceneLayouts& built = layouts ? *layouts : local;
    // A named object, so it lasts until the function returns and spans all the builders below.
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
    // Must follow BuildMainMenu, which sets gui.lbButton: with that pointer null, BuildLeaderboard
    // skips the listener that opens the window and still returns true.
    if (!BuildLeaderboard(gui, canvas, content, built.leaderboard, error)) return false;
    if (!BuildPilot(gui, canvas, content, built.pilot, error)) return false;
    if (!BuildHangar(gui, canvas, content, built.hangar, error)) return false;
    if (!BuildShop(gui, canvas, content, built.shop, error)) return false;
    if (!BuildStore(gui, canvas, content, built.store, error)) return false;
    if (!BuildQuests(gui, canvas, content, built.quests, error)) return false;
    if (!BuildMaps(gui, canvas, content, built.maps, error)) return false;
    if (!BuildDaily(gui, canvas, content, built.daily, error)) return false;
    if (!BuildSettings(gui, canvas, content, built.settings, error)) return false;
    if (!BuildPremium(gui, canvas, content, built.premium, error)) return false;
    // Placed here so that the numbers lie over the screens above, and under the loading panel,
    // prompts, notices and ad card added next.
    BuildDamageNumbers(world, canvas, content);
    if (!BuildLoadingPanel(gui, canvas, content, built.loading, error)) return false;
    if (!BuildRatePrompt(canvas, content, built.ratePrompt, error)) return false;
    if (!BuildSaveNotice(canvas, content, built.saveNotice, error)) return false;
    if (!BuildLayoutNotice(canvas, content, built.layoutNotice, error)) return false;
    if (!BuildAdCard(canvas, content, built.adCard, error)) return false;
    // Comes after the screens because gui now holds their pointers, such as the endGameWindow set
    // by BuildResults.
    BuildBattle(world, content, gui);
    BuildServices(world, gui);
    return true;
}

}  // namespace sky
