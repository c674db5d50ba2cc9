// The playback's calls into the device library and the thread they run on.
//
// Every call of the explorer's playbacks that may wait on a recorder's
// share (reading a record's header, checking its password, opening,
// controlling, capturing and stopping a playback) runs on the playback
// port, never on the user-interface thread. The playback's owner posts
// jobs; they run one after the other in the order posted, and each job's
// answer (a task it returns) runs on the user-interface thread, in the
// same order. The port keeps the four windows' play handles (PlaySide), so
// a job always acts on what the jobs before it opened and stopped; the
// owner's copy of them follows from the answers. Jobs get nothing of the
// windows: they work on copies and on the side.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "explorer/play/MarkRects.h"
#include "solbrin/NetDvr.h"

class PlayDataLink;
class UiThreadPoster;

// The device library's calls of a playback (its exports, or a test's).
class PlaybackCalls {
 public:
  virtual ~PlaybackCalls() = default;
  // NET_DVR_RecordInfoHeader: false when the header cannot be read.
  virtual bool ReadHeader(const std::string& path, RecordHeaderInfo* info) = 0;
  // NET_DVR_RecordCheckPassword with the 8 bytes of a record password.
  virtual bool CheckPassword(const std::string& path, const std::array<uint8_t, 8>& password) = 0;
  // NET_DVR_PlayBackByName: the play handle, -1 when it cannot be opened.
  virtual int32_t Open(int32_t login, const std::string& path, uintptr_t window, const PlayBackOption& option) = 0;
  virtual bool Stop(int32_t handle) = 0;
  // NET_DVR_PlayBackControl; out may be null.
  virtual int32_t Control(int32_t handle, int32_t code, int32_t value, int32_t* out) = 0;
  virtual void ConnectAudio(int32_t handle) = 0;
  virtual void DrawRect(int32_t handle, const std::array<int32_t, 8>& words, int32_t enable) = 0;
  // NET_DVR_PlayBackCaptureFile: true when the picture was written.
  virtual bool Capture(int32_t handle, const std::string& bmp_path) = 0;
  // NET_DVR_RecordCheckRect: the mark rectangles into the record's header.
  virtual void CheckRect(const std::string& path, const PackedMarks& packed) = 0;
  // The playback's text frames passed on to the owner, or no longer.
  virtual void LinkPlayData(int32_t handle, bool on) = 0;
};

// What the playback's jobs work on: the calls and the four windows' play
// handles (0: none; -1: an open that failed).
struct PlaySide {
  explicit PlaySide(PlaybackCalls& c) : calls(c) {}
  PlaybackCalls& calls;
  std::array<int32_t, 4> handles{};
};

// What opening one window's clip needs, taken on the user-interface
// thread.
struct WindowOpen {
  bool open = false;  // a clip is placed
  std::string path;
  uintptr_t pane = 0;  // the pane's video target
  PlayBackOption option{};
  bool refused = false;  // the password step refused it: the window stays dark
  bool composite = false;  // one file with the four cameras
  bool has_clip = false;
  bool draw_marks = false;
  std::array<int32_t, 8> marks{};  // NET_DVR_DrawRect's words
};

// On the port: the speed level (-4 to 4) to every window that plays
// (codes 7, 6 and 5).
void SendSpeedOn(PlaySide& side, int level);
// On the port: opens window w's clip into its pane and gives its play
// handle (0 for a refused clip, -1 when it cannot be opened); the marks
// drawn, the text frames linked and, with speed_apply, the speed sent to
// every window.
int32_t OpenWindowOn(PlaySide& side, int w, int32_t login, const WindowOpen& open, bool speed_apply, int speed);

class PlaybackPort {
 public:
  // An answer runs on the user-interface thread; it may be empty.
  using Answer = std::function<void()>;
  using Job = std::function<Answer(PlaySide&)>;
  virtual ~PlaybackPort() = default;
  // Runs the job after every job posted before it. waited: the operator
  // waits for its answer (the owner shows busy meanwhile).
  virtual void Post(Job job, bool waited) = 0;
  // User-interface thread: a job posted whose answer has not run yet.
  virtual bool Busy() const = 0;
};

// The port's own thread. At its end (user-interface thread) the jobs
// waiting and every answer not yet run are dropped, and the thread, once
// the job that runs has ended, stops every window's playback; it is left
// to end by itself meanwhile (counted for WaitForUiJobs).
class PlaybackWorker final : public PlaybackPort {
 public:
  // waiting: on the user-interface thread, true when the operator starts
  // to wait for an answer (a waited job posted), false when no longer.
  PlaybackWorker(std::unique_ptr<PlaybackCalls> calls, UiThreadPoster& poster, std::function<void(bool)> waiting);
  ~PlaybackWorker() override;
  PlaybackWorker(const PlaybackWorker&) = delete;
  PlaybackWorker& operator=(const PlaybackWorker&) = delete;

  void Post(Job job, bool waited) override;
  bool Busy() const override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The device library's exports; the play data goes through the link,
// which the calls keep.
std::unique_ptr<PlaybackCalls> LibraryPlaybackCalls(std::shared_ptr<PlayDataLink> link);
