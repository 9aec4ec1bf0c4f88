/*
 * Hands out draw variation numbers from a counter kept as a world service, and stores a material's
 * named floats in a fixed array of slots searched by name.
 */
#include "platform/render_data.h"

#include <algorithm>
#include <cstring>

#include "platform/world.h"

namespace sky {
namespace {
struct DrawVariations {
    std::uint32_t next = 0;
};
}  // namespace

// The first caller gets 0, the next 1, so the order of waking decides the numbers.
std::uint32_t NextDrawVariation(World& world) { return world.Service<DrawVariations>().next++; }

void MeshRenderer::Awake() { variation = NextDrawVariation(world()); }

void Material::SetFloat(std::string_view property, float value) {
    Property* free = nullptr;
    for (auto& p : properties) {
        if (std::string_view(p.name.data()) == property) {
            p.value = value;
            return;
        }
        if (!free && p.name[0] == '\0') free = &p;
    }
    if (!free) return;  // a material carries at most four named properties
    // One byte is kept for the terminator, because lookups read the slot's name as a C string.
    const size_t length = std::min(property.size(), free->name.size() - 1);
    std::memcpy(free->name.data(), property.data(), length);
    free->name[length] = '\0';
    free->value = value;
}

float Material::GetFloat(std::string_view property, float fallback) const {
    for (const auto& p : properties)
        if (p.name[0] != '\0' && std::string_view(p.name.data()) == property) return p.value;
    return fallback;
}

}  // namespace sky
