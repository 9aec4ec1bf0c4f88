/*
 * Drifts the clouds every frame and, while both this controller and the player's aircraft are
 * started, counts time up to the next enemy. A spawn claims a free point through its status flag,
 * takes an aircraft from a pool chosen by the running count, and sets it on the point's path or
 * far out to fly in. StartGame fills the timer, EndGame sends the active enemies off and resets
 * the pacing, and MenuCamera clears the started flag.
 */
#include "battle/fly_game_controller.h"

#include <algorithm>

#include "battle/enemy.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "battle/world_canvas_controller.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/operations.h"
#include "platform/path_animation.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/render_data.h"
#include "platform/virtual_camera.h"
#include "platform/world.h"

namespace sky {

FlyGame_Controller* FlyGame_Controller::init = nullptr;

void FlyGame_Controller::Start() {
    init = this;
    SKY_EXPOSE(FlyGame_Controller, StartGame);
    SKY_EXPOSE(FlyGame_Controller, EndGame);
    SKY_EXPOSE(FlyGame_Controller, MenuCamera);
}

void FlyGame_Controller::OnDestroy() {
    // The check keeps a dying instance from clearing the pointer after another one has published
    // itself.
    if (init == this) init = nullptr;
}

// ---------------------------------------------------------------- per frame

void FlyGame_Controller::Update() {
    DriftClouds(Time::DeltaTime());
    if (gameStarted && PlayerFly_Controller::init && PlayerFly_Controller::init->gameStarted) SpawnTimer();
}

void FlyGame_Controller::DriftClouds(float stepSec) {
    const glm::quat cameraRotation = mainCamera ? mainCamera->node().Rotation() : glm::quat(1, 0, 0, 0);
    for (Node* cloud : clouds) {
        if (!cloud) continue;
        cloud->SetPosition(cloud->Position() + glm::vec3(0.0f, 0.0f, -1.0f) * (stepSec * cloudSpeed));
        cloud->SetRotation(cameraRotation);
        // Hidden clouds drift and respawn too, so a cloud that lost its visibility draw gets a new
        // one on the next pass.
        if (cloud->Position().z < -maxDistance) RespawnCloud(*cloud);
    }
}

void FlyGame_Controller::RespawnCloud(Node& cloud) {
    // Drawn in this order: scale x, scale y, side, spread, height, visibility.
    const float scaleX = static_cast<float>(Random::Range(30, 50));
    const float scaleY = static_cast<float>(Random::Range(15, 30));
    cloud.localScale = glm::vec3(scaleX, scaleY, 1.0f);
    const float s = Random::Range(0.0f, 1.0f);
    const float d = Random::Range(0.0f, sideDistance);
    const float u = Random::Range(-upDistance, upDistance);
    // The 10-unit offset keeps clouds out of the middle lane: s = 0.7 and d = 40 give x = -50, s =
    // 0.2 gives x = 50.
    cloud.SetPosition(glm::vec3(s >= 0.5f ? -(d + 10.0f) : d + 10.0f, u, maxDistance));
    cloud.SetActive(Random::Range(0.0f, 1.0f) < cloudyIntens);
}

void FlyGame_Controller::UpdateClouds(const std::string& _cloud, float _cloudIntensity, float _cloudSpeed) {
    Debug::Log("Work");
    cloudSpeed = _cloudSpeed;
    // Stored as well as used below, because RespawnCloud draws against it from now on.
    cloudyIntens = _cloudIntensity;
    for (Node* cloud : clouds) {
        if (!cloud) continue;
        cloud->SetActive(false);
        if (_cloudIntensity > Random::Range(0.0f, 1.0f)) cloud->SetActive(true);
        if (auto* renderer = cloud->GetComponent<MeshRenderer>()) renderer->material.name = _cloud;
    }
}

// ---------------------------------------------------------------- spawning

void FlyGame_Controller::SpawnTimer() {
    spwnTimer += Time::DeltaTime();
    if (spwnTimer >= spwnSpeed) {
        SpawnEnemy();
        spwnTimer = 0.0f;
        spwnSpeed -= kIntervalStepSec;  // also after an attempt that found no free point
    }
}

// n / 10 is an integer division and the upper bound is exclusive, so the choice widens by one pool
// every ten spawns: n = 25 draws from 100 and 101, n = 100 from all ten. From n = 110 the draw can
// pass the last pool, and the clamp folds those results into 109.
int FlyGame_Controller::PoolForSpawn(int n) {
    const int id = Random::Range(kFirstEnemyPool, kFirstEnemyPool + n / 10);
    return std::min(id, kLastEnemyPool);
}

void FlyGame_Controller::SpawnEnemy() {
    freePoints.clear();
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i] && !points[i]->status) freePoints.push_back(static_cast<int>(i));
    // Leaves before the count rises, so attempts with every point taken do not bring the later
    // pools closer.
    if (freePoints.empty()) return;

    spawnedCount += 1;
    const int n = spawnedCount;
    const int id = PoolForSpawn(n);
    Debug::Logf("spawnID: {} / spawnCount: {}", id, n);
    Point_Controller& spawn = *points[static_cast<size_t>(
        freePoints[static_cast<size_t>(Random::Range(0, static_cast<int>(freePoints.size())))])];
    // Claimed before the aircraft is taken; the failure branch below must release it, or the point
    // would stay occupied with nobody on it.
    spawn.status = true;

    Node* object = world().pools().Take(id);
    Enemy* enemy = object ? object->GetComponent<Enemy>() : nullptr;
    if (!enemy) {
        spawn.status = false;
        return;
    }
    // Assigned before InitEnemy, which expects the aircraft to have its HP line already.
    if (WorldCanvas_Controller::init) enemy->myHp = WorldCanvas_Controller::init->AddHpLine(enemy);
    Node& pointNode = spawn.node();
    if (spawn.perpendikula) {
        if (PathAnimation* path = spawn.Path()) {
            // The path runs at the aircraft's own speed factor and restarts, so the aircraft
            // begins at the path's start.
            path->timeScale = enemy->speed;
            path->Restart();
        }
        object->SetParent(&pointNode, /*worldPositionStays=*/true);
        object->SetPosition(pointNode.Position());
        object->SetRotation(pointNode.Rotation());
    } else {
        const glm::vec3 at = pointNode.Position();
        // Starts the aircraft well outside the point, at height 0, and leaves the approach to its
        // own flight: a point at (20, 8, 60) gives a start at (100, 0, 600).
        object->SetPosition(glm::vec3(at.x * 5.0f, 0.0f, at.z * 10.0f));
    }
    enemy->InitEnemy(&pointNode);
    enemy->lookTOPath = spawn.perpendikula;
}

