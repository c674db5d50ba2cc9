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
// thread, which shows it step by step in the exchange's order (also in the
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

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "client/remote/RemoteCfgPage.h"
#include "ui/widgets/BusyLook.h"
#include "ui/widgets/UiText.h"
#include "ui/core/UiWorker.h"

class CTabSheet;
class IDeviceList;

class CRemoteSetDlg : public wxDialog, public IRemoteCfgWindow {
 public:
  static constexpr int kTemplate = 407;
  static constexpr int kIdTabs = 1022;
  // Close, below the tabs: the window's Cancel (2).
  static constexpr int kIdClose = wxID_CANCEL;
  enum Page { kDevicePage = 0, kChannelPage = 1, kAlarmPage = 2, kVehiclePage = 3 };

  explicit CRemoteSetDlg(wxWindow* parent);

  // The remote-configuration command: refused for operator level 3; else
  // the window for the device tree's selected, logged-in node of the list,
  // or a message that there is none.
  void OpenForSelected(IDeviceList* list);

  // IRemoteCfgWindow (RemoteCfgPage.h): the pages' calls.
  void RestartRecorder(Restart request, std::function<void()> then = {}) override;
  bool ExchangeRunning() const override { return worker_.Running(); }
  // How long the last exchange whose result came back ran on the worker,
  // what it waited for included (for tests).
  std::chrono::milliseconds LastExchangeTime() const { return worker_.LastJobTime(); }
  int32_t LoginHandle() const override { return login_handle_; }
  const std::string& RecorderName() const override { return recorder_name_; }
  int ChannelCount() const override { return channel_count_; }

  // Stops the vehicle page's G-sensor refresh.
  void StopGSensorRefresh();

  CTabSheet* Tabs() const { return tabs_; }
  CRemoteCfgPage* PageAt(int index) const { return pages_[static_cast<size_t>(index)]; }

 private:
  bool StartExchange(std::function<void(int32_t login)> job, std::function<void()> done) override;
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
