/*
 * Attaches an engine to the audio output, or detaches whichever one is heard.
 */
#include "sdk/player/playerAudio.h"

#include "sdk/media/sdlArender.h"
#include "sdk/player/player.h"

namespace sol {

int player_connectAudio(PlayerEngine* engine) { return arender_open(engine); }

int player_disconnectAudio() { return arender_close(nullptr); }

}  // namespace sol
