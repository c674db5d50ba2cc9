// The player engine: one running playback of a source into a window, with
// sound when the audio output is attached to it.
//
// The demuxer engine (player_open) plays a record file or a URL: its
// stages are the file reader (avReader.h, with its video thread), the
// display (display.h) and, while heard, the audio output (sdlArender.h).
// Stages pass FrameBuffers through the engine's queue pairs only:
//
//   file reader --pictureReady--> display --pictureFree--> file reader
//   file reader --audioReady--> audio output --audioFree--> file reader
//
// and are steered by commands on their components (the reader's
// "arcq"/"arrq", the display's "RDCQ"/"RDRQ").
//
// The network-stream engine (player_openLive) shows a recorder's own live
// stream: the stream reader (streamReader.h, fed by the network stream of
// netStream.h), the live decoder (vdec.h) and the display, showing each
// picture as soon as it is decoded:
//
//   stream reader --packetReady--> decoder --pictureReady--> display
//   decoder --packetFree--> stream reader, display --pictureFree--> decoder
//
// Its stages take no commands: the data callback is a guarded field of the
// stream reader and snapshots are written from the decoder's last picture
// on the caller's thread. The control operations below
// run on the caller's thread; one engine's operations are serialised by its
// lock. The device layer keeps engines behind its playback handles and
// checks those; the operations take the engine itself and answer -1 for a
// null engine.
//
// Waits of the control operations: reader commands wait up to
// kReaderWaitMs for the reader's answer (speed changes kReaderSpeedWaitMs,
// snapshots kReaderSnapWaitMs); display commands are posted (pause, speed,
// seek) or, when their answer is the result, waited for up to
// kDisplayAnswerWaitMs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "pondrel/pondrel.h"
#include "sdk/media/clock.h"
#include "sdk/media/display.h"
#include "sdk/media/sdlArender.h"
#include "sdk/player/avReader.h"
#include "sdk/player/saveWriter.h"
#include "sdk/player/stream.h"
#include "sdk/player/streamReader.h"
#include "sdk/player/vdec.h"
#include "solbrin/VideoTarget.h"

namespace sol {

inline constexpr int32_t kReaderWaitMs = 10;
inline constexpr int32_t kReaderSpeedWaitMs = 1000;
inline constexpr int32_t kReaderSnapWaitMs = 1000;
inline constexpr int32_t kDisplayAnswerWaitMs = 10;

// Buffer pools of the engine.
inline constexpr int32_t kPictureBuffers = 4;
inline constexpr int32_t kPictureIdBase = 0x6000;
inline constexpr int32_t kAudioBuffers = 32;
inline constexpr int32_t kAudioBufferSize = 4096;
inline constexpr int32_t kAudioIdBase = 0x8000;
inline constexpr int32_t kLivePacketBuffers = 16;
inline constexpr int32_t kLivePacketBufferSize = 262144;
inline constexpr int32_t kLivePacketIdBase = 0x5000;

// Speed levels: -4 (slowest) to 7 (fastest), 0 normal.
inline constexpr int32_t kSpeedMin = -4;
inline constexpr int32_t kSpeedMax = 7;

struct PlayerOpenParams {
  SolWindowHandle window = 0;
  intptr_t recorder = 0;  // the login of a live source; 0 for playback
  int32_t user_word = 0;  // the second play-data callback receives user_word + 1
  int32_t source_kind = kSourceDemuxer;  // must be kSourceDemuxer
  std::string path;                      // file or URL, at most kSourcePathMax characters
  int32_t encrypted = 0;                 // 1: the key frames are enciphered
  std::array<uint8_t, 8> password{};     // their key, as the caller prepared it
  int32_t start_position = 0;            // whole seconds from the start of the file
  int32_t no_wait = 0;                   // 1: show each picture as soon as it is decoded
  int32_t fixed_streams = 0;             // 1: do not probe (one H.264 and one µ-law stream)
  int32_t network_timeout_ms = 0;        // > 0: longest wait of one open or read of a network source
  MediaTime* media_time = nullptr;       // the clock's time base; the system's when null (tests set one)
};

// What a network-stream engine shows.
struct LiveOpenParams {
  SolWindowHandle window = 0;
  std::shared_ptr<StreamPacketSource> packets;  // the channel's packets, from the device layer
  int32_t channel = 0;                          // 0-based
  int32_t source_kind = kSourceNetStream;  // must be kSourceNetStream
  std::string path;                        // empty for a live channel
  int32_t live_handle = 0;                 // handed to the data callback
  MediaTime* media_time = nullptr;
};

// The playback position (player_getInfo).
struct PlaybackInfo {
  int32_t audio_count = 0;
  int32_t video_count = 0;
  int32_t total_ms = 0;
  int32_t played_ms = 0;  // presentation time of the picture the display took last
  int32_t at_end = 0;     // 1 once the reader has read the end (until a seek)
};

struct PlayerEngine final : AudioSource {
  PlayerEngine() = default;
  // Stops and frees the stages (player_close).
  ~PlayerEngine() override;
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  // AudioSource: the decoded audio and its format; the audio output's
  // attach and leave reach the reader (player_setAudioConnected).
  Queue* audio_ready() override { return audio_ready_queue; }
  Queue* audio_free() override { return audio_free_queue; }
  AudioFormat audio_format() override;
  void set_audio_connected(int32_t flag) override;

