/*
 * Plays the sound of one engine at a time on an SDL device, resampling it when the device grants
 * another rate or channel count. The arender functions pass control calls to one shared
 * AudioOutput, where control_ keeps them one at a time. SDL's thread enters through callback, and
 * fill moves samples from the engine's ready queue to the device and returns used buffers to its
 * free queue. audio_mutex_ keeps a normal close from tearing this down during a fill. Opening sets
 * the queues and the converter before the device is unpaused; closing stops the device before it
 * detaches the engine.
 */
#include "sdk/media/sdlArender.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "platform/DebugLog.h"
#include "platform/Immortal.h"
#include "platform/SdlAudio.h"
#include "sdk/media/FrameBuffer.h"
#include "sdk/util/TimeScale.h"

namespace sol {
namespace {

constexpr int32_t kMaxChannels = 8;
constexpr int64_t kConvertChunkFrames = 8192;  // input frames the conversion buffer is sized for

// Owns one start of SDL's audio part, made by sdl_audio_device_create before construction and
// given back by the destructor.
class SdlAudioDevice final : public AudioDevice {
 public:
  explicit SdlAudioDevice(const plat::SdlAudioApi& api) : api_(api) {}

  ~SdlAudioDevice() override {
    close();
    api_.quit_subsystem(SDL_INIT_AUDIO);
    // SDL is shut down as a whole only when none of its parts is still started, so a host that
    // uses SDL for something else keeps it.
    if (api_.was_init(SDL_INIT_EVERYTHING) == 0) api_.quit();
  }

  bool open(const AudioFormat& wanted, int32_t samples, Callback callback, void* user,
            AudioFormat* granted) override {
    close();
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = wanted.sample_rate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.silence = 0;
    want.samples = static_cast<Uint16>(samples);
    want.callback = callback;
    want.userdata = user;
    // Rate and channel count may differ from the request, but not the sample format, so
    // start_conversion has only those two to bridge.
    device_ = api_.open(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
      plat::debug_log("audio output: the sound device does not open (%s)\n", api_.error());
      return false;
    }
    if (have.format != AUDIO_S16LSB || have.freq <= 0 || have.channels == 0) {
      plat::debug_log("audio output: the sound device granted an unusable format\n");
      close();
      return false;
    }
    *granted = {have.freq, have.channels};
    return true;
  }

