/*
 * Ties each option control to one ini key and, for options the rest of the client uses, to a copy
 * in Shell(). The constructor builds the controls, loads and publishes the options, shows them,
 * and binds the handlers last. Most handlers then follow one path: ReadControls brings fields_ up
 * to date, the handler takes its own field, and Write or WriteText stores it. FindWindow by id
 * links controls and fields, so every id that ReadControls and ShowFields name must exist as a
 * child. The backup folder goes to Net_Display.ini, the other options to OtherSet.ini.
 */
#include "client/settings/LocalTabOtherDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <optional>

#include "client/settings/SettingsMessages.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/FormGrid.h"
#include "platform/IniFile.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

namespace {

// A file-system path (its bytes) for display, and back.
wxString PathUi(const std::string& path) { return wxString(path.c_str(), *wxConvFileName); }
// The reverse of PathUi: the bytes are in the file system's encoding, as file calls and the ini
// value need them.
std::string PathBytes(const wxString& path) { return std::string(path.fn_str()); }

}  // namespace

CLocalTabOtherDlg::CLocalTabOtherDlg(wxWindow* parent, int id) : wxPanel(parent, id) {
  // What the page shows.
  FormGrid form(this, {.columns = 3, .gap = wxSize(8, 6)});
  const auto edit = [&](int edit_id, int width) {
    return form.Fill(new wxTextCtrl(this, edit_id, wxEmptyString, wxDefaultPosition, wxSize(width, -1)));
  };
  const auto button = [&](int button_id, const char* text) { form.Place(new wxButton(this, button_id, text)); };
  form.Label("Backup folder", kIdBackupPathLabel);
  backup_path_ = edit(kIdBackupPath, 280);
  button(kIdBackupBrowse, "Browse...");
  form.Label("Server address", kIdServerLabel);
  edit(kIdServer, 180);
  button(kIdServerApply, "Apply");
  form.Label("Port", kIdCommPortLabel);
  edit(kIdCommPort, 80);
  button(kIdCommPortApply, "Apply");
  form.Label("Protocol", kIdCommProtocolLabel);
  protocol_ = form.Place(new wxChoice(this, kIdCommProtocol), wxALIGN_TOP);
  protocol_->Append("UDP");
  protocol_->Append("RTSP");
  // The grid has three columns: label, control, button. A row without a button skips its third
  // cell, or the next label would land there.
  form.Skip();
  form.Label("Idle time before logout", kIdAutoLogoutLabel);
  edit(kIdAutoLogoutTime, 80);
  form.Skip();

  auto* checks = new wxBoxSizer(wxVERTICAL);
  for (const auto& [check_id, text] : {std::pair{kIdCheckAutoBackup, "Download automatically"},
                                       std::pair{kIdCheckAutoLogin, "Log in automatically"},
                                       std::pair{kIdShowLoginDialog, "Show the login dialog"}}) {
    checks->Add(new wxCheckBox(this, check_id, text), 0, wxBOTTOM, 6);
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(form.Grid(), 0, wxEXPAND | wxALL, 10);
  top->Add(checks, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizer(top);

  // The controls the page never shows.
  for (const auto& [check_id, text] :
       {std::pair{kIdOsd, "OSD"}, std::pair{kIdAutoBackup, "Disk backup"}, std::pair{kIdAlarmOpenImage, "Picture"},
        std::pair{kIdAlarmRecord, "Record"}, std::pair{kIdAlarmMap, "Map"}}) {
    (new wxCheckBox(this, check_id, text))->Hide();
  }
  // Hidden controls must still be made: ReadControls and ShowFields cast the result of FindWindow
  // and use it without a null test. They also carry their option's value from ShowFields to the
  // next ReadControls.
  for (int edit_id : {kIdCapturePath, kIdTimeInterval, kIdAlarmRecordTime, kIdPostRecord, kIdAlarmTime}) {
    (new wxTextCtrl(this, edit_id, wxEmptyString))->Hide();
  }
  for (int spin_id : {kIdTimeIntervalSpin, kIdAlarmRecordTimeSpin, kIdPostRecordSpin, kIdAlarmTimeSpin}) {
    (new wxSpinButton(this, spin_id))->Hide();
  }
  for (const auto& [label_id, text] :
       {std::pair{kIdCaptureLabel, "Capture folder"}, std::pair{kIdTimeIntervalLabel, "Map interval"},
        std::pair{kIdAlarmTimeLabel, "Alarm time"}, std::pair{kIdRecordTimeLabel, "Record time"},
        std::pair{kIdPostRecordLabel, "Post-record minutes"}}) {
    (new wxStaticText(this, label_id, text))->Hide();
  }
  (new wxStaticBox(this, kIdAlarmBox, "Alarm"))->Hide();
  (new wxButton(this, kIdCaptureBrowse, "Browse..."))->Hide();

  // Initialisation: captions, then the options loaded and published.
  TranslateDialog(this, kTemplate);
  SetCaptions(this, {{kIdBackupPathLabel, "IDS_Other_BackupPath"},
                     {kIdBackupBrowse, "IDS_Other_Browse"},
                     {kIdCheckAutoBackup, "IDS_Other_AutoDownload"},
                     {kIdCheckAutoLogin, "IDS_Other_AutoLogin"},
                     {kIdShowLoginDialog, "IDS_Other_Show_LoginDialog"},
                     {kIdOsd, "IDS_OSDSwitch"},
                     {kIdCaptureLabel, "IDS_CaptureFilePath"},
                     {kIdCaptureBrowse, "IDS_Browse"},
                     {kIdTimeIntervalLabel, "IDS_RealMapTime"},
                     {kIdAutoBackup, "IDS_DVRDiskAutoBackup"},
                     {kIdServerLabel, "IDS_NEW_ServerIP"},
                     {kIdServerApply, "IDS_NewServerIP_Apply"},
                     {kIdCommPortLabel, "IDS_CommPort"},
                     {kIdCommPortApply, "IDS_CommPort_Apply"},
                     {kIdCommProtocolLabel, "IDS_Other_CommProtocol"},
                     {kIdAlarmBox, "IDS_Other_Alarm"},
                     {kIdAlarmOpenImage, "IDS_Other_AlarmOpenImage"},
                     {kIdAlarmRecord, "IDS_Other_AlarmRecord"},
                     {kIdAlarmMap, "IDS_Other_AlarmMap"},
                     {kIdAlarmTimeLabel, "IDS_Other_AlarmTime"},
                     {kIdRecordTimeLabel, "IDS_Other_RecordTime"},
                     {kIdAutoLogoutLabel, "IDS_Other_AutoLogoutTime"}});
  // Set before any handler can run, since Write and WriteText open this path.
  other_set_path_ = OtherSetPath();
  ReadOtherSettings(other_set_path_, fields_);
  PublishOtherSettings(fields_);
  // The choice's index is the stored value: 0 is UDP, 1 is RTSP. Another value, such as 2, leaves
  // the choice without a selection instead of showing a protocol that is not set.
  protocol_->SetSelection(fields_.comm_protocol == 1 ? 1 : fields_.comm_protocol == 0 ? 0 : wxNOT_FOUND);
  // The one place where the page hands over the address. The Apply button just stores it for the
  // next start.
  if (!fields_.server_address.empty()) NET_DVR_Add_Server(fields_.server_address.c_str());
  ShowFields();
  // Kept in a member so that OnBackupBrowse later writes to the same file the backup root was read
  // from here.
  net_display_path_ = Shell().net_display_path.empty() ? SysConfigFile("Net_Display.ini") : Shell().net_display_path;
  Shell().backup_path = ReadBackupRoot(net_display_path_);
  backup_path_->ChangeValue(PathUi(Shell().backup_path));
  // These controls are hidden, not removed, because ReadControls still reads the check box and the
  // server address in this edition.
  if (CurrentEdition() == Edition::Marrowby) {
    for (int hidden : {kIdCheckAutoBackup, kIdServerLabel, kIdServer, kIdServerApply}) FindWindow(hidden)->Hide();
  }
  // Runs after the hiding, so that the sizers close up the space of the hidden controls.
  Layout();

  // Each control writes its key as it changes.
  const auto on_check = [this](int check_id, int OtherSettings::*field, const IniKey& key) {
    // The member pointer is applied to fields_ when the event comes, so OnCheck gets a reference
    // to the live field. The key is captured by value because the handler outlives this call.
    Bind(wxEVT_CHECKBOX, [this, field, key](wxCommandEvent&) { OnCheck(fields_.*field, key); }, check_id);
  };
  on_check(kIdOsd, &OtherSettings::osd, other_set::kOsd);
  on_check(kIdAlarmOpenImage, &OtherSettings::alarm_open_image, other_set::kAlarmOpenImage);
  on_check(kIdAlarmMap, &OtherSettings::alarm_map, other_set::kAlarmMap);
  on_check(kIdAlarmRecord, &OtherSettings::alarm_record, other_set::kAlarmRecord);
  on_check(kIdShowLoginDialog, &OtherSettings::is_show_login_dialog, other_set::kIsShowLoginDialog);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    // This box and the two below also have a copy in Shell(), which must be set after OnCheck has
    // brought the field up to date.
    OnCheck(fields_.auto_backup, other_set::kAutoBackup);
    Shell().auto_backup = fields_.auto_backup;
  }, kIdAutoBackup);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    OnCheck(fields_.check_auto_backup, other_set::kCheckAutoBackup);
    Shell().check_auto_backup = fields_.check_auto_backup != 0;
  }, kIdCheckAutoBackup);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    OnCheck(fields_.check_auto_login, other_set::kCheckAutoLogin);
    Shell().check_auto_login = fields_.check_auto_login != 0;
  }, kIdCheckAutoLogin);
  const auto on_spin = [this](int spin_id, int OtherSettings::*field, const IniKey* key) {
    // One handler serves both directions; OnSpin tells them apart by the event's type.
    const auto handler = [this, field, key](wxSpinEvent& event) { OnSpin(event, fields_.*field, key); };
    Bind(wxEVT_SPIN_UP, handler, spin_id);
    Bind(wxEVT_SPIN_DOWN, handler, spin_id);
  };
  on_spin(kIdTimeIntervalSpin, &OtherSettings::time_interval, &other_set::kTimeInterval);
  on_spin(kIdAlarmRecordTimeSpin, &OtherSettings::alarm_record_time, &other_set::kAlarmRecordTime);
  // No key is passed, so a step changes the field and its text box but writes nothing to the file.
  on_spin(kIdPostRecordSpin, &OtherSettings::post_record_minutes, nullptr);
  on_spin(kIdAlarmTimeSpin, &OtherSettings::alarm_time, &other_set::kAlarmTime);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The result is not needed: the server address is read before the idle time and the port, so a
    // refused text in one of those shows its message but the new address is still taken.
    ReadControls();
    // Taken by the library at the next start.
    WriteText(other_set::kServerIp, fields_.server_address);
  }, kIdServerApply);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCommPortApply(); }, kIdCommPortApply);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBackupBrowse(); }, kIdBackupBrowse);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCaptureBrowse(); }, kIdCaptureBrowse);
  // Bound after ShowFields has filled the box. It fires on each edit of the text, not when the
  // focus leaves.
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnAutoLogoutChanged(); }, kIdAutoLogoutTime);
  protocol_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnProtocolChanged(); });
  SwallowEnter(this);
}

