// WorldCanvas_Controller: the world-space canvas of the HP lines over the
// enemies, and the once-per-second attack decision.
//
// Every enemy of a battle is registered with AddHpLine. Every frame each
// registered enemy's line is moved to the enemy; once a second each line
// turns to the camera and shows the enemy's distance to the player, and each
// enemy that is on station and not destroyed is told to start firing when it
// points within 5 degrees of the player and the player is within its
// shooting distance, and to stop otherwise. The list only grows during a
// battle (an enemy reused from its pool stands in it again); Reset empties
// it.
//
// The canvas holds the markers palette (the settings' `markersPalette`,
// standard until told otherwise). Changing it recolours every HP line the
// canvas holds, on screen or idle in the pool, before the next frame draws.
#pragma once

#include <vector>

#include "platform/scene.h"

namespace sky {

class Camera;
class Enemy;
class HpGUI;
class Image;
struct MarkerColors;

class WorldCanvas_Controller : public Component {
public:
    static WorldCanvas_Controller* init;
    static constexpr int kRepairIconPool = 504;
    static constexpr const char* kRepairIconName = "repairIcon";
    static constexpr float kAttackAngleDeg = 5.0f;

    Camera* gameCam = nullptr;
    float delayTimer = 0.0f;  // seconds since the last once-per-second pass
    Node* camTransform = nullptr;
    Node* playerTr = nullptr;  // the player's gun model
    std::vector<Enemy*> myTanksTransforms;
    int markersPalette = 0;  // a MarkersPalette index

    // The colours of the current canvas's palette; the standard ones when
    // there is no canvas.
    static const MarkerColors& Colors();
    // An index outside the palettes counts as the standard one.
    void SetMarkersPalette(int palette);

    HpGUI* AddHpLine(Enemy* _en);
    void Reset();
    void AddRepairIcon(Node* _tank);
    void RepairIconTimer(Node* _tr, Image* _img);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OncePerSecond();
    void FaceCamera(Node& line) const;
    Sequence RepairCountdown(Node* tr, Image* img);
};

}  // namespace sky
