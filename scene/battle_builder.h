// Builds the battle half of the scene from the battle content: the player's
// aircraft and its turret, the cameras, the enemy templates of pools 100 to
// 109, the shell, effect, HP line and repair icon pools, the spawn points
// with their paths, the clouds, the sea, and the battle controller and world
// markers that tie them together.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/world.h"
#include "scene/battle_content.h"
#include "scene/content.h"

namespace sky {

class FlyGUI;

// The nodes a model's roles name, gathered while the model is built.
struct BuiltModel {
    Node* root = nullptr;
    std::map<std::string, std::vector<Node*>> roles;
    std::vector<Node*> tagged;  // nodes with a tag, in tree order
    Node* First(const std::string& role) const;
};

// Builds `model` under `parent`: nodes, meshes, colliders (on `colliderLayer`
// unless the node names its own).
BuiltModel BuildModel(Node& parent, const ModelNode& model, int colliderLayer);

// The whole battle; `gui` gets its references to the battle's parts.
void BuildBattle(World& world, const GameContent& content, FlyGUI& gui);

}  // namespace sky