// Fields are set one by one, not as a whole, so the order of the calls matters. If the idle time
// is refused, everything up to alarm_time already has its new value, while the port and the last
// three check boxes keep their old ones.
bool CLocalTabOtherDlg::ReadControls() {
  OtherSettings& f = fields_;
  // Check boxes are stored as 0 or 1, whatever non-zero value the file held.
  const auto check = [this](int id, int& field) { field = static_cast<wxCheckBox*>(FindWindow(id))->GetValue() ? 1 : 0; };
  const auto text = [this](int id, std::string& field) {
    field = ToGbk(static_cast<wxTextCtrl*>(FindWindow(id))->GetValue());
  };
  // An integer field; a refused text leaves the field as it was.
  const auto number = [this](int id, int& field, std::optional<std::pair<int, int>> range = std::nullopt) {
    auto* edit = static_cast<wxTextCtrl*>(FindWindow(id));
    const std::optional<int> value = ParseFieldInt(edit->GetValue().utf8_string());
    // The value is tested before it is dereferenced, and both ends of the range are allowed.
    const bool ok = value && (!range || (*value >= range->first && *value <= range->second));
    if (ok) {
      field = *value;
      return true;
    }
    const wxString message = range ? ToUi(FormatLangText(LoadLangString("IDS_EnterIntegerRange"),
                                                         {range->first, range->second}))
                                   : LangUi("IDS_EnterInteger");
    AppMessageBox(message, wxOK | wxICON_EXCLAMATION | wxCENTRE, this);
    // A hidden box cannot usefully take the focus, so just the message appears for it.
    if (edit->IsShown()) {
      edit->SetFocus();
      edit->SelectAll();
    }
    return false;
  };
  check(kIdOsd, f.osd);
  text(kIdCapturePath, f.capture_path);
  check(kIdAutoBackup, f.auto_backup);
  if (!number(kIdTimeInterval, f.time_interval)) return false;
  text(kIdServer, f.server_address);
  check(kIdAlarmOpenImage, f.alarm_open_image);
  check(kIdAlarmRecord, f.alarm_record);
  check(kIdAlarmMap, f.alarm_map);
  // The one field with a range here.
  if (!number(kIdAlarmRecordTime, f.alarm_record_time,
              std::pair{other_set::kAlarmRecordTimeMin, other_set::kAlarmRecordTimeMax})) {
    return false;
  }
  if (!number(kIdPostRecord, f.post_record_minutes)) return false;
  if (!number(kIdAlarmTime, f.alarm_time)) return false;
  if (!number(kIdAutoLogoutTime, f.auto_logout_time)) return false;
  // Any integer passes here. The port's range is tested in OnCommPortApply, so an out-of-range
  // port being typed does not stop the other handlers.
  if (!number(kIdCommPort, f.comm_port)) return false;
  check(kIdCheckAutoBackup, f.check_auto_backup);
  check(kIdCheckAutoLogin, f.check_auto_login);
  check(kIdShowLoginDialog, f.is_show_login_dialog);
  return true;
}

