// Streaming sound output: plays PCM sound that it pulls chunk by chunk from
// a callback, and the small audio player that feeds it from a queue of
// decoded-audio buffers. The engines' sound goes through the audio output
// (sdlArender.h); nothing in the library opens these, they are offered to
// whoever needs a plain sound stream.
//
// The sound device is SDL2's audio, loaded at run time (the AudioDevice of
// sdlArender.h), opened for exactly the request's format (SDL converts for
// the hardware). SDL's audio thread calls the pull callback for each chunk
// of the request's size, so the callback runs on that thread and must fill
// every byte it is given; it must not close its own output.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pondrel/pondrel.h"
#include "sdk/media/sdlArender.h"

namespace sol {

struct FrameBuffer;

// Sample formats of a request after the open: the low byte is the bits per
// sample.
inline constexpr uint16_t kStreamFormatU8 = 0x0008;   // unsigned 8-bit
inline constexpr uint16_t kStreamFormatS16 = 0x8010;  // signed 16-bit little-endian

using PullCallback = void (*)(void* user, uint8_t* buffer, int length);

struct AudioRequest {
  int32_t sample_rate = 0;  // Hz
  uint16_t format = 0;      // low byte: bits per sample, 8 or 16 (the open rewrites it)
  uint8_t channels = 0;
  uint8_t silence = 0;      // set by playstreaming_calcSpec
  uint16_t samples = 0;     // sample frames per chunk
  uint32_t size = 0;        // chunk size in bytes, set by playstreaming_calcSpec
  PullCallback callback = nullptr;
  void* user = nullptr;
};

// Completes a request: silence 0x80 for the format kStreamFormatU8 (8),
// else 0; chunk size (bits / 8) x channels x samples.
void playstreaming_calcSpec(AudioRequest* request);

class PlayStreaming {
 public:
  ~PlayStreaming();
  PlayStreaming(const PlayStreaming&) = delete;
  PlayStreaming& operator=(const PlayStreaming&) = delete;

  // The request as completed by the open.
  const AudioRequest& request() const { return request_; }
  // SDL's callback: pulls the request's chunks into the device's buffer.
  void fill(uint8_t* stream, int length);

 private:
  friend std::unique_ptr<PlayStreaming> playstreaming_open(const AudioRequest& request);
  friend void playstreaming_close(std::unique_ptr<PlayStreaming>& output);
  PlayStreaming() = default;

  AudioRequest request_;
  std::unique_ptr<AudioDevice> device_;
  std::atomic<bool> stop_{false};
};

// Opens the sound device for the request (its format rewritten to
// kStreamFormatU8 or kStreamFormatS16, then completed) and starts playing:
// the pull callback is called from then on. Null (reported) for a format
// of other than 8 or 16 bits, no channels, no rate, no samples per chunk,
// no callback, or a device that cannot be opened so (no SDL, no audio).
std::unique_ptr<PlayStreaming> playstreaming_open(const AudioRequest& request);
// Stops playing (returns once the callback no longer runs) and frees the
// output. Null is ignored.
void playstreaming_close(std::unique_ptr<PlayStreaming>& output);

// ---- Audio player ---------------------------------------------------------------

inline constexpr int32_t kAudioPlayerSamples = 1024;  // sample frames per chunk

struct AudioPlayerParams {
  int32_t sample_rate = 0;
  int32_t channels = 0;
  // Decoded audio (interleaved signed 16-bit samples, `used` bytes of each
  // buffer): the player takes buffers from `ready` and gives each back to
  // `free` once played.
  Queue* free = nullptr;
  Queue* ready = nullptr;
};

class AudioPlayer {
 public:
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

 private:
  friend std::unique_ptr<AudioPlayer> audioPlayer_open(const AudioPlayerParams& params);
  friend void audioPlayer_fill(void* player, uint8_t* buffer, int length);
  friend void audioPlayer_start(AudioPlayer* player);
  friend void audioPlayer_stop(AudioPlayer* player);
  friend void audioPlayer_free(std::unique_ptr<AudioPlayer>& player);
  AudioPlayer() = default;
  void give_back_locked();

  AudioPlayerParams params_;
  std::unique_ptr<PlayStreaming> output_;
  std::mutex lock_;  // the buffer in play; the callback only tries it
  bool running_ = false;
  FrameBuffer* current_ = nullptr;
  int32_t offset_ = 0;  // bytes of current_ already played
};

// Opens a streaming output of 16-bit samples at the rate and channel count
// given, kAudioPlayerSamples per chunk, with audioPlayer_fill as its pull
// callback; it plays silence until the player starts. Null (reported) when
// the queues are missing or the output cannot be opened.
std::unique_ptr<AudioPlayer> audioPlayer_open(const AudioPlayerParams& params);
// The pull callback: copies the ready buffers' samples, one buffer after
// the other (a buffer may be spread over several chunks; a buffer used up
// goes back to the free queue), and silence for what is missing. It never
// waits: while no buffer is ready, or the player is stopped, it plays
// silence.
void audioPlayer_fill(void* player, uint8_t* buffer, int length);
// Starts and stops taking buffers; the stop gives the buffer in play back
// to the free queue.
void audioPlayer_start(AudioPlayer* player);
void audioPlayer_stop(AudioPlayer* player);
// Closes the output and frees the player (a buffer in play goes back to
// the free queue). Null is ignored.
void audioPlayer_free(std::unique_ptr<AudioPlayer>& player);

}  // namespace sol