  bool open_exact(const AudioFormat& format, int32_t bits, int32_t samples, Callback callback, void* user) override {
    close();
    // The channel limit is that of SDL's 8-bit field; a larger count would wrap in the cast below.
    if ((bits != 8 && bits != 16) || format.sample_rate <= 0 || format.channels <= 0 || format.channels > 255) {
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = format.sample_rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    // SDL works out the silence value itself when it opens the device, so 0 also does for 8-bit
    // samples.
    want.silence = 0;
    want.samples = static_cast<Uint16>(samples);
    want.callback = callback;
    want.userdata = user;
    // No changes allowed: SDL converts to what the hardware takes.
    device_ = api_.open(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      plat::debug_log("audio output: the sound device does not open (%s)\n", api_.error());
      return false;
    }
    return true;
  }

  void pause(bool paused) override {
    if (device_ != 0) api_.pause(device_, paused ? 1 : 0);
  }

  void close() override {
    if (device_ != 0) api_.close(device_);
    // Zero marks the device as closed, which makes a second close, or a pause after it, do
    // nothing.
    device_ = 0;
  }

 private:
  const plat::SdlAudioApi& api_;
  SDL_AudioDeviceID device_ = 0;
};

void callback_thunk(void* user, uint8_t* stream, int length) {
  static_cast<AudioOutput*>(user)->callback(stream, length);
}

// Rounds up and keeps at least 1 ms: a scaled wait of 0.2 ms would otherwise be cut to 0, and
// close_locked would try the mutex once without waiting.
int close_wait_ms() {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(scaled(AudioOutput::kCloseWaitMs));
  return static_cast<int>(std::max<int64_t>(1, wait.count()));
}

}  // namespace

// The signal hint has to be set before init, which starts the event layer that reads it. Null
// means that there is no sound, and SDL's audio is then not left started by this call.
std::unique_ptr<AudioDevice> sdl_audio_device_create() {
  const plat::SdlAudioApi* api = plat::sdl_audio_api("audio output");
  if (api == nullptr) return nullptr;
  // SDL's audio starts its event layer, which by default takes SIGINT and
  // SIGTERM from the host process; a library must leave the host's signals
  // alone.
  api->set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (api->init(SDL_INIT_AUDIO) != 0) {
    plat::debug_log("audio output: no sound: SDL's audio does not start (%s)\n", api->error());
    return nullptr;
  }
  std::unique_ptr<AudioDevice> device(new (std::nothrow) SdlAudioDevice(*api));
  if (!device) {
    PLAT_INTERNAL_ERROR();
    // No SdlAudioDevice exists whose destructor would balance the init above.
    api->quit_subsystem(SDL_INIT_AUDIO);
  }
  return device;
}

// ---- Output --------------------------------------------------------------------

AudioOutput::AudioOutput(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {
  audio_mutex_ = ub_CreateMutex();
  if (audio_mutex_ == nullptr) {
    PLAT_INTERNAL_ERROR();
    device_.reset();  // cannot guard the callback: no sound
  }
}

AudioOutput::~AudioOutput() {
  {
    std::lock_guard<std::mutex> guard(control_);
    // Done while the engine and its queues can still be reached, so that a buffer in play gets
    // back to its free queue. The mutex is destroyed last because the callback locks it.
    close_regardless_locked();  // the device is going away
  }
  stop_conversion();
  device_.reset();
  if (audio_mutex_ != nullptr) ub_DestroyMutex(audio_mutex_);
}

bool AudioOutput::is_open() const {
  std::lock_guard<std::mutex> guard(control_);
  return open_;
}

AudioSource* AudioOutput::heard() const {
  std::lock_guard<std::mutex> guard(control_);
  return open_ ? engine_ : nullptr;
}

// A null engine closes whatever is heard. Opening replaces the engine heard before; on failure
// after that point nothing is heard.
int AudioOutput::open(AudioSource* engine) {
  if (engine == nullptr) return close(nullptr);
  std::lock_guard<std::mutex> guard(control_);
  if (!device_) {
    plat::debug_log("audio output: no sound device; the engine is not heard\n");
    return -1;
  }
  // If the callback does not let go in time, the former engine stays connected and heard.
  if (open_ && close_locked(nullptr) != 0) return -1;

  const AudioFormat wanted = engine->audio_format();
  Queue* ready = engine->audio_ready();
  Queue* free = engine->audio_free();
  if (wanted.sample_rate <= 0 || wanted.channels <= 0 || wanted.channels > kMaxChannels || ready == nullptr ||
      free == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  // Called with control_ held, as in detach_locked, so an engine must not call back into this
  // output from it.
  engine->set_audio_connected(1);
  engine_ = engine;
  ready_ = ready;
  free_ = free;
  AudioFormat granted;
  // SDL opens a device paused, so no callback runs while start_conversion prepares the converter.
  // Unpausing must stay the last step.
  if (!device_->open(wanted, kSamplesPerCallback, callback_thunk, this, &granted)) {
    PLAT_INTERNAL_ERROR();
  } else if (!start_conversion(wanted, granted)) {
    PLAT_INTERNAL_ERROR();
    device_->close();
  } else {
    device_->pause(false);
    open_ = true;
    return 0;
  }
  engine->set_audio_connected(0);
  engine_ = nullptr;
  ready_ = free_ = nullptr;
  return -1;
}

int AudioOutput::close(AudioSource* engine) {
  std::lock_guard<std::mutex> guard(control_);
  return close_locked(engine);
}

// Unlike close, it takes an engine that is not the one heard as nothing to do rather than an
// error, and it does not give up when the callback is slow.
int AudioOutput::release(AudioSource* engine) {
  std::lock_guard<std::mutex> guard(control_);
  if (!open_ || engine == nullptr || engine != engine_) return 0;
  close_regardless_locked();  // the engine is going away
  return 0;
}

void AudioOutput::close_regardless_locked() {
  // With a null engine, close_locked can fail only by running out of its wait.
  if (!open_ || close_locked(nullptr) == 0) return;
  // The callback held on past the wait. The device's close returns once
  // the callback no longer runs; after it nothing reads the engine's
  // queues.
  device_->close();
  detach_locked();
}

// The caller holds control_. Null closes whichever engine is heard; naming another engine is an
// error and changes nothing.
int AudioOutput::close_locked(AudioSource* engine) {
  if (!open_) return 0;
  if (engine != nullptr && engine != engine_) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  // Once this is held no fill is under way, and a callback that still comes fails its zero-wait
  // try and plays silence, so the device's close is not held up by one. On a timeout everything
  // stays open.
  if (ub_mutexP_timeout(audio_mutex_, close_wait_ms()) != 0) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  device_->close();
  ub_mutexV(audio_mutex_);
  detach_locked();
  return 0;
}

void AudioOutput::detach_locked() {
  // The callback no longer runs: a buffer still in play goes back to its
  // own engine.
  if (current_ != nullptr) framebuffer_put(free_, current_);
  current_ = nullptr;
  offset_ = 0;
  stop_conversion();
  // Kept aside so that the engine is told only after the output has let go of it and its queues.
  AudioSource* left = engine_;
  engine_ = nullptr;
  ready_ = free_ = nullptr;
  open_ = false;
  if (left != nullptr) left->set_audio_connected(0);
}

void AudioOutput::pause(AudioSource* engine, int32_t flag) {
  std::lock_guard<std::mutex> guard(control_);
  if (!open_ || engine == nullptr || engine != engine_) return;
  device_->pause(flag != 0);
}

bool AudioOutput::start_conversion(const AudioFormat& from, const AudioFormat& to) {
  stop_conversion();
  // Samples are 16-bit, so a stereo frame is 4 bytes.
  in_frame_bytes_ = 2 * from.channels;
  out_frame_bytes_ = 2 * to.channels;
  // With equal formats converter_ stays null, which tells fill to copy buffers directly.
  if (from == to) return true;
  AVChannelLayout in_layout, out_layout;
  av_channel_layout_default(&in_layout, from.channels);
  av_channel_layout_default(&out_layout, to.channels);
  const int made = swr_alloc_set_opts2(&converter_, &out_layout, AV_SAMPLE_FMT_S16, to.sample_rate, &in_layout,
                                       AV_SAMPLE_FMT_S16, from.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  av_channel_layout_uninit(&out_layout);
  if (made < 0 || swr_init(converter_) < 0) {
    stop_conversion();
    return false;
  }
  // From 44100 to 48000 Hz, 8192 frames become 8916.5, rounded up to 8917, and with the margin
  // 9173 frames, or 36692 bytes in stereo. A larger input is not lost: the converter keeps what
  // does not fit, and fill fetches it later.
  converted_capacity_ =
      static_cast<int32_t>(av_rescale_rnd(kConvertChunkFrames, to.sample_rate, from.sample_rate, AV_ROUND_UP) + 256);
  try {
    converted_.assign(static_cast<size_t>(converted_capacity_) * static_cast<size_t>(out_frame_bytes_), 0);
  } catch (const std::bad_alloc&) {
    stop_conversion();
    return false;
  }
  return true;
}

void AudioOutput::stop_conversion() {
  // swr_free accepts a null converter and sets the pointer to null, so this may run repeatedly,
  // also after a half-finished start.
  swr_free(&converter_);
  converted_.clear();
  converted_capacity_ = 0;
  converted_pos_ = converted_len_ = 0;
}

void AudioOutput::callback(uint8_t* stream, int length) {
  if (stream == nullptr || length <= 0) return;
  // A zero wait, because the sound thread must not block while a close holds the mutex; it plays
  // silence instead.
  if (ub_mutexP_timeout(audio_mutex_, 0) != 0) {
    std::memset(stream, 0, static_cast<size_t>(length));
    return;
  }
  const int filled = engine_ != nullptr ? fill(stream, length) : 0;
  std::memset(stream + filled, 0, static_cast<size_t>(length - filled));
  ub_mutexV(audio_mutex_);
}

// Copies the heard engine's samples: from the converted samples first, then
// from the buffer in play (directly, or through the converter), taking the
// next buffer from the ready queue when one is used up. A buffer may thus
// be spread over several callbacks. Returns the bytes written.
int AudioOutput::fill(uint8_t* stream, int length) {
  int filled = 0;
  while (filled < length) {
    if (converted_pos_ < converted_len_) {
      const size_t n = std::min(static_cast<size_t>(length - filled), converted_len_ - converted_pos_);
      std::memcpy(stream + filled, converted_.data() + converted_pos_, n);
      filled += static_cast<int>(n);
      converted_pos_ += n;
      continue;
    }
    if (converter_ != nullptr) {
      // Samples the converter still holds come first.
      static const uint8_t* const kNoInput[1] = {nullptr};
      uint8_t* out[1] = {converted_.data()};
      // An array holding a null plane with a count of 0 fetches pending output only. A null array
      // would tell the converter that the stream has ended, though more buffers may follow.
      const int got = swr_convert(converter_, out, converted_capacity_, const_cast<const uint8_t**>(kNoInput), 0);
      if (got > 0) {
        converted_pos_ = 0;
        converted_len_ = static_cast<size_t>(got) * static_cast<size_t>(out_frame_bytes_);
        continue;
      }
    }
    if (current_ == nullptr) {
      current_ = framebuffer_take(ready_);
      // Nothing is ready: callback fills the rest of the stream with silence.
      if (current_ == nullptr) break;
      offset_ = 0;
    }
    const int32_t used = std::clamp(current_->used, 0, current_->capacity);
    if (converter_ == nullptr) {
      const int n = std::min(length - filled, used - offset_);
      if (n > 0) std::memcpy(stream + filled, current_->data + offset_, static_cast<size_t>(n));
      filled += std::max(n, 0);
      offset_ += std::max(n, 0);
    } else {
      // Only whole frames are converted. In stereo, 4098 bytes give 1024 frames, and the 2 bytes
      // left over are dropped when offset_ is set to used.
      const int frames = (used - offset_) / in_frame_bytes_;
      if (frames > 0) {
        const uint8_t* in[1] = {current_->data + offset_};
        uint8_t* out[1] = {converted_.data()};
        const int got = swr_convert(converter_, out, converted_capacity_, in, frames);
        // Overwriting the converted samples loses nothing, since the loop gets here only after
        // they are all played.
        converted_pos_ = 0;
        converted_len_ = got > 0 ? static_cast<size_t>(got) * static_cast<size_t>(out_frame_bytes_) : 0;
      }
      // The converter has taken in the whole buffer, so it goes back to the free queue now, before
      // its samples are heard.
      offset_ = used;
    }
    if (offset_ >= used) {
      framebuffer_put(free_, current_);
      current_ = nullptr;
    }
  }
  return filled;
}

// ---- The library's output ------------------------------------------------------

namespace {

std::mutex g_lock;
plat::Immortal<std::shared_ptr<AudioOutput>> g_output_slot;  // see Immortal.h
std::shared_ptr<AudioOutput>& g_output = *g_output_slot;

std::shared_ptr<AudioOutput> output() {
  // The lock covers only the copy. The copied pointer keeps the output alive through the caller's
  // use of it, even if arender_term runs meanwhile.
  std::lock_guard<std::mutex> guard(g_lock);
  return g_output;
}

}  // namespace

// Repeated calls keep the existing output. A missing sound device is not a failure: the output is
// made without one and its open returns -1, so false means only that memory ran out.
bool arender_init() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_output) return true;
  std::unique_ptr<AudioDevice> device = sdl_audio_device_create();
  if (!device) plat::debug_log("audio output: the library runs without sound\n");
  try {
    g_output = std::make_shared<AudioOutput>(std::move(device));
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  return true;
}

void arender_term() {
  std::shared_ptr<AudioOutput> last;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Swapped out under the lock but released after it, so that closing the device does not hold
    // up other callers, who already find no output.
    last.swap(g_output);
  }
  // The output (and SDL's audio part) goes with the last user.
}

int arender_open(AudioSource* engine) {
  auto out = output();
  if (!out) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  return out->open(engine);
}

int arender_close(AudioSource* engine) {
  auto out = output();
  // Without an output there is nothing to close, so this succeeds, whereas arender_open fails.
  return out ? out->close(engine) : 0;
}

int arender_release(AudioSource* engine) {
  auto out = output();
  return out ? out->release(engine) : 0;
}

void arender_pause(AudioSource* engine, int32_t flag) {
  if (auto out = output()) out->pause(engine, flag);
}

double arender_clock(AudioSource*) { return 0.0; }

bool arender_has_sound() {
  auto out = output();
  return out && out->has_device();
}

}  // namespace sol
