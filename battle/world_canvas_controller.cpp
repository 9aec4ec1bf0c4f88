/*
 * Ties the battle's enemies to pooled HP lines through one list of raw pointers: AddHpLine
 * appends, Update and OncePerSecond walk it, and Reset empties it. Awake takes the camera node and
 * Start the player's gun once, so both sources have to be in place by then. Repair icons stay out
 * of the list; a sequence moves, drains and returns each one it is started for.
 */
#include "battle/world_canvas_controller.h"

#include <cmath>

#include "battle/enemy.h"
#include "battle/hp_gui.h"
#include "battle/markers_palette.h"
#include "battle/player_fly_controller.h"
#include "platform/camera.h"
#include "platform/number_format.h"
#include "platform/pool.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace sky {

WorldCanvas_Controller* WorldCanvas_Controller::init = nullptr;

void WorldCanvas_Controller::Awake() {
    init = this;
    myTanksTransforms.reserve(512);  // a long battle's registrations, without growing
    if (gameCam) camTransform = &gameCam->node();
}

void WorldCanvas_Controller::Start() {
    if (PlayerFly_Controller::init) playerTr = PlayerFly_Controller::init->weaponMo;
}

void WorldCanvas_Controller::OnDestroy() {
    // A newer canvas may already have taken init in its own Awake; its pointer is left alone.
    if (init == this) init = nullptr;
}

void WorldCanvas_Controller::FaceCamera(Node& line) const {
    if (!camTransform) return;
    const glm::vec3 toCamera = camTransform->Position() - line.Position();
    // At almost zero distance there is no direction to look in, so the old rotation stays.
    if (glm::length(toCamera) > 1e-4f) line.SetRotation(LookRotation(toCamera));
}

const MarkerColors& WorldCanvas_Controller::Colors() {
    return MarkerColorsOf(init ? init->markersPalette : static_cast<int>(MarkersPalette::standard));
}

void WorldCanvas_Controller::SetMarkersPalette(int palette) {
    markersPalette = palette >= 0 && palette < kMarkersPaletteCount ? palette : 0;
    const MarkerColors& colors = MarkerColorsOf(markersPalette);
    // The pools keep their lines and icons under this node, taken or not.
    for (const auto& child : node().children()) {
        // Lines are recognised by component but repair icons by node name, so a renamed icon would
        // keep its old colour.
        if (auto* line = child->GetComponent<HpGUI>()) {
            line->ApplyColors(colors);
        } else if (child->name == kRepairIconName) {
            if (auto* image = child->GetComponent<Image>()) image->color = colors.repair;
        }
    }
}

HpGUI* WorldCanvas_Controller::AddHpLine(Enemy* _en) {
    // Registered before a line is taken: with none to be had, the enemy still gets its attack
    // orders.
    myTanksTransforms.push_back(_en);
    Node* line = world().pools().Take(HpGUI::kPoolId);
    if (!line) return nullptr;
    FaceCamera(*line);
    line->SetParent(&node(), /*worldPositionStays=*/true);
    return line->GetComponent<HpGUI>();
}

void WorldCanvas_Controller::Reset() { myTanksTransforms.clear(); }

void WorldCanvas_Controller::Update() {
    if (myTanksTransforms.empty()) return;
    delayTimer += Time::DeltaTime();
    if (delayTimer > 1.0f) {
        OncePerSecond();
        // Overshoot is dropped: a pass at 1.02 s restarts from 0, not 0.02.
        delayTimer = 0.0f;
    }
    // Later entries run last: when two drive the same line the later wins.
    for (Enemy* enemy : myTanksTransforms)
        if (enemy && enemy->myHp) enemy->myHp->node().SetPosition(enemy->node().Position());
}

void WorldCanvas_Controller::OncePerSecond() {
    for (Enemy* enemy : myTanksTransforms) {
        if (!enemy) continue;
        if (enemy->myHp) FaceCamera(enemy->myHp->node());
        // Without a player the vector is zero, so d is 0, the angle stays 180 and the enemy is
        // told to stop.
        const glm::vec3 toPlayer = playerTr ? playerTr->Position() - enemy->node().Position() : glm::vec3(0.0f);
        const float d = glm::length(toPlayer);
        if (enemy->myHp && enemy->myHp->distTxt) enemy->myHp->distTxt->SetText(FormatNumber(d, "0.0") + "m.");
        if (!enemy->onPosition || enemy->destroyed) continue;
        const glm::vec3 forward = enemy->node().Forward();
        float angleDeg = 180.0f;
        if (d > 1e-4f) {
            const float cosine = glm::dot(toPlayer / d, glm::normalize(forward));
            // Rounding can push the cosine just past 1, where acos gives NaN; the comparison below
            // would then fail for an enemy aimed straight at the player.
            angleDeg = glm::degrees(std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))));
        }
        // Both limits are strict: 4 degrees at distance 50 with shootDistance 60 attacks, exactly
        // 5 degrees does not.
        if (angleDeg < kAttackAngleDeg && d < enemy->shootDistance) {
            enemy->StartAttack();
        } else {
            enemy->StopAttack();
        }
    }
}

void WorldCanvas_Controller::AddRepairIcon(Node* /*_tank*/) {
    Node* icon = world().pools().Take(kRepairIconPool);
    if (!icon) return;
    if (auto* image = icon->GetComponent<Image>()) image->color = Colors().repair;
    FaceCamera(*icon);
    icon->SetParent(&node(), /*worldPositionStays=*/true);
}

void WorldCanvas_Controller::RepairIconTimer(Node* _tr, Image* _img) { StartSequence(RepairCountdown(_tr, _img)); }

// Takes about a hundred steps of 0.1 s, the fill falling from 1 (at s = 5 it is 0.5). Both
// pointers are read again after each wait, so their objects must outlive the countdown.
Sequence WorldCanvas_Controller::RepairCountdown(Node* tr, Image* img) {
    float s = 10.0f;
    while (s > 0.0f) {
        if (img) {
            img->SetFillAmount(s / 10.0f);
            if (tr) img->node().SetPosition(tr->Position());
            FaceCamera(img->node());
        }
        co_await Wait(0.1f);
        s -= 0.1f;
    }
    if (img && img->node().activeSelf()) world().pools().Return(kRepairIconPool, img->node());
}

}  // namespace sky