// Shows the stored fields, also over a text that ReadControls has refused, so callers read the
// controls first to keep what the user typed.
void CLocalTabOtherDlg::ShowFields() {
  const OtherSettings& f = fields_;
  const auto check = [this](int id, int value) { static_cast<wxCheckBox*>(FindWindow(id))->SetValue(value != 0); };
  const auto text = [this](int id, const wxString& value) {
    auto* edit = static_cast<wxTextCtrl*>(FindWindow(id));
    // ChangeValue sends no text event; SetValue would run OnAutoLogoutChanged from inside a
    // refresh. Skipping equal text leaves the caret where it is.
    if (edit->GetValue() != value) edit->ChangeValue(value);
  };
  check(kIdOsd, f.osd);
  text(kIdCapturePath, FromGbk(f.capture_path));
  check(kIdAutoBackup, f.auto_backup);
  text(kIdTimeInterval, wxString::Format("%d", f.time_interval));
  text(kIdServer, FromGbk(f.server_address));
  check(kIdAlarmOpenImage, f.alarm_open_image);
  check(kIdAlarmRecord, f.alarm_record);
  check(kIdAlarmMap, f.alarm_map);
  text(kIdAlarmRecordTime, wxString::Format("%d", f.alarm_record_time));
  text(kIdPostRecord, wxString::Format("%d", f.post_record_minutes));
  text(kIdAlarmTime, wxString::Format("%d", f.alarm_time));
  text(kIdAutoLogoutTime, wxString::Format("%d", f.auto_logout_time));
  text(kIdCommPort, wxString::Format("%d", f.comm_port));
  check(kIdCheckAutoBackup, f.check_auto_backup);
  check(kIdCheckAutoLogin, f.check_auto_login);
  check(kIdShowLoginDialog, f.is_show_login_dialog);
}

