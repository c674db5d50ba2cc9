#include "client/remote/UpgradeDlg.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>

#include "client/devices/DeviceList.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "platform/FileLayer.h"
#include "solbrin/NetDvr.h"
#include "ui/core/Language.h"
#include "ui/widgets/UiText.h"

namespace {

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// The path as the file system and the device library take it.
std::string FileSystemPath(const wxString& path) { return std::string(path.fn_str()); }

// A file whose name ends in ".tar" (any case) goes to the recorder as it
// is, so it must be a tar archive: the "ustar" mark of its first header at
// byte 257. Other names are the library's to check as firmware files.
bool UpgradeFileAcceptable(const std::string& path) {
  constexpr std::string_view kTar = ".tar";
  if (path.size() < kTar.size()) return true;
  std::string tail = path.substr(path.size() - kTar.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail != kTar) return true;
  std::unique_ptr<plat::LayerFile> file = plat::file_open(path, plat::OpenMode::kRead);
  char mark[5] = {};
  return file != nullptr && file->read_at(mark, sizeof mark, 257) == static_cast<int64_t>(sizeof mark) &&
         std::string_view(mark, sizeof mark) == "ustar";
}

}  // namespace

CUpgradeDlg::CUpgradeDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, Utf8("升级"), wxDefaultPosition, wxDefaultSize, wxCAPTION),
      poll_(this, kTimerPoll) {
  auto* label = new wxStaticText(this, kIdLabel, Utf8("请选择升级文件:"));
  path_ = new wxTextCtrl(this, kIdPath, wxEmptyString, wxDefaultPosition, wxSize(320, -1));
  auto* browse = new wxButton(this, kIdBrowse, Utf8("浏览..."));
  progress_ = new wxGauge(this, kIdProgress, 100, wxDefaultPosition, wxSize(400, -1), wxGA_HORIZONTAL | wxGA_SMOOTH);
  result_ = new wxStaticText(this, kIdResult, wxEmptyString, wxDefaultPosition, wxSize(400, -1),
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  auto* upgrade = new wxButton(this, kIdUpgrade, Utf8("升级"));
  auto* stop = new wxButton(this, kIdStop, Utf8("停止"));
  auto* close = new wxButton(this, kIdClose, Utf8("关闭"));
  upgrade->SetDefault();

  auto* file = new wxBoxSizer(wxHORIZONTAL);
  file->Add(path_, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 6);
  file->Add(browse, 0, wxALIGN_CENTRE_VERTICAL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(upgrade, 0, wxRIGHT, 8);
  buttons->Add(stop, 0, wxRIGHT, 8);
  buttons->Add(close, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 12);
  top->Add(file, 0, wxEXPAND | wxALL, 12);
  top->Add(progress_, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  top->Add(result_, 0, wxEXPAND | wxALL, 12);
  top->Add(buttons, 0, wxALIGN_CENTRE | wxBOTTOM, 12);
  SetSizerAndFit(top);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  progress_->SetRange(100);
  Centre();

  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  upgrade->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUpgrade(); });
  // Stop is the dialog's Cancel: the button and the dialog's close come
  // here, and neither hides the dialog. Escape is Close: it stops a
  // running upgrade as well, and the dialog goes.
  SetEscapeId(kIdClose);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); }, kIdStop);
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnPoll(); }, kTimerPoll);
}

CUpgradeDlg::~CUpgradeDlg() {
  poll_.Stop();
  // A transfer still running when the client closes is stopped.
  if (upgrade_handle_ != 0) NET_DVR_CloseUpgradeHandle(upgrade_handle_);
}

void CUpgradeDlg::OpenFor(int32_t login_handle, const std::string& recorder_name) {
  login_handle_ = login_handle;
  Show();
  Raise();
  recorder_name_ = recorder_name;
}

