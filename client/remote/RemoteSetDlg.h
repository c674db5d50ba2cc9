// CRemoteSetDlg: the remote configuration window (dialog 407), in which the
// operator reads and changes the configuration of one logged-in recorder.
// A modeless captioned window whose only control is a tab control (1022,
// CTabSheet) holding four pages: device (411), channel (410), alarm (136)
// and vehicle (412). One window lives as long as the main frame, which
// makes it hidden; the remote-configuration command (main menu 32781, the
// device tree's 32778) opens it for the tree's selected, logged-in
// recorder, re-targeting it in place when it shows another one.
//
// Every page exchanges configuration records with the window's recorder
// (the page pattern: ConfigExchange.h) and is reached again through the
// window's login handle, recorder name and channel count. A tab change (or
// an opening) loads the page that shows; the other pages stop what runs
// only while they are the page last loaded (the vehicle page's G-sensor
// refresh). Its Close button, Escape, the close box and Enter hide the
// window; its login handle keeps its value until the next opening.
//
// Every exchange with the recorder (a page's reads, a Set's writes, the
// restart request) runs on the window's worker (RunExchange), never on the
// user-interface thread: meanwhile the window shows busy (the busy cursor,
// its tabs disabled), so that no second exchange starts; Close, Escape and
// the close box still hide it. The result comes back to the user-interface
// thread, which shows it in the same order of steps as before (also in the
// hidden window). An opening while an exchange runs only brings the window
// to the front.
//
// RestartRecorder: the restart-and-disconnect sequence the pages' restart
// buttons run, the pages' Set after the restart prompt (ResetDVRDlg.h) and
// the firmware upgrade: the restart request, the window hidden, a message,
// every logged-in node with the window's login handle marked disconnecting
// and logged out (reason 1), one operation-log entry.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/BusyLook.h"
#include "ui/UiText.h"
#include "ui/UiWorker.h"

class CRemoteSetDlg;
class CTabSheet;
class IDeviceList;

// A page of the window: a child dialog of the tab control.
class CRemoteCfgPage : public wxPanel {
 public:
  CRemoteCfgPage(wxWindow* parent, int id, CRemoteSetDlg& window) : wxPanel(parent, id), window_(window) {}

  // The page's loader: reads its records from the window's recorder and
  // shows them.
  virtual void LoadPage() = 0;
  // The window was opened for a recorder with this many channels (the
  // channel page rebuilds its channel list).
  virtual void SetChannelCount(int count) { (void)count; }
  // Stops what runs only while this page is the one last loaded.
  virtual void StopRefresh() {}

 protected:
  CRemoteSetDlg& window_;
};

class CRemoteSetDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 407;
  static constexpr int kIdTabs = 1022;
  // Close, below the tabs: the window's Cancel (2).
  static constexpr int kIdClose = wxID_CANCEL;
  enum Page { kDevicePage = 0, kChannelPage = 1, kAlarmPage = 2, kVehiclePage = 3 };
  // The request that starts a restart: the application's (the restart
  // buttons, the upgrade) or the recorder's (the device page's Set).
  enum class Restart { kApplication, kReboot };

  explicit CRemoteSetDlg(wxWindow* parent);

  // The remote-configuration command: refused for operator level 3; else
  // the window for the device tree's selected, logged-in node of the list,
  // or a message that there is none.
  void OpenForSelected(IDeviceList* list);

  // `then` runs on the user-interface thread after the sequence's steps.
  void RestartRecorder(Restart request, std::function<void()> then = {});

  // Runs `job` with the window's login handle on the window's worker and
  // hands its result to `done` on the user-interface thread, the window
  // busy meanwhile. The job works on copies only. False (nothing started)
  // while another exchange runs.
  template <class R>
  bool RunExchange(std::function<R(int32_t login)> job, std::function<void(R)> done) {
    if (worker_.Running()) return false;
    busy_.emplace(this, std::vector<wxWindow*>{FindWindow(kIdClose)});
    const int32_t login = login_handle_;
    return worker_.Run<R>([job = std::move(job), login] { return job(login); },
                          [this, done = std::move(done)](R result) {
                            busy_.reset();
                            done(std::move(result));
                            FitPages();
                          });
  }
  bool ExchangeRunning() const { return worker_.Running(); }
  // Stops the vehicle page's G-sensor refresh.
  void StopGSensorRefresh();

  int32_t LoginHandle() const { return login_handle_; }
  // 8-bit display name of the recorder (the operation log's recorder).
  const std::string& RecorderName() const { return recorder_name_; }
  int ChannelCount() const { return channel_count_; }

  CTabSheet* Tabs() const { return tabs_; }
  CRemoteCfgPage* PageAt(int index) const { return pages_[static_cast<size_t>(index)]; }

 private:
  // The tab that shows changed (the operator's choice).
  void OnPageChanged(int index);
  void LoadShownPage();
  // Grows the window to the room its pages need.
  void FitPages();
  // Escape and the close box.
  void OnCancel();

  CTabSheet* tabs_ = nullptr;
  std::array<CRemoteCfgPage*, 4> pages_{};
  std::string recorder_name_;
  int channel_count_ = 4;
  int32_t login_handle_ = 0;
  std::optional<BusyLook> busy_;
  UiWorker worker_{AppUiPoster()};  // last: dropped before the pages go
};
