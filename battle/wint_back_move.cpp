/*
 * Start caches the mesh renderer; each Update subtracts frame time, so after 2 seconds offset x is
 * 2.
 */
#include "battle/wint_back_move.h"

#include "platform/render_data.h"
#include "platform/world.h"

namespace sky {

void WintBackMove::Start() { myMesh = node().GetComponent<MeshRenderer>(); }

void WintBackMove::Update() {
    mover -= Time::DeltaTime();
    if (myMesh) myMesh->material.mainTextureOffset = glm::vec2(-mover, 0.0f);
}

}  // namespace sky
