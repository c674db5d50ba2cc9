// Audio output: the decoded sound of one player engine at a time, played
// through the one sound device.
//
// The sound device is SDL2's audio, loaded at run time (the library opens
// "libSDL2-2.0.so.0" and looks its functions up by name; it is never
// linked). The device plays 16-bit samples at the rate and channel count it
// grants for the engine's stream; when those differ from the stream's, the
// samples are converted with libswresample in the device's callback. When
// no sound device can be started (no SDL, no audio driver) the library
// runs without sound and every connect answers -1.
//
// An engine is heard from arender_open until arender_close (or the open of
// another engine). SDL's audio thread takes the engine's decoded-audio
// buffers from its ready queue in the callback and gives each back to its
// free queue once played; a buffer still in play when the engine stops
// being heard goes back to that engine's free queue.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pondrel/pondrel.h"

struct SwrContext;

namespace sol {

struct FrameBuffer;

struct AudioFormat {
  int32_t sample_rate = 0;
  int32_t channels = 0;
  bool operator==(const AudioFormat&) const = default;
};

// What the audio output needs of an engine that can be heard (the player
// engine implements it).
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Decoded audio: FrameBuffers whose `used` bytes are interleaved signed
  // 16-bit little-endian samples in audio_format(). The output takes them
  // from the ready queue and gives each back to the free queue.
  virtual Queue* audio_ready() = 0;
  virtual Queue* audio_free() = 0;
  // Rate and channel count of the engine's current audio stream.
  virtual AudioFormat audio_format() = 0;
  // 1 when the output attaches to this engine, 0 when it leaves (the
  // engine's reader then decodes audio, or stops decoding it).
  virtual void set_audio_connected(int32_t flag) = 0;
};

// The sound device.
class AudioDevice {
 public:
  using Callback = void (*)(void* user, uint8_t* stream, int length);
  virtual ~AudioDevice() = default;
  // Opens the device for 16-bit samples, asking for `wanted` with `samples`
  // sample frames per callback and accepting the rate and channel count the
  // device grants (*granted). The device starts paused. False when it
  // cannot be opened.
  virtual bool open(const AudioFormat& wanted, int32_t samples, Callback callback, void* user,
                    AudioFormat* granted) = 0;
  // Opens the device for exactly this format, converting for the hardware
  // itself: `bits` 8 (unsigned samples) or 16 (signed little-endian), the
  // rate and channel count asked, `samples` sample frames per callback. The
  // device starts paused. False when it cannot be opened so (a device that
  // takes only what it grants: always).
  virtual bool open_exact(const AudioFormat& format, int32_t bits, int32_t samples, Callback callback, void* user) {
    return false;
  }
  virtual void pause(bool paused) = 0;
  // Closes the device; returns once the callback no longer runs.
  virtual void close() = 0;
};

// SDL2's audio device, loaded at run time; null (noted in the debug log)
// when SDL or its audio part cannot be started.
std::unique_ptr<AudioDevice> sdl_audio_device_create();

class AudioOutput {
 public:
  static constexpr int32_t kSamplesPerCallback = 1024;
  static constexpr int64_t kCloseWaitMs = 1000;

  // A null device: no sound; every open answers -1.
  explicit AudioOutput(std::unique_ptr<AudioDevice> device);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Makes the engine the one heard (a null engine: close(nullptr)). An
  // engine heard before is disconnected first. 0, or -1 without sound or
  // when the device cannot be opened for the engine's format.
  int open(AudioSource* engine);
  // Disconnects the engine heard; with an engine, only when it is the one
  // heard (-1 otherwise). 0 when nothing is open. -1 when the callback
  // does not let go within kCloseWaitMs (the device stays open).
  int close(AudioSource* engine);
  // Disconnects the engine when it is the one heard; nothing otherwise.
  // For an engine that is going away: when the callback does not let go
  // within kCloseWaitMs, the device is closed regardless (its close waits
  // for the callback to end), so the output never names the engine after
  // this. Always 0.
  int release(AudioSource* engine);
  // Pauses (flag not 0) or resumes the device when the engine is the one
  // heard; a pause from any other engine is ignored.
  void pause(AudioSource* engine, int32_t flag);

  // The device's callback: fills `length` bytes with the heard engine's
  // samples, and silence for what is missing. Never waits: while a
  // disconnect holds the device it plays silence.
  void callback(uint8_t* stream, int length);

  bool has_device() const { return device_ != nullptr; }
  bool is_open() const;
  AudioSource* heard() const;

 private:
  int close_locked(AudioSource* engine);
  void close_regardless_locked();
  void detach_locked();
  int fill(uint8_t* stream, int length);
  bool start_conversion(const AudioFormat& from, const AudioFormat& to);
  void stop_conversion();

  std::unique_ptr<AudioDevice> device_;
  mutable std::mutex control_;  // open, close and pause
  UB_MUTEX audio_mutex_ = nullptr;  // held by the callback while it copies and by a disconnect

  // Set while the device is closed; read by the callback.
  AudioSource* engine_ = nullptr;
  Queue* ready_ = nullptr;
  Queue* free_ = nullptr;
  bool open_ = false;

  // The callback's own state.
  FrameBuffer* current_ = nullptr;
  int32_t offset_ = 0;
  SwrContext* converter_ = nullptr;
  int32_t in_frame_bytes_ = 0;
  int32_t out_frame_bytes_ = 0;
  std::vector<uint8_t> converted_;
  int32_t converted_capacity_ = 0;  // sample frames
  size_t converted_pos_ = 0;
  size_t converted_len_ = 0;
};

// The library's one audio output: the "audio output" layer of NET_DVR_Init
// (arender_init; true also when there is no sound device) and
// NET_DVR_Cleanup (arender_term).
bool arender_init();
void arender_term();
// Bodies of the audio exports and of the engine's close and pause; -1
// before arender_init.
int arender_open(AudioSource* engine);
int arender_close(AudioSource* engine);
// An engine that closes: stops being heard if it was, also when the
// callback holds on past the wait (see AudioOutput::release). 0.
int arender_release(AudioSource* engine);
void arender_pause(AudioSource* engine, int32_t flag);
// The audio position for the clock's audio mode: always 0 seconds.
double arender_clock(AudioSource* engine);
// Whether the library has a sound device (false before arender_init).
bool arender_has_sound();

}  // namespace sol
