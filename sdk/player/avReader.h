// The file reader: the first stage of a player engine that plays a record
// file (or a URL) through FFmpeg's demuxer.
//
// Two threads. The reader thread reads the source's packets: audio packets
// are decoded at once into 16-bit samples for the audio output (only while
// an output is attached, sound is on and play is neither paused nor fast),
// video packets are copied into the reader's own 16 compressed-video
// buffers for the video thread, and packets of the record file's text
// stream go to the two play-data callbacks: of a source with video, each
// when the picture of its time is shown (avReader_pictureShown, called by
// the display on the thread that shows it), else at once. The video thread
// deciphers the protected key frames, decodes (VideoDecodeCore) and
// converts each picture into a free picture buffer of the engine for the
// display.
//
// Commands reach the reader as ComponentMessages on its component
// "arcq"/"arrq"; they are carried out on the reader thread between two
// packets (and while it waits for a free buffer or idles at the end).
//
// Waits: the reader waits for free compressed-video buffers on its Wakeup,
// which commands and the video thread signal; the video thread waits for
// packets (signalled by the reader) and for free pictures (signalled by the
// display through display_setReturnNotify -> avReader_wakeVideo). The
// audio output gives decoded-audio buffers back without a signal, so a
// reader waiting for one looks again every kAudioBufferPollMs.
//
// The end of the source is av_read_frame's AVERROR_EOF: the reader then
// flushes the audio decoder into the audio queue and queues an end mark for
// the video thread, which drains the video decoder, so the last pictures
// and samples are not lost. A seek clears the end, drops the queued packets
// and decoded audio, and makes the video decoder forget its state before
// the next packet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pondrel/pondrel.h"
#include "sdk/media/clock.h"
#include "sdk/media/sdlArender.h"
#include "sdk/util/Component.h"
#include "sdk/util/Des.h"

