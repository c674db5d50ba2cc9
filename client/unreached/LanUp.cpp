/*
 * Lays out the firmware upgrade dialog and turns the operator's choices into a request held in
 * memory. Browsing stores the path and size, and setting the file edit fires the text handler that
 * rewrites the information line. Upgrade then combines the stored values with the address attached
 * to the selected combo entry. The two end-of-upgrade handlers share EndUpgrade, and success also
 * logs the file at firmware_path_.
 */
#include "client/unreached/LanUp.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/devices/DeviceList.h"
#include "client/shell/FormGrid.h"
#include "platform/TextCode.h"
#include "ui/widgets/UiText.h"

CLanUp::CLanUp(wxWindow* parent, IDeviceList* list)
    : wxDialog(parent, kTemplate, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxCAPTION), list_(list) {
  recorders_ = new wxChoice(this, kIdRecorders, wxDefaultPosition, wxSize(220, -1));
  port_ = new wxTextCtrl(this, kIdPort, wxEmptyString, wxDefaultPosition, wxSize(220, -1));
  auto* file_label = new wxStaticText(this, kIdFileLabel, wxEmptyString);
  file_ = new wxTextCtrl(this, kIdFile, wxEmptyString, wxDefaultPosition, wxSize(190, -1));
  auto* browse = new wxButton(this, kIdBrowse, "...", wxDefaultPosition, wxSize(30, -1));
  // Without auto-resize this text and the status below keep their 260-pixel width when SetLabel
  // gives them a longer text, such as a deep path.
  info_ = new wxStaticText(this, kIdInfo, wxEmptyString, wxDefaultPosition, wxSize(260, -1), wxST_NO_AUTORESIZE);
  status_ = new wxStaticText(this, kIdStatus, "DVR UPGRADE", wxDefaultPosition, wxSize(260, -1),
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  auto* upgrade = new wxButton(this, kIdUpgrade, wxEmptyString);
  auto* close = new wxButton(this, kIdClose, wxEmptyString);

  FormGrid form(this, {.gap = wxSize(6, 6)});
  form.Row("DVR IP:", recorders_);
  form.Row("DVR Port:", port_);
  form.Place(file_label);
  auto* file_row = form.Fill(new wxBoxSizer(wxHORIZONTAL));
  file_row->Add(file_, 1, wxRIGHT, 4);
  file_row->Add(browse, 0);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(upgrade, 0, wxRIGHT, 8);
  buttons->Add(close, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(form.Grid(), 0, wxEXPAND | wxALL, 12);
  top->Add(info_, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  top->Add(status_, 0, wxEXPAND | wxALL, 12);
  top->Add(buttons, 0, wxALIGN_CENTRE | wxBOTTOM, 12);
  SetSizerAndFit(top);

  // Initialisation.
  upgrade->SetLabel(LangUi("IDS_Upgrade"));
  close->SetLabel(LangUi("IDS_UpgradeClose"));
  file_label->SetLabel(LangUi("IDS_UpgradeFile"));
  FillRecorders();
  // The captions were still empty when SetSizerAndFit measured the controls, so they are placed
  // again for the texts set above.
  Layout();

  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  upgrade->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUpgrade(); });
  // Hiding keeps the object alive, and with it the chosen file and the last request.
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); });
  file_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFileChanged(); });
  // Enter and Escape reach the focused control only: the dialog neither
  // presses its default button nor closes.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) {
      // The event is not skipped, which keeps the key from the dialog's own handling; this call
      // still lets the ordinary key events follow for the focused control.
      event.DoAllowNextEvent();
      return;
    }
    event.Skip();
  });
}

void CLanUp::FillRecorders() {
  recorders_->Clear();
  for (const LanUpgradeTarget& target : LanUpgradeTargets(list_)) {
    const int index = recorders_->Append(FromGbk(target.text));
    // The address is stored in the pointer value itself, so an entry owns no memory and there is
    // nothing to free; OnUpgrade casts it back.
    recorders_->SetClientData(static_cast<unsigned>(index), reinterpret_cast<void*>(uintptr_t{target.ip}));
  }
}

// The constructor fills the combo without selecting anything. Until this runs or the operator
// picks an entry, OnUpgrade finds no selection and stops with the address message.
void CLanUp::RefreshRecorders() {
  FillRecorders();
  if (recorders_->GetCount() > 0) recorders_->SetSelection(0);
}

void CLanUp::OnBrowse() {
  wxFileDialog dialog(this, LangUi("IDS_OpenFile"), wxEmptyString, wxEmptyString,
                      "Firmware Files (*.mic)|*.mic|All Files(*.*)|*.*", wxFD_OPEN);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string path(dialog.GetPath().fn_str());
  // A file that cannot be read leaves everything as it was.
  if (!std::ifstream(path, std::ios::binary).is_open()) return;
  // With an error_code, file_size reports failure without throwing, and the members below are
  // still untouched at that point.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return;
  firmware_path_ = path;
  file_size_ = static_cast<uint32_t>(size);
  file_->SetValue(dialog.GetPath());  // the information line follows
}

void CLanUp::OnFileChanged() {
  const wxString text = file_->GetValue();
  info_->SetLabel(text.empty() ? wxString() : LangUi("IDS_CurrentFile") + text);
}

void CLanUp::OnUpgrade() {
  if (file_->GetValue().empty()) {
    AppMessageBox(LangUi("IDS_UpgradeFileError"));
    return;
  }
  // firmware_path_ stays in file system bytes, because the log opens the file by it; the request
  // needs the GBK form.
  const std::string path = plat::utf8_to_gbk(firmware_path_);
  path_buffer_.fill('\0');
  // The limit of 259 bytes leaves at least one of the zeros just filled in as the terminator.
  const std::string_view kept = plat::cut_to_bytes(plat::TextCode::Gbk, path, kPathBufferSize - 1);
  std::copy(kept.begin(), kept.end(), path_buffer_.begin());
  const int selected = recorders_->GetSelection();
  recorder_address_ = selected == wxNOT_FOUND
                          ? 0
                          : static_cast<uint32_t>(
                                reinterpret_cast<uintptr_t>(recorders_->GetClientData(static_cast<unsigned>(selected))));
  // 0 stands for no selection, so an entry whose address is 0 is refused as well. A refusal leaves
  // request_ as it was.
  if (recorder_address_ == 0) {
    AppMessageBox(LangUi("IDS_UpgradeIPError"));
    return;
  }
  // The path passed here is the whole GBK text, not the copy limited to the buffer; LanUpgradeName
  // takes its tail.
  request_ = BuildLanUpgradeRequest(file_size_, path);
}

void CLanUp::EndUpgrade(const char* status_key) {
  FindWindow(kIdClose)->Disable();
  FindWindow(kIdUpgrade)->Enable();
  status_->SetLabel(LangUi(status_key));
}

void CLanUp::OnUpgradeFailed() { EndUpgrade("IDS_UpgradeFailed"); }

void CLanUp::OnUpgradeSucceeded() {
  EndUpgrade("IDS_UpgradeSuccess");
  AppendUpgradeLog(UpgradeLogFile(), firmware_path_, std::time(nullptr));
}