// ---------------------------------------------------------------- battle start and end

void FlyGame_Controller::StartGame() {
    if (menuCam) menuCam->SetEnabled(false);
    if (gameCam) gameCam->SetEnabled(true);
    gameStarted = true;
    spwnTimer = spwnSpeed;  // the first attempt comes on the first frame both have started
}

void FlyGame_Controller::EndGame() {
    if (menuCam) menuCam->SetEnabled(true);
    if (gameCam) gameCam->SetEnabled(false);
    // This is what stops the spawning: the controller's own gameStarted stays set until
    // MenuCamera, but Update needs both flags.
    if (PlayerFly_Controller::init) PlayerFly_Controller::init->gameStarted = false;
    active.clear();
    // Pooled aircraft are inactive and therefore left out; only those in the air are told that the
    // player lost.
    world().Root().GetComponentsInChildren<Enemy>(active, /*includeInactive=*/false);
    for (Enemy* enemy : active) enemy->EnemyWin();
    if (WorldCanvas_Controller::init) WorldCanvas_Controller::init->Reset();
    // The interval shrinks throughout a battle, so without this the next one would start at the
    // pace the last one reached.
    spwnSpeed = kFirstSpawnIntervalSec;
    spwnTimer = 0.0f;
    spawnedCount = 0;
    for (Point_Controller* spawn : points)
        if (spawn) spawn->status = false;
}

void FlyGame_Controller::MenuCamera() { gameStarted = false; }

}  // namespace sky
