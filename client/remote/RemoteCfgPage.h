// A page of the remote configuration window (CRemoteSetDlg,
// RemoteSetDlg.h) and what the page asks of the window
// (IRemoteCfgWindow): the window's recorder (login handle, display name,
// channel count), its worker for the exchanges with that recorder, and the
// restart-and-disconnect sequence. The window implements the interface and
// hands itself to its pages when it makes them. User-interface thread.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class IRemoteCfgWindow {
 public:
  // The request that starts a restart: the application's (the restart
  // buttons, the upgrade) or the recorder's (the device page's Set).
  enum class Restart { kApplication, kReboot };

  // The restart-and-disconnect sequence; `then` runs on the user-interface
  // thread after its steps.
  virtual void RestartRecorder(Restart request, std::function<void()> then = {}) = 0;

  // Runs `job` with the window's login handle on the window's worker and
  // hands its result to `done` on the user-interface thread, the window
  // busy meanwhile. The job works on copies only. False (nothing started)
  // while another exchange runs.
  template <class R>
  bool RunExchange(std::function<R(int32_t login)> job, std::function<void(R)> done) {
    auto result = std::make_shared<std::optional<R>>();
    return StartExchange([job = std::move(job), result](int32_t login) { result->emplace(job(login)); },
                         [done = std::move(done), result] { done(std::move(**result)); });
  }
  virtual bool ExchangeRunning() const = 0;

  virtual int32_t LoginHandle() const = 0;
  // 8-bit display name of the recorder (the operation log's recorder).
  virtual const std::string& RecorderName() const = 0;
  virtual int ChannelCount() const = 0;

 protected:
  ~IRemoteCfgWindow() = default;

 private:
  // RunExchange without the result's type: `job` on the worker, `done` on
  // the user-interface thread once it ended.
  virtual bool StartExchange(std::function<void(int32_t login)> job, std::function<void()> done) = 0;
};

// A page of the window: a child dialog of the tab control.
class CRemoteCfgPage : public wxPanel {
 public:
  CRemoteCfgPage(wxWindow* parent, int id, IRemoteCfgWindow& window) : wxPanel(parent, id), window_(window) {}

  // The page's loader: reads its records from the window's recorder and
  // shows them.
  virtual void LoadPage() = 0;
  // The window was opened for a recorder with this many channels (the
  // channel page rebuilds its channel list).
  virtual void SetChannelCount(int count) { (void)count; }
  // Stops what runs only while this page is the one last loaded.
  virtual void StopRefresh() {}

 protected:
  // What follows a Set once its records went out: "IDS_SetCFGFail" when
  // they did not; else, for a change that needs a restart, the restart
  // prompt (confirmed: the restart of that kind, the log entry after it),
  // otherwise "IDS_SetCFGSuccess"; then the log entry `log_key`.
  void EndSet(bool sent, bool needs_restart, IRemoteCfgWindow::Restart restart, const char* log_key);

  IRemoteCfgWindow& window_;
};
