// CUpgradeDlg: the firmware upgrade dialog (template 182), with which the
// operator sends a firmware file to one logged-in recorder and follows the
// transfer. One lives as long as the main frame, which makes it hidden;
// the device tree's upgrade command (32802) opens it for a recorder.
//
// The transfer runs in the device library: Upgrade (1210) starts it
// (NET_DVR_Upgrade, which refuses a file that is not a firmware image for
// the recorder before anything is sent), and timer 5656 polls its state and
// progress once a second: running shows "<progress>%" and moves the bar,
// finished shows "IDS_UpgradeSucc" and offers to restart the recorder
// (CResetDVRDlg; on OK the application restart, the remote configuration
// window hidden, the recorder's nodes logged out, two log entries), a
// failure (-1, 3, 4, 5) shows "IDS_UpgradeFailed"; any other state keeps
// the timer polling. The bar is a progress bar the operator cannot move: it
// starts at 0 with each upgrade and ends at 100 when the recorder took the
// firmware. Stop (2) closes the upgrade handle and leaves the timer to find
// the closed upgrade failed one tick later; Close (3, also Escape) does the
// same, hides the dialog and empties the result text.
//
// While an upgrade runs, Upgrade starts no second one (two transfers would
// write the same file on the recorder), and the restart and the log
// entries go to the recorder of the running upgrade even when the dialog
// was opened for another one meanwhile.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>

class wxGauge;
class wxStaticText;
class wxTextCtrl;

class CUpgradeDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 182;
  static constexpr int kIdLabel = 1208;
  static constexpr int kIdPath = 1209;
  static constexpr int kIdBrowse = 1204;
  static constexpr int kIdUpgrade = 1210;
  static constexpr int kIdProgress = 1211;
  static constexpr int kIdResult = 1212;
  // Stop is the dialog's Cancel (2), Close command 3.
  static constexpr int kIdStop = wxID_CANCEL;
  static constexpr int kIdClose = wxID_ABORT;
  static constexpr int kTimerPoll = 5656;
  static constexpr int kPollPeriodMs = 1000;

  explicit CUpgradeDlg(wxWindow* parent);
  ~CUpgradeDlg() override;

  // The upgrade command: the recorder to upgrade (login handle 0 and an
  // empty name when there is none); the dialog shows.
  void OpenFor(int32_t login_handle, const std::string& recorder_name);

  int32_t LoginHandle() const { return login_handle_; }
  // 8-bit display name (the recorder of the log entries).
  const std::string& RecorderName() const { return recorder_name_; }
  int32_t UpgradeHandle() const { return upgrade_handle_; }
  bool Polling() const { return poll_.IsRunning(); }

 private:
  void OnBrowse();
  void OnUpgrade();
  void OnStop();
  void OnClose();
  void OnPoll();
  // After a finished upgrade: the restart prompt and, on OK, the restart.
  void OfferRestart();

  wxTextCtrl* path_ = nullptr;
  wxGauge* progress_ = nullptr;
  wxStaticText* result_ = nullptr;
  wxTimer poll_;
  int32_t login_handle_ = 0;
  int32_t upgrade_handle_ = 0;
  std::string recorder_name_;
  // The running upgrade's recorder and file (8-bit path, as logged).
  int32_t upgrade_login_ = 0;
  std::string upgrade_name_;
  std::string file_path_;
  std::string folder_;
};