void CUpgradeDlg::OnBrowse() {
  folder_ = MakeBackupFolder("FW");
  const wxString folder(folder_.c_str(), *wxConvFileName);
  path_->ChangeValue(folder);
  wxFileDialog dialog(this, FileDialogTitle(wxFD_OPEN), folder, wxEmptyString, "FW Files (*.fw)|*.fw|All Files(*.*)|*.*",
                      wxFD_OPEN);
  if (dialog.ShowModal() == wxID_OK) path_->ChangeValue(dialog.GetPath());
}

void CUpgradeDlg::OnUpgrade() {
  const wxString text = path_->GetValue();
  if (text.empty()) {
    AppMessageBox(LangUi("IDS_SelectUpgradeFile"), wxOK | wxCENTRE, this);
    return;
  }
  if (upgrade_handle_ != 0) return;  // one transfer at a time
  // A file named as a tar archive must be one (its "ustar" mark), or the
  // recorder would take any bytes for its firmware; other files are for
  // the library to check as firmware containers. Refused before anything
  // is sent.
  if (!UpgradeFileAcceptable(FileSystemPath(text))) {
    const LangText refused = FormatLangText(LoadLangString("IDS_UpgradeFileNotFirmware"), {LangText{ToGbk(text)}});
    result_->SetLabel(LangUi("IDS_UpgradeFailed"));
    AppMessageBox(ToUi(refused), wxOK | wxCENTRE, this);
    return;
  }
  file_path_ = ToGbk(text);
  upgrade_login_ = login_handle_;
  upgrade_name_ = recorder_name_;
  const int32_t handle = NET_DVR_Upgrade(login_handle_, FileSystemPath(text).c_str());
  if (handle == -1) {
    result_->SetLabel(LangUi("IDS_UpgradeFailed"));
    return;
  }
  upgrade_handle_ = handle;
  progress_->SetValue(0);
  poll_.Start(kPollPeriodMs);
}

void CUpgradeDlg::OnPoll() {
  const int32_t state = NET_DVR_GetUpgradeState(upgrade_handle_);
  const int32_t progress = NET_DVR_GetUpgradeProgress(upgrade_handle_);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", progress);
  switch (state) {
    case 2:  // running
      result_->SetLabel(text);
      progress_->SetValue(std::clamp(progress, 0, 100));
      break;
    case 1:  // finished
      result_->SetLabel(LangUi("IDS_UpgradeSucc"));
      progress_->SetValue(std::clamp(progress, 0, 100));
      poll_.Stop();
      NET_DVR_CloseUpgradeHandle(upgrade_handle_);
      upgrade_handle_ = 0;
      OfferRestart();
      break;
    case -1:
    case 3:
    case 4:
    case 5:
    case 6:  // failed (6: the firmware's bytes do not add up to its sum)
      result_->SetLabel(LangUi("IDS_UpgradeFailed"));
      NET_DVR_CloseUpgradeHandle(upgrade_handle_);
      upgrade_handle_ = 0;
      poll_.Stop();
      break;
    default: break;  // the poll goes on
  }
}

void CUpgradeDlg::OfferRestart() {
  CResetDVRDlg prompt(this);
  if (prompt.ShowModal() != wxID_OK) return;
  CRemoteSetDlg* remote = Panes().Find<CRemoteSetDlg>();
  if (remote != nullptr) remote->StopGSensorRefresh();
  NET_DVR_RestartApplication(upgrade_login_);  // the result is not looked at
  if (remote != nullptr) remote->Hide();
  AppMessageBox(LangUi("IDS_ResetDVR"), wxOK | wxCENTRE, this);
  LogOutRestartingRecorder(Panes().Find<IDeviceList>(), upgrade_login_);
  LogOperation(upgrade_name_, LoadLangString("IDS_ResetDVR").Gbk());
  LogOperation(upgrade_name_, LoadLangString("IDS_UpgradeSucc").Gbk() + " [" + file_path_ + "]");
}

void CUpgradeDlg::OnStop() {
  NET_DVR_CloseUpgradeHandle(upgrade_handle_);
  upgrade_handle_ = 0;
}

void CUpgradeDlg::OnClose() {
  OnStop();
  Hide();
  result_->SetLabel(wxEmptyString);
}
