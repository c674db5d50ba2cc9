// Two small dialogs of the backup family. CSelectTimeBackupDlg (template
// 8008), modal: a channel and a start and end time of day for the copy by
// time of the Redarerodiz edition. CSelectFileBackupDlg (template 199): cuts
// a time range out of one clip into the backup folder, as the clip backup
// does without deciphering, conversion, log entry or BackUp.ini note; the
// file list page makes it, hidden, and nothing shows it.
// User-interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>

#include "explorer/backup/BackupTimeDlg.h"

class wxChoice;
class wxTimePickerCtrl;

class CSelectTimeBackupDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 8008;
  enum Control { kChannelLabel = 8044, kChannel = 8045, kStartLabel = 8040, kStart = 8042, kEndLabel = 8041, kEnd = 8043 };

  explicit CSelectTimeBackupDlg(wxWindow* parent);

  // Read after OK; a time that cannot be read is -1 in each field.
  TimeOfDay StartTime() const { return start_; }
  TimeOfDay EndTime() const { return end_; }
  int Channel() const { return channel_; }

 private:
  void OnOk();

  wxChoice* channels_ = nullptr;
  wxTimePickerCtrl* start_picker_ = nullptr;
  wxTimePickerCtrl* end_picker_ = nullptr;
  TimeOfDay start_;
  TimeOfDay end_;
  int channel_ = 0;
};

class CSelectFileBackupDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 199;
  enum Control {
    kPlate = 1200, kSize = 1202,
    kRoot = 1088, kBrowse = 1082,
    kStart = 1004, kEnd = 1005, kHide = 1007, kStatus = 1089, kProgress = 1006,
  };
  static constexpr int kTimer = 62787;

  CSelectFileBackupDlg(wxWindow* parent, BackupOwner& owner, BackupCalls calls = {});
  ~CSelectFileBackupDlg() override;

  void Prepare(const BackupClip& clip);
  void OnStart();
  void OnEnd();
  void OnCloseDialog();
  void OnTimer();
  const std::string& Destination() const { return destination_; }

 private:
  void OnBrowse();

  BackupOwner& owner_;
  BackupCalls calls_;
  wxTextCtrl* root_ = nullptr;
  wxTextCtrl* plate_ = nullptr;
  wxTextCtrl* size_ = nullptr;
  BackupTimeEdits times_;
  wxGauge* progress_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxButton* start_ = nullptr;
  wxButton* end_ = nullptr;
  wxButton* hide_ = nullptr;
  wxTimer timer_;
  BackupClip clip_;
  int32_t handle_ = -1;
  int pending_ = 0;
  std::string destination_;
};
