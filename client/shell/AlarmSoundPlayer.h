// CAlarmSoundPlayer: plays one WAVE sound (read by CWavSource,
// ui/core/WavSource.h), once or looping, through SDL2's audio, which is loaded
// at run time ("libSDL2-2.0.so.0", functions looked up by name; never
// linked). Without SDL or without a sound device the player has no device:
// every call answers its "no device" code and the client runs on, silent.
//
// The whole sound is held in memory (the buffer); the SDL audio device is
// opened in the sound's own format, SDL converting for the hardware. The
// device list makes the player, opens the device and loads Alarm.WAV of the
// program folder; nothing plays it yet. User-interface thread only; SDL's
// audio thread copies the buffer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/core/WavSource.h"

namespace plat {
struct SdlAudioApi;
}

class CAlarmSoundPlayer {
 public:
  CAlarmSoundPlayer();
  ~CAlarmSoundPlayer();
  CAlarmSoundPlayer(const CAlarmSoundPlayer&) = delete;
  CAlarmSoundPlayer& operator=(const CAlarmSoundPlayer&) = delete;

  // Starts SDL's audio (a device started before is released first): 0, or
  // -1 when SDL cannot be loaded or its audio cannot start.
  int CreateDevice();
  // Loads a WAVE file, or the WAVE resource of that name in the resource
  // folder (Resources.h): 0; -1 without a device; -2 when the sound cannot
  // be read or holds no data (the reason goes to the debug log); -3 when
  // the buffer cannot be made or the device cannot play the format; -10
  // for a format without channels, rate or sample size. *duration_ms gets
  // the sound's length. A sound loaded before is released first.
  int Load(const std::string& name, int* duration_ms = nullptr, const std::string& resource_folder = "");
  // Plays the sound from its start, looping while `loop` is set: 0, or -1
  // without a sound.
  int Play(bool loop);
  // Stops playing; 0.
  int Stop();
  // The end event is signalled each time playing passes byte count - 1 of
  // the sound: 0; -1 without a sound; -3 for a count outside the sound.
  int SetEndNotify(uint32_t byte_count);
  // Waits up to `limit` for the end event (auto-reset): whether it came.
  bool WaitForEnd(std::chrono::milliseconds limit);
  // Releases the sound and the device.
  void Close();

  bool HasDevice() const { return audio_ != nullptr; }
  bool HasSound() const { return device_ != 0; }
  bool IsPlaying() const;

 private:
  void ReleaseSound();
  static void Callback(void* user, uint8_t* stream, int length);
  void Fill(uint8_t* stream, int length);
  void SignalEnd();

  const plat::SdlAudioApi* audio_ = nullptr;  // SDL's functions
  uint32_t device_ = 0;  // SDL's audio device: the sound's buffer is playable
  std::unique_ptr<CWavSource> sound_;
  std::vector<uint8_t> buffer_;
  uint8_t silence_ = 0;
  // Shared with SDL's audio thread (under SDL's device lock).
  size_t position_ = 0;
  bool playing_ = false;
  bool loop_ = false;
  int64_t notify_at_ = -1;  // byte offset of the end notification
  // The end event.
  mutable std::mutex end_lock_;
  std::condition_variable end_changed_;
  bool end_signalled_ = false;
};