  AvReaderPtr reader;                // demuxer engine: the file reader
  std::unique_ptr<StreamReader> stream_reader;  // network-stream engine
  std::unique_ptr<VideoDecoder> video_decoder;  // network-stream engine
  std::unique_ptr<RawSave> raw_save;            // network-stream engine: a running save (under `control`)
  std::unique_ptr<Display> display;  // null when the source has no video
  std::unique_ptr<AvClock> clock;
  int32_t audio_source = 0;  // source of the audio clock mode; stays 0
  Queue* packet_free = nullptr;   // network-stream engine: compressed video
  Queue* packet_ready = nullptr;
  Queue* picture_free = nullptr;
  Queue* picture_ready = nullptr;
  Queue* audio_ready_queue = nullptr;
  Queue* audio_free_queue = nullptr;
  StreamInfo streams;
  int32_t video_index = -1;  // 0 when video is present
  int32_t audio_index = -1;  // 0 when audio is present
  int32_t source_kind = kSourceNetStream;

  // State of the control operations (under `control`).
  std::atomic<int32_t> speed_changed{0};  // 1 while a speed other than normal is in force
  std::atomic<int32_t> paused{0};
  std::atomic<int32_t> speed_level{0};
  std::mutex control;
  std::atomic<bool> closing{false};
};

// Builds and starts a demuxer engine: the streams (probed, or fixed), the
// clock, the display with its 4 picture buffers (video), 32 decoded-audio
// buffers (audio), the file reader; then the clock, the display and the
// reader start. Null (everything made is freed) when the source kind is
// not kSourceDemuxer, the source has neither video nor audio, or a stage
// cannot be made.
std::unique_ptr<PlayerEngine> player_open(const PlayerOpenParams& params);
// Stops and frees the engine (the reader and display threads, the audio
// output if it hears this engine, every buffer). Null is ignored. Once it
// returns nothing more is shown, heard or handed to a play-data callback;
// a demuxer engine's reader and source are closed on a thread of their
// own, waited for the stop grace time (Thread::stop_or_leave): a reader
// inside a read of a silent share, or a source whose close waits on it,
// is left to end by itself with the whole engine.
void player_close(std::unique_ptr<PlayerEngine>& engine);

// Builds and starts a network-stream engine: the stream's fixed description
// (one H.264 video stream, no audio), 16 compressed-video buffers of
// 262,144 bytes, the live decoder, the display with 4 picture buffers
// (showing every picture at once), the stream reader with the network
// stream of the channel; then the wall clock, the display, the decoder and
// the reader start. Null (everything made is freed) when the source kind
// is not kSourceNetStream or a stage cannot be made.
std::unique_ptr<PlayerEngine> player_openLive(const LiveOpenParams& params);
void player_closeLive(std::unique_ptr<PlayerEngine>& engine);
// Network-stream engines: the data callback of every frame read (null
// removes it). 0, or -1 for an engine without a stream reader.
int player_setDataCallback(PlayerEngine* engine, RealDataCallback callback, intptr_t user);

// Starts saving a network-stream engine's frames into the file (the save
// writer of saveWriter.h and its pool): 0; -1 (reported, a running save
// untouched) for a null engine, an engine without a stream reader, a null
// path or one of kSavePathMax characters or more, a save that runs
// already, a file that cannot be created or a pool or thread that cannot
// be made.
int player_saveStart(PlayerEngine* engine, const char* path);
// Stops the engine's save (nothing to do when none runs): 0; -1 for a null
// engine and for a save whose writing failed (stopped all the same; its
// file ends on a whole frame).
int player_saveStop(PlayerEngine* engine);

// Pause: the display free-runs, the reader pauses (or, when already
// paused, lets one more frame through), the audio output pauses. 0.
int player_pause(PlayerEngine* engine);
// Back to normal play from a pause or another speed. 0 when nothing was to
// be done, else the reader's answer.
int player_resume(PlayerEngine* engine);
// Speed level -4 to 7 (0 normal; above 0 key frames only, from 5 on
// skipping; below 0 slower). 0; -1 for a level outside the range.
int player_setSpeed(PlayerEngine* engine, int32_t level);
// Sound off (1) or on (0). 0.
int player_setSound(PlayerEngine* engine, int32_t off);
// Seek to a position in ms from the source's start; the display takes its
// pacing afresh. The reader's answer: 0, or -1 for a position at or past
// the end (or when the reader did not answer).
int player_seek(PlayerEngine* engine, int32_t position_ms);
// The position: the counts, total and end from the reader's answer; the
// played time is the display's and is filled also when the reader did not
// answer within its wait (-1 then).
int player_getInfo(PlayerEngine* engine, PlaybackInfo* info);
// The audio stream of that index among the source's audio streams (an
// index beyond them changes nothing). 0, or -1.
int player_selectStream(PlayerEngine* engine, int32_t index);
int player_setScaleMode(PlayerEngine* engine, int32_t mode);
// Snapshots of the picture decoded last. 0, or -1 without a picture, for a
// path of kSourcePathMax + 1 characters or more, or when the file cannot
// be written.
int player_snapBmp(PlayerEngine* engine, const char* path);
int player_snapJpeg(PlayerEngine* engine, const char* path);
// The play-data callback of the text stream; `user` is its first argument
// (the device layer passes the playback handle). 0, or -1.
int player_setPlayCallback(PlayerEngine* engine, PlayDataCallback callback, intptr_t user);
// The second play-data callback (its first argument is user_word + 1).
int player_setPlayCallbackUser(PlayerEngine* engine, PlayDataCallback callback);
// The audio output attaches (1) or leaves (0).
int player_setAudioConnected(PlayerEngine* engine, int32_t flag);
// The overlay: eight 32-bit words of rectangle data (four zones of four
// little-endian u16), drawn on every picture while enable is 1. 0.
int player_drawRect(PlayerEngine* engine, const int32_t* rect8, int32_t enable);
// Motion-zone values kept by the display; its answer.
int player_drawMotionZone(PlayerEngine* engine, int32_t value1, int32_t value2);
int player_fillMotionZone(PlayerEngine* engine, int32_t value);
int player_fillZoneRect(PlayerEngine* engine, const int32_t* values5);

// The test playback (NET_DVR_Test): decodes the first video stream of a
// record file, at most kTestPictures pictures, and notes their count in the
// debug log. The library draws only into its hosts' video targets, so the
// pictures are decoded and not shown. The count, or -1 when the file
// cannot be opened or has no video stream with a decoder.
inline constexpr int32_t kTestPictures = 251;
inline constexpr char kTestRecordPath[] = "player_test.avi";
int player_test(const char* path);

}  // namespace sol
