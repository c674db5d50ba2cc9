// CNetLoginDlg: the recorder login dialog (template 139), a modeless dialog
// that the recorders' feature (DevicesFeature.h) creates hidden. The device
// list shows it with a recorder's saved user name, password and flags (its
// LoginForm); the login button runs the device list's dialog login (on a
// worker: the dialog shows busy until the recorder answers or the login
// times out, and the leave button still hides it), the check boxes and
// radio buttons are saved for the recorder at once, and the leave button
// hides it.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <optional>

#include "ui/widgets/BusyLook.h"

class DeviceListCore;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CNetLoginDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 139;
  enum ControlId {
    kIdInfo = 1019,
    kIdPassword = 1020,
    kIdDvrName = 1021,
    kIdUser = 1022,
    kIdUserLabel = 1121,
    kIdDvrNameLabel = 1154,
    kIdPasswordLabel = 1155,
    kIdCaution = 1244,
    kIdLan = 1245,
    kIdWan = 1246,
    kIdRemember = 1438,
    kIdStopRecord = 1439,
  };
  static constexpr int kHideDelayMs = 300;

  explicit CNetLoginDlg(wxWindow* parent);

  // The device list whose form the dialog shows (null: none; the dialog then
  // does nothing).
  void Attach(DeviceListCore* list) { list_ = list; }

  // Fills the controls from the form and shows the dialog, focus on the
  // password.
  void ShowForm();
  // The information line from the form, whole: wrapped as the caution is,
  // the dialog sized to hold it.
  void ShowInfo();
  // Hides the dialog after the delay.
  void HideLater() { hide_timer_.StartOnce(kHideDelayMs); }
  // The login runs: the busy cursor, every control disabled but leave.
  void ShowBusy(bool busy);
  bool Busy() const { return busy_.has_value(); }

 private:
  void OnLogin(wxCommandEvent& event);
  void OnLeave(wxCommandEvent& event);
  void OnCheck(wxCommandEvent& event);
  void OnRadio(wxCommandEvent& event);

  DeviceListCore* list_ = nullptr;
  wxStaticText* dvr_name_ = nullptr;
  wxTextCtrl* user_ = nullptr;
  wxTextCtrl* password_ = nullptr;
  wxCheckBox* remember_ = nullptr;
  wxCheckBox* stop_record_ = nullptr;
  wxRadioButton* lan_ = nullptr;
  wxRadioButton* wan_ = nullptr;
  wxStaticText* info_ = nullptr;
  wxTimer hide_timer_;
  std::optional<BusyLook> busy_;
};
