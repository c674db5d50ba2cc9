// Which engine the library's one sound device plays (the audio exports):
// the device layer names the engine by its playback, the player hands it
// to the audio output (sdlArender.h).
#pragma once

namespace sol {

struct PlayerEngine;

// Makes the engine the one heard (null: none is). 0, or -1 without sound or
// when the device cannot be opened for the engine's format.
int player_connectAudio(PlayerEngine* engine);
// The engine heard stops being heard. 0 (also when none was), or -1 when
// the sound device does not let go in time.
int player_disconnectAudio();

}  // namespace sol
