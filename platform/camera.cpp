#include "platform/camera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/world.h"

namespace sky {

float Camera::Aspect() const {
    const World* w = node().world();
    if (!w) return 16.0f / 9.0f;
    const ScreenSize& screen = w->screen();
    return screen.heightPx > 0 ? static_cast<float>(screen.widthPx) / static_cast<float>(screen.heightPx) : 1.0f;
}

glm::mat4 Camera::ViewMatrix() const {
    // The scene's forward is +Z; the view space of the projection below looks
    // along +Z too, so the view is just the inverse of the eye's pose.
    glm::mat4 eye = glm::translate(glm::mat4(1.0f), node().Position()) * glm::mat4_cast(node().Rotation());
    return glm::inverse(eye);
}

glm::mat4 Camera::ProjectionMatrix() const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfViewDeg), Aspect(), nearClip, farClip);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& worldPosition) const {
    glm::vec3 view = glm::vec3(ViewMatrix() * glm::vec4(worldPosition, 1.0f));
    const World* w = node().world();
    ScreenSize screen = w ? w->screen() : ScreenSize{};
    float depth = view.z;
    if (std::fabs(depth) < 1e-6f) depth = depth < 0 ? -1e-6f : 1e-6f;
    float tanHalf = std::tan(glm::radians(fieldOfViewDeg) * 0.5f);
    float ndcX = view.x / (depth * tanHalf * Aspect());
    float ndcY = view.y / (depth * tanHalf);
    return glm::vec3((ndcX * 0.5f + 0.5f) * static_cast<float>(screen.widthPx),
                     (ndcY * 0.5f + 0.5f) * static_cast<float>(screen.heightPx), view.z);
}

}  // namespace sky
