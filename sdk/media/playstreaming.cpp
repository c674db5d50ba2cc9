/*
 * Pulls PCM sound from a callback into an SDL device, and plays queued audio buffers over that
 * same path. SDL's thread enters pull_thunk, fill cuts the device's buffer into chunks, and for
 * the player each chunk reaches audioPlayer_fill, which drains ready buffers and returns them to
 * the free queue. The player's lock_ guards its running flag and the buffer in play against the
 * control calls.
 */
#include "sdk/media/playstreaming.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DebugLog.h"
#include "sdk/media/FrameBuffer.h"

namespace sol {
namespace {

void pull_thunk(void* user, uint8_t* stream, int length) { static_cast<PlayStreaming*>(user)->fill(stream, length); }

}  // namespace

void playstreaming_calcSpec(AudioRequest* r) {
  if (r == nullptr) return;
  r->silence = r->format == kStreamFormatU8 ? 0x80 : 0x00;
  // 16-bit stereo with 1024 samples gives 0x10 / 8 = 2 bytes, x 2 channels x 1024 = 4096 bytes.
  r->size = static_cast<uint32_t>((r->format & 0xFF) / 8) * r->channels * r->samples;
}

PlayStreaming::~PlayStreaming() {
  // Set before the close, so that a callback arriving meanwhile writes silence instead of calling
  // into the request's user.
  stop_ = true;
  if (device_) device_->close();
}

void PlayStreaming::fill(uint8_t* stream, int length) {
  if (stream == nullptr || length <= 0) return;
  const int chunk = static_cast<int>(request_.size);
  if (stop_.load() || chunk <= 0) {
    std::memset(stream, request_.silence, static_cast<size_t>(length));
    return;
  }
  // The last piece may be shorter than a chunk: 10000 bytes with a chunk of 4096 are pulled as
  // 4096, 4096 and 1808.
  for (int at = 0; at < length; at += chunk) request_.callback(request_.user, stream + at, std::min(chunk, length - at));
}

std::unique_ptr<PlayStreaming> playstreaming_open(const AudioRequest& request) {
  AudioRequest r = request;
  const int bits = r.format & 0xFF;
  if (bits != 8 && bits != 16) {
    plat::debug_log("streaming output: %d-bit samples are not played\n", bits);
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  // Must come before playstreaming_calcSpec, which compares the whole format value: 0x8008 has 8
  // bits too, but unrewritten would get silence 0.
  r.format = bits == 8 ? kStreamFormatU8 : kStreamFormatS16;
  playstreaming_calcSpec(&r);
  if (r.sample_rate <= 0 || r.channels == 0 || r.samples == 0 || r.callback == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  std::unique_ptr<PlayStreaming> out(new (std::nothrow) PlayStreaming);
  if (!out) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  out->request_ = r;
  out->device_ = sdl_audio_device_create();
  if (!out->device_ ||
      !out->device_->open_exact({r.sample_rate, r.channels}, bits, r.samples, pull_thunk, out.get())) {
    plat::debug_log("streaming output: no sound device for %d Hz, %d channels, %d bits\n", r.sample_rate, r.channels,
                    bits);
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  // The callback may run from here on, before the caller has the output, so request_ is already
  // complete.
  out->device_->pause(false);
  return out;
}

void playstreaming_close(std::unique_ptr<PlayStreaming>& output) { output.reset(); }

// ---- Audio player ---------------------------------------------------------------

AudioPlayer::~AudioPlayer() {
  // Closing comes first because a callback running after the give-back could take another buffer,
  // which would then never reach the free queue.
  playstreaming_close(output_);  // the callback no longer runs
  std::lock_guard<std::mutex> guard(lock_);
  give_back_locked();
}

void AudioPlayer::give_back_locked() {
  if (current_ != nullptr) framebuffer_put(params_.free, current_);
  current_ = nullptr;
  offset_ = 0;
}

std::unique_ptr<AudioPlayer> audioPlayer_open(const AudioPlayerParams& params) {
  if (params.free == nullptr || params.ready == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  std::unique_ptr<AudioPlayer> p(new (std::nothrow) AudioPlayer);
  if (!p) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  p->params_ = params;
  AudioRequest r;
  r.sample_rate = params.sample_rate;
  r.format = 16;
  // Clamped so that 300 becomes 255 rather than wrapping to 44; a negative count becomes 0, which
  // playstreaming_open refuses.
  r.channels = static_cast<uint8_t>(std::clamp(params.channels, 0, 255));
  r.samples = kAudioPlayerSamples;
  r.callback = audioPlayer_fill;
  r.user = p.get();
  p->output_ = playstreaming_open(r);
  if (!p->output_) {
    plat::debug_log("audio player: the streaming output cannot be opened\n");
    return nullptr;
  }
  return p;
}

void audioPlayer_fill(void* user, uint8_t* buffer, int length) {
  auto* p = static_cast<AudioPlayer*>(user);
  if (p == nullptr || buffer == nullptr || length <= 0) return;
  int filled = 0;
  // The sound thread must not wait for a start or stop; if one holds the lock, this whole chunk is
  // silence.
  std::unique_lock<std::mutex> held(p->lock_, std::try_to_lock);
  while (held.owns_lock() && p->running_ && filled < length) {
    if (p->current_ == nullptr) {
      p->current_ = framebuffer_take(p->params_.ready);
      p->offset_ = 0;
      if (p->current_ == nullptr) break;
    }
    // With a 4096-byte chunk and ready buffers of 3000 and 5000 bytes, the first is copied and
    // given back, then 1096 bytes of the second; offset_ stays at 1096 for the next call. A buffer
    // with nothing used goes straight back.
    const int32_t used = std::clamp(p->current_->used, 0, p->current_->capacity);
    const int n = std::min(length - filled, used - p->offset_);
    if (n > 0) {
      std::memcpy(buffer + filled, p->current_->data + p->offset_, static_cast<size_t>(n));
      filled += n;
      p->offset_ += n;
    }
    if (p->offset_ >= used) p->give_back_locked();
  }
  std::memset(buffer + filled, 0, static_cast<size_t>(length - filled));
}

void audioPlayer_start(AudioPlayer* p) {
  if (p == nullptr) return;
  std::lock_guard<std::mutex> guard(p->lock_);
  p->running_ = true;
}

void audioPlayer_stop(AudioPlayer* p) {
  if (p == nullptr) return;
  std::lock_guard<std::mutex> guard(p->lock_);
  p->running_ = false;
  // The unplayed rest of this buffer is dropped, while buffers still on the ready queue stay there
  // for the next start.
  p->give_back_locked();
}

void audioPlayer_free(std::unique_ptr<AudioPlayer>& p) { p.reset(); }

}  // namespace sol
