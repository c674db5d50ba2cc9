// SDL2's audio, loaded at run time: the library is opened by name
// ("libSDL2-2.0.so.0") and its functions looked up, never linked, so that a
// program runs (silent) where SDL2 is not installed. The device library's
// audio output and the client's alarm sound both take it from here.
//
// SDL's headers give the types and signatures only.
#pragma once

#include <SDL2/SDL.h>

namespace plat {

struct SdlAudioApi {
  decltype(&SDL_Init) init = nullptr;
  decltype(&SDL_InitSubSystem) init_subsystem = nullptr;
  decltype(&SDL_QuitSubSystem) quit_subsystem = nullptr;
  decltype(&SDL_WasInit) was_init = nullptr;
  decltype(&SDL_Quit) quit = nullptr;
  decltype(&SDL_OpenAudioDevice) open = nullptr;
  decltype(&SDL_PauseAudioDevice) pause = nullptr;
  decltype(&SDL_CloseAudioDevice) close = nullptr;
  decltype(&SDL_LockAudioDevice) lock = nullptr;
  decltype(&SDL_UnlockAudioDevice) unlock = nullptr;
  decltype(&SDL_GetError) error = nullptr;
  decltype(&SDL_SetHint) set_hint = nullptr;
};

// Loads SDL2 on the first call (it then stays loaded for the life of the
// process) and answers its functions; null when the library cannot be
// loaded or lacks one of them. `user` leads the debug-log lines that say
// why (the first caller's, since the load happens once).
const SdlAudioApi* sdl_audio_api(const char* user);

}  // namespace plat
