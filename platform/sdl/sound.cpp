/*
 * Turns recorded audio events into playing mixer channels. Open must succeed first; until then
 * Update and SetMuted return at once. Update walks the log from readCount, loads each clip through
 * Chunk, starts it through PlayOn and then sets that channel's volume and panning, while a stop
 * event goes to Halt. The chunks map owns the loaded sounds until the destructor, and its pointers
 * also serve to tell which clip a channel is playing.
 */
#include "platform/sdl/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine_settings.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/sdl/mixer_library.h"
#include "platform/world.h"

namespace sky {
namespace {

// Maps a gain of 0 to 1 onto the mixer's 0 to 128, so 0.5 gives 64. Values outside are clamped
// first.
int MixVolume(float gain) { return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// Only called while a player is open, which needs the mixer loaded.
const Mixer& Mix() {
    std::string unused;
    return *LoadMixer(unused);
}

}  // namespace

SoundPlayer::~SoundPlayer() {
    if (!open) return;
    // The order matters: channels stop before their chunks are freed, and the chunks are freed
    // while the device is still open. A player that never opened has no chunks and leaves the
    // audio subsystem alone.
    Mix().HaltChannel(-1);
    for (auto& [clip, chunk] : chunks)
        if (chunk) Mix().FreeChunk(chunk);
    Mix().CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundPlayer::Open() {
    if (open) return true;
    std::string why;
    if (!LoadMixer(why)) {
        Debug::Diagnostic(LogLevel::Info, "sound is off: the sound mixer cannot be loaded (" + why + ")");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Debug::Diagnostic(LogLevel::Info, std::string("sound is off: no audio device (") + SDL_GetError() + ")");
        return false;
    }
    // 44.1 kHz stereo with 1024 frames per buffer, about 23 ms of sound at a time.
    if (Mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Debug::Diagnostic(LogLevel::Info,
                          std::string("sound is off: the audio device cannot be opened (") + SDL_GetError() + ")");
        // Balances the successful SDL_InitSubSystem above. Since open stays false, the destructor
        // would not do it, and a later Open can try again from the start.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    channelCount = Mix().AllocateChannels(kChannels);
    open = true;
    return true;
}

Mix_Chunk* SoundPlayer::Chunk(const std::string& clip) {
    auto found = chunks.find(clip);
    if (found != chunks.end()) return found->second;
    Mix_Chunk* chunk = nullptr;
    // The clip name comes from content: Resolve refuses one that would leave
    // the content folder.
    if (auto file = Resources::Resolve("Sounds/" + clip + ".wav")) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*file, ec)) {
            Debug::Logf("Sound: no file for clip {} (Sounds/{}.wav)", clip, clip);
        } else {
            chunk = Mix().LoadWAV(file->string().c_str());
            if (!chunk) Debug::Logf("Sound: clip {} cannot be played: {}", clip, SDL_GetError());
        }
    } else {
        Debug::Logf("Sound: clip name refused: {}", clip);
    }
    // Failures are stored as null too, so a missing or refused clip costs one disk lookup and one
    // log line, not one per event.
    chunks.emplace(clip, chunk);
    return chunk;
}

int SoundPlayer::PlayOn(Mix_Chunk* chunk, bool loop) {
    int channel = Mix().PlayChannel(-1, chunk, loop ? -1 : 0);
    // Capacity doubles from 32 to 64 to 128. With all 128 busy the result stays negative and
    // Update drops the sound.
    if (channel < 0 && channelCount < kMaxChannels) {
        // Every channel is busy: a burst of hits. Grow rather than drop.
        channelCount = Mix().AllocateChannels(std::min(channelCount * 2, kMaxChannels));
        channel = Mix().PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    return channel;
}

void SoundPlayer::Halt(const std::string& clip) {
    auto found = chunks.find(clip);
    Mix_Chunk* chunk = found == chunks.end() ? nullptr : found->second;
    // Every entry of the clip is forgotten, even when its channel has moved on. Comparing the
    // channel's chunk works because each clip name has its own loaded chunk.
    std::erase_if(clipChannels, [&](const std::pair<std::string, int>& entry) {
        if (entry.first != clip) return false;
        // The channel may have finished and gone to another clip since.
        if (chunk && Mix().Playing(entry.second) && Mix().GetChunk(entry.second) == chunk)
            Mix().HaltChannel(entry.second);
        return true;
    });
}

void SoundPlayer::Update(World& world) {
    if (!open) return;
    const AudioLog& log = world.Service<AudioLog>();
    // A count lower than what was already read means the log started over, so reading starts over
    // as well.
    if (&world != readWorld || log.Count() < readCount) {
        readWorld = &world;
        readCount = 0;
    }
    const std::uint64_t count = log.Count();
    if (count - readCount > AudioLog::kCapacity) {
        // Must run before readCount moves, as it uses the old position. If the capacity were 100,
        // with count 250 and readCount 100, 50 events are skipped and reading resumes at 150.
        eventsSkipped += count - AudioLog::kCapacity - readCount;
        readCount = count - AudioLog::kCapacity;
    }

    const Camera* camera = nullptr;
    // The scene is searched only when there are events to place, and one camera then serves the
    // whole batch.
    if (readCount < count) {
        cameras.clear();
        world.Root().GetComponentsInChildren<Camera>(cameras, /*includeInactive=*/false);
        for (const Camera* candidate : cameras)
            if (candidate->IsActiveAndEnabled()) {
                camera = candidate;
                break;
            }
    }

    for (; readCount < count; ++readCount) {
        const AudioEvent& event = log.At(readCount);
        const std::string clip(event.Clip());
        if (event.kind == AudioEvent::Kind::Stop) {
            Halt(clip);
            continue;
        }
        Mix_Chunk* chunk = Chunk(clip);
        if (!chunk) continue;
        const bool loop = event.kind == AudioEvent::Kind::Start && event.loop;
        const int channel = PlayOn(chunk, loop);
        if (channel < 0) continue;
        ++playsStarted;
        // Only Start events are remembered for a later Stop; a one-shot runs to its end unless its
        // channel is found playing the same chunk.
        if (event.kind == AudioEvent::Kind::Start) clipChannels.emplace_back(clip, channel);

        Placement placement;
        placement.gain = std::clamp(event.volume, 0.0f, 1.0f);
        if (camera) {
            const glm::vec3 offset = event.position - camera->node().Position();
            const float distance = glm::length(offset);
            const float ratio = distance / kRolloffUnits;
            // At twice kRolloffUnits the divisor is 1 + 4, so an event volume of 0.8 becomes 0.16.
            placement.gain /= 1.0f + ratio * ratio;
            // Right at the camera there is no direction and the division would blow up, so the
            // sound stays centred.
            if (distance > 1e-3f)
                placement.pan = std::clamp(glm::dot(offset / distance, camera->node().Right()), -1.0f, 1.0f);
        }
        placements[clip] = placement;
        // A channel keeps the volume of its previous sound, so every play sets it anew.
        Mix().Volume(channel, MixVolume(placement.gain));
        // Only the far side is lowered. Fully right gives left 0.2 and right 1, sent as 51 and
        // 255; centred gives 255 on both.
        const float left = 1.0f - kPanDepth * std::max(placement.pan, 0.0f);
        const float right = 1.0f - kPanDepth * std::max(-placement.pan, 0.0f);
        Mix().SetPanning(channel, static_cast<Uint8>(std::lround(left * 255.0f)),
                         static_cast<Uint8>(std::lround(right * 255.0f)));
        // SetMuted paused only the channels in use at that moment, so a sound started since must
        // be paused here.
        if (muted) Mix().Pause(channel);
    }
    // Outside the loop, so a volume or pause change also reaches sounds already playing when no
    // new event came in.
    Mix().MasterVolume(MixVolume(AudioListener::Pause() ? 0.0f : AudioListener::GetVolume()));
}

void SoundPlayer::SetMuted(bool value) {
    // A call before Open is dropped, not remembered, because the mixer may not be loaded yet.
    if (!open || value == muted) return;
    muted = value;
    if (muted) Mix().Pause(-1);
    else Mix().Resume(-1);
}

bool SoundPlayer::IsPlaying(std::string_view clip) const {
    if (!open) return false;
    auto found = chunks.find(std::string(clip));
    if (found == chunks.end() || !found->second) return false;
    // The mixer reports a paused channel as playing, so a clip still counts as playing while the
    // player is muted.
    for (int channel = 0; channel < channelCount; ++channel)
        if (Mix().Playing(channel) && Mix().GetChunk(channel) == found->second) return true;
    return false;
}

std::optional<SoundPlayer::Placement> SoundPlayer::LastPlacement(std::string_view clip) const {
    auto found = placements.find(std::string(clip));
    if (found == placements.end()) return std::nullopt;
    return found->second;
}

}  // namespace sky
