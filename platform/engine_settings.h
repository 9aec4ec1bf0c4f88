// Engine-wide settings the game sets: rendering quality level, master audio
// volume, fullscreen and the scene's sky material.
//
// Provides: QualitySettings (levels 0 Low, 1 Medium, 2 High; a level outside
// the range is brought to the nearest one), AudioListener (master volume 0 to
// 1) and RenderSettings (the sky material's content identifier and the
// ambient light colour), DisplaySettings (fullscreen or a window; the desktop
// window follows it, and its own fullscreen key changes it). The renderer,
// the audio device and the window read them each frame; setting them takes
// effect on the next frame.
//
// Threading: main loop only. Values live in the current world.
#pragma once

#include <glm/glm.hpp>
#include <string>

namespace sky {

struct EngineSettings {
    int qualityLevel = 1;
    float masterVolume = 1.0f;
    bool fullscreen = false;
    std::string skyboxMaterial;
    float skyRotationDeg = 0.0f;  // the sky material's "_Rotation"
    glm::vec4 ambientLight{0.7f, 0.77f, 0.91f, 1.0f};
};

class QualitySettings {
public:
    static constexpr int kLevelCount = 3;
    static void SetQualityLevel(int level);
    static int GetQualityLevel();
};

class AudioListener {
public:
    static void SetVolume(float volume);
    static float GetVolume();
};

class DisplaySettings {
public:
    static void SetFullscreen(bool value);
    static bool Fullscreen();
};

class RenderSettings {
public:
    static void SetSkybox(const std::string& material);
    static const std::string& Skybox();
    static void SetAmbientLight(const glm::vec4& color);
    static glm::vec4 AmbientLight();
    // The sky material's "_Rotation" property, degrees; false without a sky.
    static bool HasSkybox();
    static void SetSkyRotation(float degrees);
    static float SkyRotation();
};

}  // namespace sky
