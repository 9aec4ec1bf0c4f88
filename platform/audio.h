// Audio as data: sources and one-shot sounds, kept as events for the sound
// device.
//
// Provides:
//   AudioSource: a component with a clip name, loop flag and volume; Play
//     and Stop. IsPlaying is true from Play until Stop for a looping source,
//     and for clipLengthSec after Play for a one-time one.
//   Audio::PlayClipAtPoint: a one-shot sound at a world position.
//   AudioLog: the world's record of what was asked to sound (starts, stops,
//     one-shots) in order, in a fixed ring of the latest kCapacity events,
//     for the desktop sound device and for tests. The master volume is
//     AudioListener's (engine_settings.h).
// Headless, nothing is heard: the events are the whole of it.
//
// Threading: main loop only. Recording allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>

#include "platform/scene.h"

namespace sky {

struct AudioEvent {
    enum class Kind : std::uint8_t { Start, Stop, OneShot };
    Kind kind = Kind::OneShot;
    std::array<char, 40> clip{};  // the clip's name, cut to fit
    glm::vec3 position{0.0f};
    float volume = 1.0f;
    bool loop = false;
    std::string_view Clip() const { return std::string_view(clip.data()); }
};

class AudioLog {
public:
    static constexpr std::size_t kCapacity = 256;
    void Record(AudioEvent::Kind kind, std::string_view clip, const glm::vec3& position, float volume, bool loop);
    // Events recorded so far (the count keeps growing; only the last
    // kCapacity can be read).
    std::uint64_t Count() const { return count; }
    const AudioEvent& At(std::uint64_t index) const { return ring[index % kCapacity]; }
    // How many of the readable events name `clip`.
    int CountOf(std::string_view clip, AudioEvent::Kind kind) const;

private:
    std::array<AudioEvent, kCapacity> ring{};
    std::uint64_t count = 0;
};

class AudioSource : public Component {
public:
    std::string clip;
    bool loop = false;
    float volume = 1.0f;
    float clipLengthSec = 1.0f;  // how long a one-time play sounds
    bool playOnEnable = false;   // starts whenever its node becomes active (an engine's hum)

    void Play();
    void Stop();
    bool IsPlaying() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool playing = false;
    double startedAtSec = 0.0;
};

class Audio {
public:
    static void PlayClipAtPoint(std::string_view clip, const glm::vec3& position, float volume = 1.0f);
    static AudioLog* Log();  // the current world's, null without one
};

}  // namespace sky
