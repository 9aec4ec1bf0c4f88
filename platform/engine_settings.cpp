/*
 * Static accessors through which code anywhere reads and changes the engine settings. Each call
 * looks up the current world anew and works on that world's settings object, so nothing is cached
 * here and a change of world changes what the getters return. Numeric ranges are enforced on
 * writing, and the getters hand back the stored value as it is.
 */
#include "platform/engine_settings.h"

#include <algorithm>

#include "platform/world.h"

namespace sky {
namespace {
EngineSettings& Current() {
    // Stands in while there is no current world. Values set then stay here and are not copied into
    // a world that becomes current later.
    static EngineSettings detached;
    World* world = World::Current();
    return world ? world->settings() : detached;
}
}  // namespace

// With three levels the stored range is 0 to 2, so 7 becomes 2 and -1 becomes 0.
void QualitySettings::SetQualityLevel(int level) { Current().qualityLevel = std::clamp(level, 0, kLevelCount - 1); }
int QualitySettings::GetQualityLevel() { return Current().qualityLevel; }

void AudioListener::SetVolume(float volume) { Current().masterVolume = std::clamp(volume, 0.0f, 1.0f); }
float AudioListener::GetVolume() { return Current().masterVolume; }
void AudioListener::SetPause(bool paused) { Current().audioPaused = paused; }
bool AudioListener::Pause() { return Current().audioPaused; }

void DisplaySettings::SetFullscreen(bool value) { Current().fullscreen = value; }
bool DisplaySettings::Fullscreen() { return Current().fullscreen; }
void DisplaySettings::SetFrameCap(int framesPerSec) {
    Current().frameCapFps = std::clamp(framesPerSec, 0, kMaxFrameCapFps);
}
int DisplaySettings::FrameCap() { return Current().frameCapFps; }
void DisplaySettings::SetVsync(bool value) { Current().vsync = value; }
bool DisplaySettings::Vsync() { return Current().vsync; }

void RenderSettings::SetSkybox(const std::string& material) { Current().skyboxMaterial = material; }
// The reference points into the current settings object, so a later SetSkybox changes what it
// shows.
const std::string& RenderSettings::Skybox() { return Current().skyboxMaterial; }
void RenderSettings::SetAmbientLight(const glm::vec4& color) { Current().ambientLight = color; }
glm::vec4 RenderSettings::AmbientLight() { return Current().ambientLight; }
bool RenderSettings::HasSkybox() { return !Current().skyboxMaterial.empty(); }
void RenderSettings::SetSkyRotation(float degrees) { Current().skyRotationDeg = degrees; }
float RenderSettings::SkyRotation() { return Current().skyRotationDeg; }

}  // namespace sky
