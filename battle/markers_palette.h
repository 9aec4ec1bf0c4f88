// The colours that carry meaning on a battle's markers: the HP line over an
// enemy (the hit points left against the part lost, the frame of an enemy
// that holds fire against one that fires), the repair countdown over an enemy
// and the critical damage number.
//
// Two palettes: the standard one, and one for colour-blind players whose
// meaningful pairs stay apart under deuteranopia and protanopia (its hues
// come from the Okabe-Ito set: sky blue, orange, yellow, all told apart along
// the blue-yellow axis those players keep). Colours are sRGB, 0 to 1, with
// alpha.
//
// The index is the settings record's `markersPalette`; an index outside the
// range reads as the standard palette.
#pragma once

#include <glm/glm.hpp>

namespace sky {

struct MarkerColors {
    glm::vec4 hpFill;       // the hit points left on an HP line
    glm::vec4 hpLost;       // the lost part of the bar, inside the frame
    glm::vec4 frameIdle;    // the frame of an enemy that holds fire
    glm::vec4 frameFiring;  // the frame of an enemy that fires
    glm::vec4 repair;       // the repair countdown over an enemy
    glm::vec4 damage;       // an ordinary damage number
    glm::vec4 damageCritical;
};

enum class MarkersPalette : int {
    standard = 0,
    colorBlind = 1,
};
constexpr int kMarkersPaletteCount = 2;

constexpr MarkerColors kStandardMarkers{
    .hpFill = {0.9f, 0.2f, 0.15f, 1.0f},
    .hpLost = {0.08f, 0.08f, 0.1f, 0.85f},
    .frameIdle = {1.0f, 1.0f, 1.0f, 1.0f},
    .frameFiring = {1.0f, 0.0f, 0.0f, 1.0f},
    .repair = {0.3f, 0.9f, 0.4f, 1.0f},
    .damage = {1.0f, 1.0f, 1.0f, 1.0f},
    .damageCritical = {1.0f, 0.0f, 0.0f, 1.0f},
};

constexpr MarkerColors kColorBlindMarkers{
    .hpFill = {0.337f, 0.706f, 0.914f, 1.0f},  // sky blue #56B4E9
    .hpLost = {0.08f, 0.08f, 0.1f, 0.85f},
    .frameIdle = {1.0f, 1.0f, 1.0f, 1.0f},
    .frameFiring = {0.902f, 0.624f, 0.0f, 1.0f},  // orange #E69F00
    .repair = {0.941f, 0.894f, 0.259f, 1.0f},     // yellow #F0E442
    .damage = {1.0f, 1.0f, 1.0f, 1.0f},
    .damageCritical = {0.902f, 0.624f, 0.0f, 1.0f},
};

// The palette of a record's index; the standard one for an index outside
// the range.
constexpr const MarkerColors& MarkerColorsOf(int palette) {
    return palette == static_cast<int>(MarkersPalette::colorBlind) ? kColorBlindMarkers : kStandardMarkers;
}

}  // namespace sky
