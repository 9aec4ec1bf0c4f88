// FlyGame_Controller: turns the menu scene into a battle and back.
//
// It cuts between the menu's and the battle's virtual camera, spawns enemies
// from pools 100 to 109 at free spawn points on a timer that shortens by
// 0.1 s with every attempt (20 s at the start, no lower bound), ends the
// battle when the player's aircraft is destroyed, and keeps the clouds
// drifting past the camera in the menu and in battle.
//
//   | State   | Entered by                       | What runs                          | Left by            |
//   |---------|----------------------------------|------------------------------------|--------------------|
//   | Menu    | launch; MenuCamera               | clouds; menu camera                | StartGame          |
//   | Battle  | StartGame (and the aircraft's)   | clouds; spawning; battle camera    | EndGame            |
//   | Results | EndGame                          | clouds; menu camera; no spawning   | MenuCamera         |
//
// Published as `init` on its first frame.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"

namespace sky {

class Camera;
class Enemy;
class MeshRenderer;
class Point_Controller;
class VirtualCamera;

class FlyGame_Controller : public Component {
public:
    static FlyGame_Controller* init;
    static constexpr int kFirstEnemyPool = 100;
    static constexpr int kLastEnemyPool = 109;
    static constexpr float kFirstSpawnIntervalSec = 20.0f;
    static constexpr float kIntervalStepSec = 0.1f;

    VirtualCamera* menuCam = nullptr;
    VirtualCamera* gameCam = nullptr;
    Camera* mainCamera = nullptr;  // clouds copy its rotation
    std::vector<Node*> clouds;
    float cloudSpeed = 20.0f;     // units per second along the world's back axis
    float cloudyIntens = 0.8f;    // chance 0 to 1 that a respawned cloud shows
    float maxDistance = 600.0f;   // clouds behind this respawn this far ahead
    float sideDistance = 250.0f;  // random sideways spread beyond a 10-unit lane
    float upDistance = 120.0f;    // random vertical spread
    std::vector<Point_Controller*> points;
    float spwnSpeed = kFirstSpawnIntervalSec;  // seconds between spawn attempts
    float spwnTimer = 0.0f;
    bool gameStarted = false;
    int spawnedCount = 0;

    void StartGame();
    void EndGame();
    void MenuCamera();
    void UpdateClouds(const std::string& _cloud, float _cloudIntensity, float _cloudSpeed);
    void SpawnTimer();
    void SpawnEnemy();

    // The pool a spawn of count n draws from (n from 1).
    static int PoolForSpawn(int n);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void DriftClouds(float stepSec);
    void RespawnCloud(Node& cloud);
    std::vector<int> freePoints;  // reused by SpawnEnemy
    std::vector<Enemy*> active;   // reused by EndGame
};

}  // namespace sky
