// Render data: what the renderer draws, set by game code.
//
// Provides:
//   Material: a colour, a main texture (content name) with its offset (the
//     scroll of the ammunition belt and the propeller discs), and named float
//     properties such as the sky's "_Rotation" (degrees).
//   MeshRenderer: a mesh by content name with its own material (an
//     instance: changing it changes this renderer only). `visible` hides the
//     mesh without deactivating the node.
//   NextDrawVariation: numbers that tell apart objects drawn alike (which
//     puff of a cloud texture a cloud shows, how an effect's particles
//     scatter), given in the order the objects wake. A run of the game is
//     the same pictures every time, which numbers taken from the objects'
//     addresses would not give.
//   The sky material lives in RenderSettings (engine_settings.h) by name; its
//     rotation is EngineSettings::skyRotationDeg.
//
// Threading: main loop only.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace sky {

struct Material {
    std::string name;
    glm::vec4 color{1.0f};
    std::string mainTexture;
    glm::vec2 mainTextureOffset{0.0f};

    // Named float properties ("_Rotation"); a small fixed set, no allocation.
    void SetFloat(std::string_view property, float value);
    float GetFloat(std::string_view property, float fallback = 0.0f) const;

private:
    struct Property {
        std::array<char, 24> name{};
        float value = 0.0f;
    };
    std::array<Property, 4> properties{};
};

class MeshRenderer : public Component {
public:
    std::string mesh;  // content name
    Material material;
    bool visible = true;
    std::uint32_t variation = 0;  // from NextDrawVariation when it wakes

protected:
    void Awake() override;
};

std::uint32_t NextDrawVariation(World& world);

}  // namespace sky
