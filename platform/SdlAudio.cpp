/*
 * Looks up SDL2's functions by name and hands out their table only when it is complete, so callers
 * test one pointer and not each slot.
 */
#include "platform/SdlAudio.h"

#include <dlfcn.h>

#include <type_traits>

#include "platform/DebugLog.h"

namespace plat {

const SdlAudioApi* sdl_audio_api(const char* user) {
  // The lambda runs once, and threads that call meanwhile wait for it. A null result is kept too:
  // later calls do not try again.
  static const SdlAudioApi* api = [user]() -> const SdlAudioApi* {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      debug_log("%s: SDL2 cannot be loaded (%s)\n", user, dlerror());
      return nullptr;
    }
    static SdlAudioApi table;
    int missing = 0;
    auto find = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
      if (slot == nullptr) {
        debug_log("%s: SDL2 lacks %s\n", user, name);
        // Counts on instead of returning, so the log names each function that is missing.
        ++missing;
      }
    };
    find(table.init, "SDL_Init");
    find(table.init_subsystem, "SDL_InitSubSystem");
    find(table.quit_subsystem, "SDL_QuitSubSystem");
    find(table.was_init, "SDL_WasInit");
    find(table.quit, "SDL_Quit");
    find(table.open, "SDL_OpenAudioDevice");
    find(table.pause, "SDL_PauseAudioDevice");
    find(table.close, "SDL_CloseAudioDevice");
    find(table.lock, "SDL_LockAudioDevice");
    find(table.unlock, "SDL_UnlockAudioDevice");
    find(table.error, "SDL_GetError");
    find(table.set_hint, "SDL_SetHint");
    return missing == 0 ? &table : nullptr;
  }();
  return api;
}

}  // namespace plat
