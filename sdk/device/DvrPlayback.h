// Playback of record files and the record searches, as the device layer
// offers them: a record file on a recorder's share, in a record folder or on
// a local disk plays in a demuxer engine (sdk/player/player.h) behind a
// playback handle, steered by the control codes of NET_DVR_PlayBackControl;
// the searches of a login's folders are the record layer's
// (sdk/record/RecordSearch.h), handed the login's root path or share.
//
// Handles. A playback is named by a handle of the playback registry
// (kHandlePlayback). The operations on it hold a PlaybackUse, which the
// stop waits for before it closes the engine; a use that starts once the
// stop began gets nothing. So a stop never frees an engine another caller
// is using, and a play-data callback that calls into its own playback
// while the playback stops gets the failure result instead of a deadlock.
// Playbacks do not belong to a login (the login handle of
// NET_DVR_PlayBackByName is not used); NET_DVR_Cleanup stops every one.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/player/player.h"
#include "solbrin/NetDvr.h"

namespace sol {

class MediaTime;

// The open parameters of NET_DVR_PlayBackByName: the window, the path, the
// option's encrypted flag, its password (enciphered with the record key
// first when the option asks for it) and its start position; recorder 0,
// no-wait 0, fixed streams 0. A null option counts as all zeros.
PlayerOpenParams playback_open_params(const char* path, SolWindowHandle window, const PlayBackOption* option);

// A playback handle for a new engine, or -1 when the engine cannot be opened.
int32_t playback_open(const PlayerOpenParams& params);
// Stops and frees a playback: 1, or 0 for an invalid handle.
int32_t playback_close(int32_t handle);
// Stops every playback (NET_DVR_Cleanup).
void playback_close_all();
// Open playbacks.
size_t playback_count();

// For tests: the speed level in force and the pause state of a playback's
// engine; false for an invalid handle.
bool playback_state(int32_t handle, int32_t* speed_level, bool* paused);

// For tests: what the display of a playback's engine has presented so far
// (sdk/media/display.h); false for an invalid handle or an engine without
// video.
bool playback_shown(int32_t handle, DisplayShownRecord* record);

// For tests: whether a paused playback of a file shows nothing more until
// it is stepped or resumed (its reader's video thread waits for a step and
// the display has shown every picture decoded); false for an invalid
// handle or another engine.
bool playback_settled(int32_t handle);

// For tests: the time base of the clocks of engines opened from now on
// (null: the system's). Must outlive those engines.
void playback_set_media_time(MediaTime* time);

// What a control code does with the engine's position: the result of the
// code and the value written to the output (when the code writes one).
// `info_ok` false: the position could not be read.
struct PlaybackReport {
  int32_t result = 0;
  int32_t output = 0;
};
// Codes 13, 14 and 17.
PlaybackReport playback_report(int32_t code, bool info_ok, const PlaybackInfo& info);

}  // namespace sol
