// Builds the game's one scene from its content: the interface (loading
// panel, main menu, battle HUD, results and the windows), the world (player
// aircraft, cameras), the pools, and the wiring of controls to operations.
//
// The scene is built whole before it wakes (World::LoadScene), so every
// component's references are set before any Awake runs. Names follow the
// fields that refer to the nodes, so a path reaches each control
// ("Canvas/mainMenu/gameBtn").
#pragma once

#include <string>

#include "platform/layout.h"
#include "platform/world.h"
#include "scene/content.h"

namespace sky {

// The layouts the screens were built from.
struct SceneLayouts {
    LoadedLayout mainMenu;
    LoadedLayout battleHud;
    LoadedLayout results;
    LoadedLayout leaderboard;
    LoadedLayout pilot;
    LoadedLayout hangar;
    LoadedLayout store;
    LoadedLayout daily;
    LoadedLayout shop;
    LoadedLayout quests;
    LoadedLayout maps;
    LoadedLayout settings;
    LoadedLayout loading;
    LoadedLayout ratePrompt;
    LoadedLayout saveNotice;
    LoadedLayout layoutNotice;
    LoadedLayout adCard;
    LoadedLayout premium;

    // False, naming the file and the listener, when a layout names an
    // operation the registry lacks. The battle's components expose theirs
    // when they first wake, so this is meaningful once the menu is open.
    bool CheckOperations(const OperationRegistry& operations, std::string& error) const;
};

// False, with a message naming the layout file and the node, when a screen's
// layout is broken or lacks a node or a component its builder needs; the
// scene is then not to be loaded. `layouts`, when given, receives what the
// screens were built from.
bool BuildScene(World& world, const GameContent& content, std::string& error, SceneLayouts* layouts = nullptr);

}  // namespace sky
