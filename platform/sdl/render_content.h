// What the scene renderer draws that the scene names but does not describe:
// skies, cloud materials, particle effects, trails and how textures tile,
// read from content/render.json.
//
// Provides:
//   SkyDefinition, CloudDefinition, EffectDefinition, TrailDefinition.
//   RenderContent: Load() reads render.json under the resource root and
//     checks every field; a missing or malformed file or field gives false
//     with "render.json: <field path>: <what is wrong>" and leaves the content
//     as it was. Sky(), Cloud(), Effect() look a name up for drawing: an empty
//     sky name is the default sky; a name the file does not hold falls back to
//     the file's default of that kind and is reported once per name (a
//     diagnostic: content faults are shown whatever the game's debug switch
//     says), never a failure. Before a successful load every lookup gives a
//     built-in definition.
//
// Units: colours linear 0 to 1 (RGB, or RGBA with alpha as opacity), world
// units for sizes and distances, seconds, degrees.
//
// Threading: main loop (the thread that renders).
#pragma once

#include <glm/glm.hpp>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

struct SkyDefinition {
    glm::vec3 zenith{0.25f, 0.45f, 0.85f};
    glm::vec3 horizon{0.75f, 0.85f, 0.95f};
    glm::vec3 ground{0.2f, 0.3f, 0.4f};        // below the horizon
    glm::vec3 sunDirection{0.3f, 0.8f, 0.5f};  // towards the sun, unit length, before the sky's rotation
    glm::vec3 sunColor{1.0f, 0.95f, 0.85f};    // also the light the sun casts
    float sunSizeDeg = 2.5f;                   // angular radius of the disc
    float ambientScale = 1.0f;                 // share of the scene's ambient light this sky lets through
    glm::vec3 fog{0.75f, 0.85f, 0.95f};        // what distant meshes fade into
    float fogStartUnits = 300.0f;
    float fogEndUnits = 1500.0f;  // beyond it a mesh is all fog
    float cirrus = 0.3f;          // 0 to 1: high streaks that turn with the sky
    float stars = 0.0f;           // 0 to 1
};

struct CloudDefinition {
    std::string texture = "puffs/cumulus";  // a texture of the cache
    glm::vec4 color{1.0f};
};

struct EffectDefinition {
    enum class Kind { Flash, Sparks, Smoke, Fire };
    Kind kind = Kind::Flash;
    glm::vec4 color{1.0f};
    float sizeUnits = 1.0f;         // a particle's size when it is born
    int count = 8;                  // particles in flight at once (before the quality cut)
    float speedUnitsPerSec = 4.0f;  // how fast they leave the emitter
    float lifeSec = 0.3f;           // one particle's life
};

struct TrailDefinition {
    float widthUnits = 0.25f;  // at the head; the tail tapers to nothing
    float headAlpha = 0.8f;    // the tail fades to 0
};

class RenderContent {
public:
    static constexpr const char* kFileName = "render.json";

    std::map<std::string, SkyDefinition> skies;
    std::map<std::string, CloudDefinition> clouds;
    std::map<std::string, EffectDefinition> effects;
    TrailDefinition trail;
    // World units one repeat of a texture spans on a mesh (textures not
    // listed follow the mesh's own 0 to 1 coordinates).
    std::map<std::string, float> textureRepeatUnits;
    std::string defaultSky;
    std::string defaultCloud;
    std::string defaultEffect;
    // The pictures of the rich text's inline sprite tags: "<sprite=N>" draws
    // entry N (content picture paths); an index past the list draws nothing.
    std::vector<std::string> inlineSprites;

    // Reads render.json under the resource root.
    bool Load(std::string& error);
    // The same from a text; `fileName` names it in messages.
    bool Parse(std::string_view text, std::string& error, const std::string& fileName = kFileName);

    const SkyDefinition& Sky(const std::string& name) const;
    const CloudDefinition& Cloud(const std::string& name) const;
    const EffectDefinition& Effect(const std::string& name) const;
    // 0 when the texture follows the mesh's coordinates.
    float RepeatUnits(const std::string& texture) const;

private:
    using NameSet = std::set<std::string, std::less<>>;
    template <class T>
    const T& Lookup(const std::map<std::string, T>& table, const std::string& name, const std::string& fallback,
                    const char* kind, NameSet& reported) const;
    // Names already reported, so a frame that draws one again costs nothing.
    mutable NameSet reportedSkies;
    mutable NameSet reportedClouds;
    mutable NameSet reportedEffects;
};

}  // namespace sky
