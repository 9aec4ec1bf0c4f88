// The builders of the interface's screens, one file each (scene/*_builder.cpp):
// each loads its layout from content/Interface/, binds its component's fields
// to the nodes by path and wires the listeners the code owns; `layout` is
// what it loaded. False, with a message naming the file and the node, when
// the layout is broken or lacks what the code needs.
#pragma once

#include <string>

#include "platform/layout.h"
#include "platform/scene.h"
#include "scene/content.h"
#include "shell/fly_gui.h"

namespace sky {

bool BuildMainMenu(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildBattleHud(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildResults(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildLoadingPanel(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildLeaderboard(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildPilot(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildHangar(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildStore(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildShop(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildQuests(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildMaps(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildDaily(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildSettings(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildPremium(FlyGUI& gui, Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);

bool BuildSaveNotice(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildRatePrompt(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildLayoutNotice(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);
bool BuildAdCard(Node& canvas, const GameContent& content, LoadedLayout& layout, std::string& error);

}  // namespace sky
