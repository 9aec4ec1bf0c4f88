// SDL2_mixer's entry points as the sound player uses them.
//
// On the desktop SDL2_mixer and the codec, synthesizer and sound-server
// libraries it pulls in are opened when a player first opens the device,
// not at the program's start (platform/sdl/mixer_library.cpp): a game with
// no window never plays a sound and must not pay for loading and
// relocating them. The library stays loaded once opened. In a browser the
// mixer is linked into the game (platform/sdl/web/mixer_library.cpp).
//
// Threading: the main thread.
#pragma once

#include <SDL_mixer.h>

#include <string>

namespace sky {

struct Mixer {
    decltype(&Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_LoadWAV) LoadWAV = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
    decltype(&Mix_GetChunk) GetChunk = nullptr;
    decltype(&Mix_Volume) Volume = nullptr;
    decltype(&Mix_SetPanning) SetPanning = nullptr;
    decltype(&Mix_MasterVolume) MasterVolume = nullptr;
    decltype(&Mix_Pause) Pause = nullptr;
    decltype(&Mix_Resume) Resume = nullptr;
};

// The mixer's entry points, or null (with the reason) when the library or
// one of them is missing; the first answer stands for the process.
const Mixer* LoadMixer(std::string& why);

}  // namespace sky
