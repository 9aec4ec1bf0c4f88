// Engine-wide settings the game sets: rendering quality level, master audio
// volume, fullscreen, the frame cap and vsync, and the scene's sky material.
//
// Provides: QualitySettings (levels 0 Low, 1 Medium, 2 High; a level outside
// the range is brought to the nearest one), AudioListener (master volume 0 to
// 1, and a pause that silences without changing it) and RenderSettings (the sky material's content identifier and the
// ambient light colour), DisplaySettings (fullscreen or a window; the desktop
// window follows it, and its own fullscreen key changes it; the frame cap the
// desktop loop paces real-time frames to, 0 for none; vertical sync, which
// the desktop window's swap interval follows). The renderer,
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
    bool audioPaused = false;  // silent, whatever the master volume (a full-screen ad)
    bool fullscreen = false;
    int frameCapFps = 60;  // 0: frames as fast as they come
    bool vsync = true;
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
    // Silences every sound without touching the volume the player set, so
    // that lifting the pause brings back exactly that volume.
    static void SetPause(bool paused);
    static bool Pause();
};

class DisplaySettings {
public:
    static constexpr int kMaxFrameCapFps = 1000;
    static void SetFullscreen(bool value);
    static bool Fullscreen();
    // Frames a second; 0 or less is no cap, more than kMaxFrameCapFps is
    // kMaxFrameCapFps. Only a loop that runs in real time is paced: the
    // headless game and tests step game time.
    static void SetFrameCap(int framesPerSec);
    static int FrameCap();
    static void SetVsync(bool value);
    static bool Vsync();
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
