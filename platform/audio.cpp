/*
 * Turns play and stop requests into log events; no sound is made here. Sources and one-shots both
 * reach the ring through Audio::Log, which looks up the current world on each call. Without a
 * world nothing is recorded, though a source still updates its own playing state.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cstring>

#include "platform/world.h"

namespace sky {

void AudioLog::Record(AudioEvent::Kind kind, std::string_view clip, const glm::vec3& position, float volume,
                      bool loop) {
    AudioEvent& event = ring[count % kCapacity];
    event.kind = kind;
    // At most 39 characters are kept, so the terminator where Clip() stops reading fits and hides
    // leftovers of the overwritten event.
    const size_t length = std::min(clip.size(), event.clip.size() - 1);
    std::memcpy(event.clip.data(), clip.data(), length);
    event.clip[length] = '\0';
    event.position = position;
    event.volume = volume;
    event.loop = loop;
    ++count;
}

int AudioLog::CountOf(std::string_view clip, AudioEvent::Kind kind) const {
    int found = 0;
    // With 300 recorded, indices 44 to 299 are still in the ring.
    const std::uint64_t first = count > kCapacity ? count - kCapacity : 0;
    for (std::uint64_t i = first; i < count; ++i)
        if (At(i).kind == kind && At(i).Clip() == clip) ++found;
    return found;
}

AudioLog* Audio::Log() {
    World* world = World::Current();
    return world ? &world->Service<AudioLog>() : nullptr;
}

void Audio::PlayClipAtPoint(std::string_view clip, const glm::vec3& position, float volume) {
    if (AudioLog* log = Log()) log->Record(AudioEvent::Kind::OneShot, clip, position, volume, false);
}

void AudioSource::Play() {
    playing = true;
    startedAtSec = Time::Now();
    if (AudioLog* log = Audio::Log()) log->Record(AudioEvent::Kind::Start, clip, node().Position(), volume, loop);
}

void AudioSource::Stop() {
    // A one-time source past its length still has the flag set, so stopping it records a Stop.
    if (!playing) return;
    playing = false;
    if (AudioLog* log = Audio::Log()) log->Record(AudioEvent::Kind::Stop, clip, node().Position(), volume, loop);
}

bool AudioSource::IsPlaying() const {
    if (!playing) return false;
    return loop || Time::Now() - startedAtSec < clipLengthSec;
}

void AudioSource::OnEnable() {
    if (playOnEnable) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace sky
