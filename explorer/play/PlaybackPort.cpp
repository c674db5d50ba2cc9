/*
 * Runs the playback jobs one at a time, in posting order, on a thread of its own, so that slow
 * device calls do not hold up the user interface. A job works on the PlaySide, which holds the
 * open handles, and returns an answer that is posted back to the user-interface thread. The queue
 * and the ending flag are shared under a lock; the counters belong to the user-interface thread
 * alone and need none. The helpers further down are steps that jobs run on the worker's thread,
 * and the last class turns their calls into device library calls.
 */
#include "explorer/play/PlaybackPort.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "explorer/play/PlayDataLink.h"
#include "ui/core/UiThread.h"
#include "ui/core/UiWorker.h"

// ---- The worker ------------------------------------------------------------------------------

struct PlaybackWorker::State {
  State(std::unique_ptr<PlaybackCalls> c, UiThreadPoster& p, std::function<void(bool)> w)
      : calls(std::move(c)), side(*calls), poster(p), waiting(std::move(w)) {}
  // Must stay declared ahead of side, which is constructed from *calls.
  std::unique_ptr<PlaybackCalls> calls;
  PlaySide side;  // the worker's thread only
  UiThreadPoster& poster;

  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::pair<Job, bool>> jobs;  // under lock
  bool ending = false;                    // under lock: the owner went

  // User-interface thread only.
  std::function<void(bool)> waiting;
  bool dropped = false;
  // Jobs posted whose answers have not arrived yet; waited counts those among them that were
  // posted as waited.
  int pending = 0;
  int waited = 0;

  static void Run(const std::shared_ptr<State>& state);
};

void PlaybackWorker::State::Run(const std::shared_ptr<State>& state) {
  State& s = *state;
  for (;;) {
    std::pair<Job, bool> next;
    {
      std::unique_lock<std::mutex> held(s.lock);
      s.changed.wait(held, [&s] { return !s.jobs.empty() || s.ending; });
      if (s.jobs.empty()) break;
      next = std::move(s.jobs.front());
      s.jobs.pop_front();
    }
    // Runs with the lock released, so a Post from the user interface does not block behind a long
    // device call.
    Answer answer = next.first(s.side);
    const bool waited_job = next.second;
    // Held across both the check and the Post: once the destructor has set ending, no further
    // answer reaches the poster.
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.ending) continue;  // nobody takes answers any more
    s.poster.Post([state, answer = std::move(answer), waited_job] {
      State& ui = *state;
      // Catches answers that were already queued when the owner went; the captured state keeps the
      // flag readable until then.
      if (ui.dropped) return;
      // Counted down before the answer runs, so Busy() asked inside an answer no longer includes
      // its own job.
      --ui.pending;
      if (waited_job && --ui.waited == 0 && ui.waiting) ui.waiting(false);
      if (answer) answer();
    });
  }
  // The owner went: every window's playback stops.
  for (int32_t& handle : s.side.handles) {
    // Zero and negative values mark windows with no open playback.
    if (handle <= 0) continue;
    s.side.calls.LinkPlayData(handle, false);
    s.side.calls.Stop(handle);
    handle = 0;
  }
}

PlaybackWorker::PlaybackWorker(std::unique_ptr<PlaybackCalls> calls, UiThreadPoster& poster,
                               std::function<void(bool)> waiting)
    : state_(std::make_shared<State>(std::move(calls), poster, std::move(waiting))) {
  // Detached, so the destructor need not wait for a running device call; the thread's own share of
  // the state keeps it alive until the handles are stopped.
  std::thread([state = state_] {
    State::Run(state);
    // Counted from the owner's end on (see the destructor).
    bool counted = false;
    {
      std::lock_guard<std::mutex> guard(state->lock);
      counted = state->ending;
    }
    if (counted) uiwork::JobEnded();
  }).detach();
}

PlaybackWorker::~PlaybackWorker() {
  state_->dropped = true;
  // The outstanding answers will return early, so none of them would switch the waiting display
  // off.
  if (state_->waited > 0 && state_->waiting) state_->waiting(false);
  // Comes before ending is set, so the worker's JobEnded cannot overtake it.
  uiwork::JobStarted();
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    // Jobs not yet begun are discarded; one already running finishes, but its answer is dropped.
    state_->jobs.clear();
    state_->ending = true;
  }
  state_->changed.notify_all();
}

