// Hands the text frames of playbacks to the user-interface thread. The
// device library calls the play-data callback when the picture of a
// frame's time is shown, on the thread that shows it, with its own buffer,
// valid only during the call; the link copies
// the frame there when it belongs to the window its owner follows, and
// posts the copy. On the user-interface thread the copy reaches the owner
// only while the playback is still linked, so a frame of a playback that
// was stopped meanwhile is dropped. Link and Unlink may be called on any
// thread (the playback port's).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class PlayDataLink {
 public:
  // receive: on the user-interface thread, the playback's handle and its
  // frame's text (the whole frame, up to 2048 bytes).
  explicit PlayDataLink(std::function<void(int32_t handle, const std::string& text)> receive);
  ~PlayDataLink();
  PlayDataLink(const PlayDataLink&) = delete;
  PlayDataLink& operator=(const PlayDataLink&) = delete;

  // Registers the callback for the playback; Unlink before it is stopped.
  void Link(int32_t handle);
  void Unlink(int32_t handle);
  // The handle whose frames are passed on (0: none); the others' are not
  // copied.
  void Follow(int32_t handle) { followed_.store(handle); }
  // User-interface thread: the receiver goes; nothing reaches it any more
  // (the link may outlive it on the playback port's thread).
  void Detach();

  // The device library's callback (any thread).
  static void Callback(intptr_t handle, int32_t type, uint8_t* buffer, int32_t capacity, int32_t length,
                       int32_t reserved);

 private:
  std::function<void(int32_t, const std::string&)> receive_;
  std::atomic<int32_t> followed_{0};
};
