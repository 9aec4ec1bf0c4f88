// SDL2_mixer in a browser: built with the game from its Debian source
// (web/libraries) and linked in, so it is always there.
#include "platform/sdl/mixer_library.h"

namespace sky {

const Mixer* LoadMixer(std::string& why) {
    static const Mixer mixer = [] {
        Mixer mixer;
        mixer.OpenAudio = &Mix_OpenAudio;
        mixer.CloseAudio = &Mix_CloseAudio;
        mixer.AllocateChannels = &Mix_AllocateChannels;
        mixer.LoadWAV = &Mix_LoadWAV;
        mixer.FreeChunk = &Mix_FreeChunk;
        mixer.PlayChannel = &Mix_PlayChannel;
        mixer.HaltChannel = &Mix_HaltChannel;
        mixer.Playing = &Mix_Playing;
        mixer.GetChunk = &Mix_GetChunk;
        mixer.Volume = &Mix_Volume;
        mixer.SetPanning = &Mix_SetPanning;
        mixer.MasterVolume = &Mix_MasterVolume;
        mixer.Pause = &Mix_Pause;
        mixer.Resume = &Mix_Resume;
        return mixer;
    }();
    why.clear();
    return &mixer;
}

}  // namespace sky
