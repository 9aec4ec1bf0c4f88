/*
 * Loads the mixer library on demand and hands out a table of its functions. The first LoadMixer
 * call does the work and keeps the table and any failure text in statics; later calls repeat that
 * answer.
 */
#include "platform/sdl/mixer_library.h"

#include "platform/shared_library.h"

namespace sky {
namespace {

constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

}  // namespace

const Mixer* LoadMixer(std::string& why) {
    static Mixer mixer;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed load is not tried again.
        tried = true;
        void* library = OpenSharedLibrary(kMixerLibrary, failure);
        if (library) {
            // One string goes through all the lookups, so a single test at the end decides whether
            // the table is complete.
            std::string missing;
            ResolveEntryPoint(library, "Mix_OpenAudio", mixer.OpenAudio, missing);
            ResolveEntryPoint(library, "Mix_CloseAudio", mixer.CloseAudio, missing);
            ResolveEntryPoint(library, "Mix_AllocateChannels", mixer.AllocateChannels, missing);
            ResolveEntryPoint(library, "Mix_LoadWAV", mixer.LoadWAV, missing);
            ResolveEntryPoint(library, "Mix_FreeChunk", mixer.FreeChunk, missing);
            ResolveEntryPoint(library, "Mix_PlayChannel", mixer.PlayChannel, missing);
            ResolveEntryPoint(library, "Mix_HaltChannel", mixer.HaltChannel, missing);
            ResolveEntryPoint(library, "Mix_Playing", mixer.Playing, missing);
            ResolveEntryPoint(library, "Mix_GetChunk", mixer.GetChunk, missing);
            ResolveEntryPoint(library, "Mix_Volume", mixer.Volume, missing);
            ResolveEntryPoint(library, "Mix_SetPanning", mixer.SetPanning, missing);
            ResolveEntryPoint(library, "Mix_MasterVolume", mixer.MasterVolume, missing);
            ResolveEntryPoint(library, "Mix_Pause", mixer.Pause, missing);
            ResolveEntryPoint(library, "Mix_Resume", mixer.Resume, missing);
            if (!missing.empty()) failure = std::string(kMixerLibrary) + " has no " + missing;
        }
    }
    // Written on success too, which empties the caller's string. The table is static, so the
    // caller must not free it.
    why = failure;
    return failure.empty() ? &mixer : nullptr;
}

}  // namespace sky
