// The desktop sound device: plays what the world's AudioLog recorded, through
// SDL2_mixer.
//
// Provides: SoundPlayer, a FrameSystem of the render step (FramePhase::Render)
// in the desktop game. Each Update reads the events recorded since the
// last one (at most AudioLog::kCapacity back; older ones are gone and
// counted as skipped) and plays them:
//   Start  -> the clip on a channel of its own, looped when the event says
//             so; the clip's channels are remembered;
//   Stop   -> the clip's remembered channels stop;
//   OneShot-> the clip once.
// Clips are content files "Sounds/<clip>.wav" under the content root,
// loaded on first use; a clip that is missing (or whose name is not a safe
// content path) is reported once through the debug log and stays silent.
// Each play's volume is the event's (0 to 1) times the distance roll-off
// from the rendering camera (the first active Camera): full at the camera,
// 1 / (1 + (d / kRolloffUnits)^2), about 2 % at 500 units; it is panned by
// which side of the camera it lies on. Without a camera sounds play
// unattenuated and centred. The master volume follows AudioListener (silent
// while its pause is on) every Update. Without an audio device (a headless
// machine) the player is off: one log line, then every call does nothing.
// SDL2_mixer is loaded by the first Open, so a program that never opens a
// player (the headless game) never loads it; without it the player is off
// the same way.
//
// Units: world units for distances; volumes 0 to 1.
// Threading: main thread only (SDL2_mixer mixes on its own thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/world.h"

struct Mix_Chunk;

namespace sky {

class Camera;

class SoundPlayer : public FrameSystem {
public:
    static constexpr float kRolloffUnits = 500.0f / 7.0f;  // half volume here; 1/50 at 500 units
    static constexpr float kPanDepth = 0.8f;  // how much of the far side's level a sound fully to one side loses
    static constexpr int kChannels = 32;      // grows to kMaxChannels when every channel is busy
    static constexpr int kMaxChannels = 128;

    SoundPlayer() = default;
    ~SoundPlayer() override;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Opens the audio device; false (sound off, one log line) without one.
    bool Open();
    bool IsOn() const { return open; }

    // Plays the events recorded since the last call and applies the master
    // volume. A world other than the last one starts reading from its first event.
    void Update(World& world);
    void RunFrameStep(World& world) override { Update(world); }
    // Focus lost: every channel pauses (and new plays start paused) until
    // unmuted.
    void SetMuted(bool muted);
    bool IsMuted() const { return muted; }

    // For tests and diagnostics.
    bool IsPlaying(std::string_view clip) const;
    struct Placement {
        float gain = 1.0f;  // the event's volume times the roll-off, 0 to 1
        float pan = 0.0f;   // -1 fully left, 1 fully right
    };
    // Where the last play of `clip` was placed; nothing if it never played.
    std::optional<Placement> LastPlacement(std::string_view clip) const;
    int PlaysStarted() const { return playsStarted; }
    std::uint64_t EventsSkipped() const { return eventsSkipped; }

private:
    Mix_Chunk* Chunk(const std::string& clip);
    int PlayOn(Mix_Chunk* chunk, bool loop);
    void Halt(const std::string& clip);

    bool open = false;
    bool muted = false;
    int channelCount = 0;
    const World* readWorld = nullptr;
    std::uint64_t readCount = 0;
    std::uint64_t eventsSkipped = 0;
    int playsStarted = 0;
    std::unordered_map<std::string, Mix_Chunk*> chunks;  // null: missing, reported already
    std::vector<std::pair<std::string, int>> clipChannels;
    std::unordered_map<std::string, Placement> placements;
    std::vector<Camera*> cameras;  // reused each Update
};

}  // namespace sky
