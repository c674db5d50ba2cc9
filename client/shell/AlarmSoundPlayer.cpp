/*
 * Keeps one WAVE sound whole in memory and copies it to an SDL audio device from SDL's callback.
 * CreateDevice comes first, then Load, which opens the device paused, so nothing is heard until
 * Play. Play, Stop and SetEndNotify change the playing state under SDL's device lock, which SDL
 * also holds while Fill runs. The end event has its own mutex, so WaitForEnd can block without
 * holding up the audio thread.
 */
#include "client/shell/AlarmSoundPlayer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DebugLog.h"
#include "platform/SdlAudio.h"

namespace {

// Counted in sample frames: 1024 of them last about 23 ms at 44100 Hz and take 4096 bytes in
// 16-bit stereo.
constexpr uint16_t kSamplesPerCallback = 1024;
constexpr int kMaxChannels = 8;

}  // namespace

CAlarmSoundPlayer::CAlarmSoundPlayer() = default;

CAlarmSoundPlayer::~CAlarmSoundPlayer() { Close(); }

int CAlarmSoundPlayer::CreateDevice() {
  if (audio_ != nullptr) {
    // The device is closed while SDL's audio still runs; the subsystem goes after it.
    ReleaseSound();
    audio_->quit_subsystem(SDL_INIT_AUDIO);
    audio_ = nullptr;
  }
  const plat::SdlAudioApi* api = plat::sdl_audio_api("alarm sound");
  if (api == nullptr) return -1;
  // SDL would otherwise take SIGINT and SIGTERM from the program.
  api->set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (api->init_subsystem(SDL_INIT_AUDIO) != 0) {
    plat::debug_log("alarm sound: no sound device (%s)\n", api->error());
    return -1;
  }
  audio_ = api;
  return 0;
}

int CAlarmSoundPlayer::Load(const std::string& name, int* duration_ms, const std::string& resource_folder) {
  if (audio_ == nullptr) return -1;
  ReleaseSound();

  // Held locally until everything has worked: a failure on the way leaves device_ at 0, so the
  // player has no sound, the previous one being released already.
  auto sound = std::make_unique<CWavSource>();
  const WavError error = sound->Open(name, resource_folder);
  if (error != WavError::None || sound->DataSize() == 0) {
    plat::debug_log("alarm sound: %s: %s\n", name.c_str(),
                    error != WavError::None ? WavErrorText(error) : "the sound holds no data");
    return -2;
  }
  const WaveFormat& f = sound->Format();
  // The buffer: the whole sound, in a format the device plays.
  const bool playable = f.format_tag == kWaveFormatPcm && (f.bits_per_sample == 8 || f.bits_per_sample == 16 ||
                                                            f.bits_per_sample == 0) &&
                        f.channels <= kMaxChannels;
  if (!playable) {
    plat::debug_log("alarm sound: %s: a format the sound device does not play (tag %u, %u bits)\n", name.c_str(),
                    f.format_tag, f.bits_per_sample);
    return -3;
  }
  try {
    buffer_.assign(sound->DataSize(), 0);
  } catch (const std::bad_alloc&) {
    buffer_.clear();
    return -3;
  }
  // A sample size of 0 passes the playable test so that it is answered here with -10, not -3. Past
  // this point the divisor below is at least 1.
  if (f.channels == 0 || f.samples_per_sec == 0 || f.bits_per_sample == 0) {
    buffer_.clear();
    return -10;
  }
  // 16-bit stereo at 44100 Hz gives 176400 bytes per second, so 352800 bytes last 2000 ms. The
  // product with 1000 needs 64 bits once the sound exceeds about 4 MB.
  const uint64_t bytes_per_second = static_cast<uint64_t>(f.channels) * f.samples_per_sec * f.bits_per_sample / 8;
  const int duration = static_cast<int>(static_cast<uint64_t>(sound->DataSize()) * 1000 / bytes_per_second);

  SDL_AudioSpec want{};
  want.freq = static_cast<int>(std::min<uint32_t>(f.samples_per_sec, INT32_MAX));
  want.format = f.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(f.channels);
  want.samples = kSamplesPerCallback;
  want.callback = Callback;
  want.userdata = this;
  // No changes allowed: SDL converts to what the hardware takes.
  const SDL_AudioDeviceID device = audio_->open(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    plat::debug_log("alarm sound: the sound device does not open (%s)\n", audio_->error());
    buffer_.clear();
    return -3;
  }

  // Fill the buffer; what the sound does not give is silence.
  silence_ = f.bits_per_sample == 8 ? 0x80 : 0;
  size_t read = 0;
  if (sound->Rewind()) read = sound->Read(buffer_.data(), buffer_.size());
  std::fill(buffer_.begin() + static_cast<ptrdiff_t>(read), buffer_.end(), silence_);

  // No lock is needed for these: SDL opens a device paused, so Fill does not run before Play.
  device_ = device;
  sound_ = std::move(sound);
  position_ = 0;
  playing_ = false;
  notify_at_ = -1;
  if (duration_ms != nullptr) *duration_ms = duration;
  return 0;
}