// A failed write is reported but not undone: fields_ and the Shell() copy keep the new value for
// this session.
bool CLocalTabOtherDlg::Write(const IniKey& key, int value) {
  if (CIniFile(other_set_path_).WriteInt(key.section, key.key, value)) return true;
  ShowNotSaved(other_set_path_);
  return false;
}

bool CLocalTabOtherDlg::WriteText(const IniKey& key, const std::string& text) {
  if (CIniFile(other_set_path_).WriteString(key.section, key.key, text)) return true;
  ShowNotSaved(other_set_path_);
  return false;
}

void CLocalTabOtherDlg::ShowNotSaved(const std::string& file) {
  AppMessageBox(LangUi("IDS_Other_NotSaved") + "\n" + PathUi(file), wxOK | wxCENTRE, this);
}

// The field must be a reference into fields_: ReadControls changes it before Write reads it.
// Passed by value, it would store the state from before the click.
void CLocalTabOtherDlg::OnCheck(int& field, const IniKey& key) {
  ReadControls();
  Write(key, field);
}

void CLocalTabOtherDlg::OnSpin(wxSpinEvent& event, int& field, const IniKey* key) {
  // The spin's own position is not used.
  event.Veto();
  // Read first, so that the step starts from the number in the text box, not from an older one.
  ReadControls();
  field = SpinStep(field, event.GetEventType() == wxEVT_SPIN_UP);
  // Puts the stepped number in the text box. Without it the next ReadControls would read the old
  // number back.
  ShowFields();
  if (key != nullptr) Write(*key, field);
}