namespace sol {

// Commands of the file reader (the command word; the argument or payload as
// noted).
enum ReaderCommand : int32_t {
  kReaderPlayCallback = 4097,   // argument: PlayDataCallback; payload: its user value (intptr_t)
  kReaderPlayCallback2 = 4098,  // argument: PlayDataCallback (its user value is userWord + 1)
  kReaderPause = 4099,          // pause; when already paused, one more packet is decoded
  kReaderSound = 4100,          // argument: 1 sound off, 0 on
  kReaderResume = 4101,         // leaves the pause and switches the sound on
  kReaderSeek = 4102,           // argument: position in ms from the source's start
  kReaderInfo = 4103,           // payload: a ReaderInfo, filled
  kReaderSnapBmp = 4104,        // payload: the file path (text)
  kReaderSnapJpeg = 4105,       // payload: the file path (text)
  kReaderAudioConnected = 4106, // argument: 1 an audio output is attached, 0 not
  kReaderFastMode = 4107,       // argument: fast play on/off; entering or leaving it drops the queued packets and audio
  kReaderKeyFramesOnly = 4108,  // argument: in fast play, decode only every skipCount-th key frame
  kReaderSkipCount = 4109,      // argument: that count
  kReaderSelectAudio = 4110,    // argument: index among the source's audio streams
};

// The play-data callbacks: (user value, data type, buffer, its capacity,
// bytes in it, 0). The buffer is the reader's and is overwritten by the
// next text packet. They run on the thread that shows the source's
// pictures (the reader thread for a source without video).
using PlayDataCallback = void (*)(intptr_t user, int32_t type, uint8_t* buffer, int32_t capacity, int32_t length,
                                  int32_t reserved);
inline constexpr int32_t kPlayDataText = 6;
inline constexpr int32_t kTextBufferSize = 2048;

struct ReaderInfo {
  int32_t audio_count = 0;
  int32_t video_count = 0;
  int32_t total_ms = 0;  // the source's duration (0 when unknown)
  int32_t at_end = 0;    // 1 once the source's end was read (until a seek)
};

struct ReaderOpenParams {
  std::string path;  // file or URL, at most kSourcePathMax characters
  // The engine's queues, lent to the reader. Without the picture queues
  // no video stream is decoded, without the audio queues no audio stream.
  Queue* picture_ready = nullptr;
  Queue* picture_free = nullptr;
  Queue* audio_ready = nullptr;
  Queue* audio_free = nullptr;
  AvClock* clock = nullptr;  // not used by the reader
  int32_t encrypted = 0;     // 1: key frames are enciphered
  DesKey frame_key{};        // their key: the record password as the header stores it
  int32_t user_word = 0;     // the second callback receives user_word + 1
  int32_t start_position = 0;  // whole seconds from the source's start
  // > 0: the longest one open or read of the source may block (ms, scaled);
  // a network source that stays silent longer fails that call instead of
  // blocking the reader.
  int32_t network_timeout_ms = 0;
  // Called after each picture put on picture_ready (the display's wake).
  void (*picture_notify)(void* context) = nullptr;
  void* picture_notify_context = nullptr;
};

class AvReader;
struct AvReaderDeleter {
  void operator()(AvReader* reader) const;  // avReader_free
};
using AvReaderPtr = std::unique_ptr<AvReader, AvReaderDeleter>;

inline constexpr int32_t kReaderPacketBuffers = 16;
inline constexpr int32_t kReaderPacketBufferSize = 262144;
inline constexpr int64_t kAudioBufferPollMs = 10;

// Opens the source and builds the reader with both threads not started:
// the first audio and the first video stream are opened; a start position
// P > 0 seeks P seconds into the source when that is before its end. Null
// when the source cannot be opened or probed or has neither an audio nor a
// video stream that can be decoded.
AvReaderPtr avReader_open(const ReaderOpenParams& params);
// Starts the video thread (when there is video), then the reader thread.
void avReader_resume(AvReader* reader);
// Ends what the reader hands on, without waiting for its source: no
// play-data callback runs or starts once it returns, FFmpeg's blocking
// input calls are interrupted and the video thread is stopped (it hands
// on no more pictures). The reader thread may still be inside a read of
// its source (a share on a silent server); avReader_stop ends it. Null
// is ignored.
void avReader_quiet(AvReader* reader);
// Stops the video thread, then the reader thread (buffers they held go
// back to their free queues). Null is ignored.
void avReader_stop(AvReader* reader);
// Stops the reader if needed and frees everything it owns.
void avReader_free(AvReaderPtr& reader);

// Sends one command and waits as the flags say (kCallWait: up to the
// message's wait ticks). The reader's answer, or -1.
int avReader_call(AvReader* reader, unsigned flags, ComponentMessage& message);
// The command handler (run on the reader thread): 0, or -1 for an unknown
// command, a seek at or past the end or that the demuxer cannot make, a
// ReaderInfo payload of another size and a snapshot that could not be
// written.
int avReader_config(AvReader* reader, ComponentMessage& message);

// Wakes the video thread (the display calls it after giving a picture back).
void avReader_wakeVideo(void* reader);
// A picture of the reader was shown (the display's shown notify, on the
// thread that showed it): its presentation time and generation. The text
// records of its time and before go to the play-data callbacks now, on
// this thread.
void avReader_pictureShown(void* reader, double pts, uint32_t generation);
// The format of the decoded audio: the first audio stream's rate, with 1
// or 2 channels (all audio streams are converted to it).
AudioFormat avReader_audioFormat(const AvReader* reader);
bool avReader_hasVideo(const AvReader* reader);

// What the reader's mode fields hold now (for tests and diagnostics).
struct ReaderState {
  int32_t paused = 0;
  int32_t audio_off = 0;
  int32_t audio_connected = 0;
  int32_t fast_mode = 0;
  int32_t key_frames_only = 0;
  int32_t skip_count = 0;
  int32_t at_end = 0;
  int32_t audio_stream = -1;  // source index of the audio stream decoded
  bool waiting_for_step = false;  // the paused video thread waits for a single step
  bool picture_pending = false;   // the video thread holds a decoded picture until a picture buffer is free
  int32_t queued_packets = 0;     // compressed frames read ahead for the video thread
};
ReaderState avReader_state(const AvReader* reader);

// The fast-play rule for a compressed frame whose first NAL unit (after a
// 4-byte start code) has type `nal`: key frames (7, 9) count in
// *keyFrameCount and, with keyFramesOnly, only every skipCount-th is kept
// (a count below 1 counts as 1); other frames are dropped. True: decode it.
bool avReader_fastKeeps(int nal, int32_t keyFramesOnly, int32_t skipCount, int32_t* keyFrameCount);
// Deciphers a protected key frame in place: 32 DES blocks from byte 24,
// only when the frame holds at least 280 bytes. True when it deciphered.
bool avReader_decipherKeyFrame(uint8_t* data, int32_t size, const uint8_t* key);

}  // namespace sol