int CAlarmSoundPlayer::Play(bool loop) {
  if (device_ == 0) return -1;
  // A sound already playing starts over from its first byte.
  audio_->pause(device_, 1);
  audio_->lock(device_);
  position_ = 0;
  loop_ = loop;
  playing_ = true;
  audio_->unlock(device_);
  audio_->pause(device_, 0);
  return 0;
}

int CAlarmSoundPlayer::Stop() {
  if (device_ == 0) return 0;
  audio_->lock(device_);
  playing_ = false;
  audio_->unlock(device_);
  audio_->pause(device_, 1);
  return 0;
}

int CAlarmSoundPlayer::SetEndNotify(uint32_t byte_count) {
  if (device_ == 0) return -1;
  if (byte_count == 0 || byte_count > buffer_.size()) return -3;
  audio_->lock(device_);
  // Kept as the offset of the last byte counted: 4000 becomes 3999, and the full size names the
  // sound's final byte.
  notify_at_ = static_cast<int64_t>(byte_count) - 1;
  audio_->unlock(device_);
  return 0;
}

bool CAlarmSoundPlayer::WaitForEnd(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> held(end_lock_);
  // A signal given before the wait began is taken at once; several signals between two waits count
  // as one.
  if (!end_changed_.wait_for(held, limit, [&] { return end_signalled_; })) return false;
  end_signalled_ = false;
  return true;
}

bool CAlarmSoundPlayer::IsPlaying() const {
  if (device_ == 0) return false;
  audio_->lock(device_);
  const bool playing = playing_;
  audio_->unlock(device_);
  return playing;
}

void CAlarmSoundPlayer::Close() {
  ReleaseSound();
  if (audio_ != nullptr) audio_->quit_subsystem(SDL_INIT_AUDIO);
  audio_ = nullptr;
}

void CAlarmSoundPlayer::ReleaseSound() {
  if (device_ != 0) {
    // Returns once the callback no longer runs.
    audio_->close(device_);
    device_ = 0;
  }
  // Only after the close, since Fill reads the buffer on SDL's thread until then.
  sound_.reset();
  buffer_.clear();
  playing_ = false;
  position_ = 0;
  notify_at_ = -1;
}

void CAlarmSoundPlayer::Callback(void* user, uint8_t* stream, int length) {
  static_cast<CAlarmSoundPlayer*>(user)->Fill(stream, length);
}

// SDL's audio thread, under the device's lock.
void CAlarmSoundPlayer::Fill(uint8_t* stream, int length) {
  size_t filled = 0;
  const size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
  // With a 10000-byte buffer at position 8192 and 4096 bytes wanted, the first pass copies 1808.
  // When looping, a second pass takes 2288 from the start; otherwise playing ends and those 2288
  // bytes become silence.
  while (playing_ && filled < wanted && !buffer_.empty()) {
    const size_t n = std::min(wanted - filled, buffer_.size() - position_);
    const size_t from = position_;
    std::memcpy(stream + filled, buffer_.data() + position_, n);
    filled += n;
    position_ += n;
    // The copied stretch runs from `from` up to but not including position_, so an offset falls
    // into one stretch per pass through the sound.
    if (notify_at_ >= 0 && static_cast<size_t>(notify_at_) >= from && static_cast<size_t>(notify_at_) < position_) {
      SignalEnd();
    }
    if (position_ >= buffer_.size()) {
      position_ = 0;
      if (!loop_) playing_ = false;
    }
  }
  std::memset(stream + filled, silence_, wanted - filled);
}

void CAlarmSoundPlayer::SignalEnd() {
  {
    std::lock_guard<std::mutex> guard(end_lock_);
    end_signalled_ = true;
  }
  // Notified after the mutex is released, so a woken waiter does not block on it again.
  end_changed_.notify_all();
}
