// The battle's content (content/battle.json): the models of the aircraft as
// node trees, the player aircraft's values, the enemy templates of pools 100
// to 109, the spawn points with their paths, the clouds, the cameras.
//
// A model node carries a name, a local pose, optionally a mesh with a colour,
// a tag, a box or sphere collider (sized in the node's space, scaled by the
// node's scale), a layer, and a role that tells the scene builder what the
// node is to its aircraft:
//   enemies:  wing (the four wing pieces in the order left, left, right,
//             right), propellerModel, propellerDisc, smoke, mark, shootPoint
//             (turned so its backward axis points where the nose points),
//             muzzleFlash
//   player:   gun, weaponTr, weaponMo, shootPos, ammo, skin (wears the skin
//             texture), wint (spins), hull (another outer part of the body),
//             cameraAnchor (where the battle shot sits)
// An aircraft of aircraft.json may name a model of its own ("model"): a
// body only (skin, wint and hull parts, no colliders), built around the
// player model's turret and shown in place of its skin, wint and hull parts
// while that aircraft is selected.
// Every enemy part with an "Aero_*" tag becomes a damageable part.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace sky {

struct ModelNode {
    std::string name;
    glm::vec3 position{0.0f};
    glm::vec3 euler{0.0f};  // degrees
    glm::vec3 scale{1.0f};
    std::string mesh;     // "" for an empty node
    std::string texture;  // the mesh's main texture, "" for none
    glm::vec4 color{1.0f};
    std::string tag;
    std::string role;
    std::string layer;  // "" (default), "player", "enemy"
    bool hasBoxCollider = false;
    glm::vec3 boxSize{1.0f};
    float sphereRadius = 0.0f;  // > 0: a sphere collider
    std::vector<ModelNode> children;
};

struct EnemyTemplate {
    int pool = 100;
    bool bomber = false;
    std::string model;
    int prewarm = 4;
    float maxHP = 100.0f;
    float speed = 30.0f;  // units per second; also the path playback factor
    float dmg = 6.0f;
    float armor = 0.0f;
    float shootDelay = 1.5f;
    float shootDistance = 100.0f;
};

struct SpawnPointDef {
    std::string name;
    bool perpendikula = false;
    std::vector<glm::vec3> path;  // world space; the first waypoint is where the point stands
    float pathDurationSec = 60.0f;
};

struct PlayerDef {
    std::string model;
    float shootDelaySec = 0.1f;
    float startHP = 500.0f;
    float sense = 1.2f;
    float reloadSec = 5.0f;
    std::string shootSound, reloadStartSound, reloadEndSound, dropSound;
    std::string muzzleFlash, ammoEffect, ammoTexture, bodyTexture;
};

struct CloudsDef {
    int count = 24;
    float speed = 20.0f;
    float intensity = 0.8f;
    float maxDistance = 600.0f;
    float sideDistance = 250.0f;
    float upDistance = 120.0f;
    std::string mesh = "quad";
    std::string material = "clouds/white";
};

struct CameraShotDef {
    glm::vec3 position{0.0f};
    glm::vec3 lookAt{0.0f, 0.0f, 1.0f};
    float fieldOfViewDeg = 60.0f;
};

struct BattleContent {
    PlayerDef player;
    int playerShellPrewarm = 160;
    int enemyShellPrewarm = 40;
    std::string playerImpactSound;
    std::string enemyImpactSound;
    std::vector<EnemyTemplate> enemies;  // pools 100 to 109, each once
    std::vector<SpawnPointDef> spawnPoints;
    CloudsDef clouds;
    CameraShotDef menuCamera;
    glm::vec3 menuOrbitPivot{0.0f};
    float battleFieldOfViewDeg = 60.0f;
    float battleFollowSpeed = 400.0f;
    float battleFollowRotation = 20.0f;
    float cameraBlendSec = 1.0f;
    ModelNode sea;
    std::map<std::string, ModelNode> models;
};

struct GameContent;

// Reads content/battle.json into `battle`; false with the file and field of
// the first problem.
bool LoadBattleContent(GameContent& content, BattleContent& battle, std::string& error);

}  // namespace sky
