// CLocalTabOtherDlg: the other-settings page of the local settings window
// (template 350). Making it loads the client's process-wide options: it
// reads OtherSet.ini and the backup root of Net_Display.ini
// (client/shell/ClientSettings.h), publishes them in Shell() and hands the
// relay-server address to the device library. It has no OK button: each
// control writes its own key the moment it changes.
//
// Before acting, a control's handler reads every control into the page's
// fields in a fixed order (ReadControls); an integer field whose text is
// not an integer, or an AlarmRecordTime outside 0 to 60, stops the reading
// there with a message, the fields from that one on keep their values, and
// the handler then writes its own field's value. The port is refused
// outside 1 to 65535. Several controls are part of the page but never
// shown (the on-screen display switch, the capture folder, the disk backup,
// the map interval and the alarm group).
#pragma once

#include <wx/panel.h>

#include <string>

#include "client/shell/ClientSettings.h"

class wxCheckBox;
class wxChoice;
class wxSpinEvent;
class wxTextCtrl;

class CLocalTabOtherDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 350;
  enum ControlId {
    kIdCheckAutoBackup = 1113,
    kIdCheckAutoLogin = 1114,
    kIdShowLoginDialog = 1115,
    kIdCaptureBrowse = 1170,
    kIdOsd = 1181,
    kIdCaptureLabel = 1182,
    kIdCapturePath = 1183,
    kIdAutoLogoutTime = 1187,
    kIdAutoLogoutLabel = 1188,
    kIdBackupPathLabel = 1189,
    kIdBackupPath = 1190,
    kIdCommPortLabel = 1191,
    kIdBackupBrowse = 1192,
    kIdCommProtocolLabel = 1193,
    kIdAutoBackup = 1194,
    kIdTimeIntervalLabel = 1206,
    kIdTimeInterval = 1207,
    kIdServerLabel = 1208,
    kIdTimeIntervalSpin = 1209,
    kIdServer = 1210,
    kIdServerApply = 1211,
    kIdAlarmTimeLabel = 1212,
    kIdAlarmRecordTime = 1213,
    kIdAlarmRecordTimeSpin = 1214,
    kIdAlarmRecord = 1215,
    kIdAlarmMap = 1216,
    kIdAlarmOpenImage = 1217,
    kIdPostRecord = 1218,
    kIdPostRecordSpin = 1219,
    kIdAlarmTime = 1220,
    kIdAlarmTimeSpin = 1221,
    kIdAlarmBox = 1222,
    kIdRecordTimeLabel = 1223,
    kIdPostRecordLabel = 1224,
    kIdCommPortApply = 1225,
    kIdCommPort = 1238,
    kIdCommProtocol = 1239,
  };

  CLocalTabOtherDlg(wxWindow* parent, int id = kTemplate);

  const OtherSettings& Fields() const { return fields_; }

 private:
  // Controls into fields in the page's order; false where a field was
  // refused (its message shown, the focus on its control).
  bool ReadControls();
  // Fields into controls (no change events).
  void ShowFields();
  // Every write is checked: a failed one is shown with the file it missed.
  bool Write(const IniKey& key, int value);
  bool WriteText(const IniKey& key, const std::string& text);
  void ShowNotSaved(const std::string& file);
  // A check box's handler: the controls read, then the field's key written.
  void OnCheck(int& field, const IniKey& key);
  // A spin's handler: the spin rule on the field, then its key (none for
  // the post-record minutes).
  void OnSpin(wxSpinEvent& event, int& field, const IniKey* key);
  void OnAutoLogoutChanged();
  void OnCommPortApply();
  void OnProtocolChanged();
  void OnBackupBrowse();
  void OnCaptureBrowse();
  // The folder browser; "" when cancelled.
  std::string ChooseFolder();

  OtherSettings fields_;
  std::string other_set_path_;
  std::string net_display_path_;
  wxChoice* protocol_ = nullptr;
  wxTextCtrl* backup_path_ = nullptr;
};