void PlaybackWorker::Post(Job job, bool waited) {
  ++state_->pending;
  // Only the step from 0 to 1 switches waiting on: two waited jobs in a row give one
  // waiting(true), and one waiting(false) at the second answer.
  if (waited && state_->waited++ == 0 && state_->waiting) state_->waiting(true);
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->jobs.emplace_back(std::move(job), waited);
  }
  state_->changed.notify_all();
}

bool PlaybackWorker::Busy() const { return state_->pending > 0; }

// ---- Steps of the jobs ------------------------------------------------------------------------

void SendSpeedOn(PlaySide& side, int level) {
  // The level goes to each open window with its sign kept: -2 is sent as PLAYBACK_SLOWER with the
  // value -2.
  for (int32_t handle : side.handles) {
    if (handle <= 0) continue;
    if (level == 0) {
      side.calls.Control(handle, PLAYBACK_NORMAL, 0, nullptr);
    } else if (level < 0) {
      side.calls.Control(handle, PLAYBACK_SLOWER, level, nullptr);
    } else {
      side.calls.Control(handle, PLAYBACK_FASTER, level, nullptr);
    }
  }
}

int32_t OpenWindowOn(PlaySide& side, int w, int32_t login, const WindowOpen& o, bool speed_apply, int speed) {
  // A reference into the side, so the result is remembered for later jobs, a failed one included.
  // The old value is overwritten without a Stop, so the window's earlier playback has to be
  // stopped beforehand.
  int32_t& handle = side.handles[static_cast<size_t>(w)];
  handle = o.refused ? 0 : side.calls.Open(login, o.path, o.pane, o.option);
  if (handle <= 0) return handle;
  if (o.draw_marks) side.calls.DrawRect(handle, o.marks, 1);
  side.calls.LinkPlayData(handle, true);
  // Reaches every window open so far, not just w.
  if (speed_apply) SendSpeedOn(side, speed);
  return handle;
}

// ---- The device library's calls -----------------------------------------------------------

namespace {

class LibraryCalls final : public PlaybackCalls {
 public:
  explicit LibraryCalls(std::shared_ptr<PlayDataLink> link) : link_(std::move(link)) {}

  bool ReadHeader(const std::string& path, RecordHeaderInfo* info) override {
    return NET_DVR_RecordInfoHeader(path.c_str(), info) == 1;
  }
  bool CheckPassword(const std::string& path, const std::array<uint8_t, 8>& password) override {
    // One byte longer than the password and zeroed, so that even a full 8-byte password ends in a
    // terminator.
    char typed[sizeof password + 1] = {};
    std::memcpy(typed, password.data(), password.size());
    return NET_DVR_RecordCheckPassword(path.c_str(), typed) == 1;
  }
  int32_t Open(int32_t login, const std::string& path, uintptr_t window, const PlayBackOption& option) override {
    return NET_DVR_PlayBackByName(login, path.c_str(), window, &option);
  }
  bool Stop(int32_t handle) override { return NET_DVR_StopPlayBack(handle) == 1; }
  int32_t Control(int32_t handle, int32_t code, int32_t value, int32_t* out) override {
    return NET_DVR_PlayBackControl(handle, code, value, out);
  }
  void ConnectAudio(int32_t handle) override { NET_DVR_ConnectAudio(handle); }
  void DrawRect(int32_t handle, const std::array<int32_t, 8>& words, int32_t enable) override {
    NET_DVR_DrawRect(handle, words.data(), enable);
  }
  bool Capture(int32_t handle, const std::string& bmp_path) override {
    return NET_DVR_PlayBackCaptureFile(handle, bmp_path.c_str()) == 1;
  }
  void CheckRect(const std::string& path, const PackedMarks& packed) override {
    NET_DVR_RecordCheckRect(path.c_str(), packed.data());
  }
  void LinkPlayData(int32_t handle, bool on) override {
    if (on) {
      link_->Link(handle);
    } else {
      link_->Unlink(handle);
    }
  }

 private:
  // Shared, because the worker may still unlink handles after its owner has gone.
  std::shared_ptr<PlayDataLink> link_;
};

}  // namespace

std::unique_ptr<PlaybackCalls> LibraryPlaybackCalls(std::shared_ptr<PlayDataLink> link) {
  return std::make_unique<LibraryCalls>(std::move(link));
}