// Runs on each change of the text, so typing 15 can store 1 and then 15. A refused text shows the
// message and stores the last accepted number again.
void CLocalTabOtherDlg::OnAutoLogoutChanged() {
  ReadControls();
  Shell().auto_logout_time = fields_.auto_logout_time;
  Write(other_set::kAutoLogoutTime, fields_.auto_logout_time);
}

void CLocalTabOtherDlg::OnCommPortApply() {
  ReadControls();
  // The range is inclusive at both ends. A port outside it leaves the file untouched, though
  // fields_ holds it until the controls are next read.
  const int port = fields_.comm_port;
  if (port < other_set::kCommPortMin || port > other_set::kCommPortMax) {
    AppMessageBox(ToUi(FormatLangText(LoadLangString("IDS_CommPort_Range"),
                                      {other_set::kCommPortMin, other_set::kCommPortMax})),
                  wxOK | wxICON_EXCLAMATION | wxCENTRE, this);
    return;
  }
  // Returning on failure keeps the message below for a port that really is in the file.
  if (!CIniFile(other_set_path_).WriteInt(other_set::kCommPort.section, other_set::kCommPort.key, port)) {
    ShowNotSaved(other_set_path_);
    return;
  }
  // The library opens the new port at the next start.
  ShowSettingsMessage("IDS_ResetSoftware");
}

void CLocalTabOtherDlg::OnProtocolChanged() {
  // The other controls are not read.
  const int protocol = protocol_->GetSelection();
  // With no selection the index is -1, which must not reach the file.
  if (protocol == wxNOT_FOUND) return;
  // The index is stored as it is, so the order of the Append calls in the constructor fixes the
  // meaning of the value in the file.
  fields_.comm_protocol = protocol;
  Write(other_set::kCommProtocol, protocol);
  Shell().comm_protocol = protocol;
}

// Only an existing folder can be chosen, and callers take the empty result as a cancelled dialog
// and change nothing.
std::string CLocalTabOtherDlg::ChooseFolder() {
  wxDirDialog dialog(this, LangUi("IDS_Folder"), wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return {};
  return PathBytes(dialog.GetPath());
}

void CLocalTabOtherDlg::OnBackupBrowse() {
  ReadControls();
  const std::string folder = ChooseFolder();
  if (folder.empty()) return;
  // Set before the write, so the new folder holds for this session even when the file cannot be
  // saved.
  Shell().backup_path = folder;
  backup_path_->ChangeValue(PathUi(folder));
  if (!CIniFile(net_display_path_).WriteString(net_display::kBackupPath.section, net_display::kBackupPath.key, folder)) {
    ShowNotSaved(net_display_path_);
  }
}

void CLocalTabOtherDlg::OnCaptureBrowse() {
  ReadControls();
  const std::string folder = ChooseFolder();
  if (folder.empty()) return;
  // Must follow ReadControls, which sets capture_path from the text box. ShowFields then copies
  // the folder into that box, or the next reading would bring the old one back.
  fields_.capture_path = folder;
  ShowFields();
  WriteText(other_set::kCapturePathWritten, folder);
}
