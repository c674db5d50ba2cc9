/*
 * Shows one recorder's login form and passes what the operator does back to the attached device
 * list. The form belongs to that list: ShowForm copies it into the controls, the login button
 * copies only the two texts back, and the flags go over one by one as they are changed. The dialog
 * is built once and then shown and hidden, the latter by the leave button or the timer.
 */
#include "client/devices/NetLoginDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/devices/DeviceListCore.h"
#include "client/shell/FormGrid.h"
#include "ui/widgets/UiText.h"

namespace {

constexpr int kTextMax = 16;
// The width the caution and the information line wrap at.
constexpr int kWrapWidth = 320;

wxString Template(const char* utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

CNetLoginDlg::CNetLoginDlg(wxWindow* parent) : wxDialog(parent, kTemplate, wxEmptyString), hide_timer_(this) {
  FormGrid form(this, {.gap = wxSize(8, 6)});
  form.Label("车牌:", kIdDvrNameLabel);
  dvr_name_ = form.Fill(new wxStaticText(this, kIdDvrName, wxEmptyString));
  form.Label("用户名：", kIdUserLabel);
  user_ = form.Fill(new wxTextCtrl(this, kIdUser, wxEmptyString, wxDefaultPosition, wxSize(180, -1)));
  user_->SetMaxLength(kTextMax);
  form.Label("密码:", kIdPasswordLabel);
  password_ =
      form.Fill(new wxTextCtrl(this, kIdPassword, wxEmptyString, wxDefaultPosition, wxSize(180, -1), wxTE_PASSWORD));
  password_->SetMaxLength(kTextMax);

  remember_ = new wxCheckBox(this, kIdRemember, Template("记住用户名密码"));
  stop_record_ = new wxCheckBox(this, kIdStopRecord, Template("是否停止录像"));
  auto* network = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP starts the group that WAN joins, so that choosing one clears the other.
  lan_ = new wxRadioButton(this, kIdLan, "LAN", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  wan_ = new wxRadioButton(this, kIdWan, "WAN");
  network->Add(lan_, 0, wxRIGHT, 12);
  network->Add(wan_);
  auto* caution = new wxStaticText(this, kIdCaution,
                                   "CAUTION:   Access to Live View will stop REC function, press REC on remote or "
                                   "cycle ignition to auto restart REC function");
  caution->SetForegroundColour(*wxBLUE);
  caution->Wrap(kWrapWidth);
  info_ = new wxStaticText(this, kIdInfo, "info");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* login = new wxButton(this, wxID_OK, Template("登录"));
  login->SetDefault();
  buttons->Add(login, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, Template("退出")));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(form.Grid(), 0, wxEXPAND | wxALL, 12);
  for (wxWindow* w : {static_cast<wxWindow*>(remember_), static_cast<wxWindow*>(stop_record_)}) {
    top->Add(w, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
  }
  top->Add(network, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
  top->Add(caution, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  top->Add(info_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizer(top);
  TranslateDialog(this, kTemplate);
  // Wrap puts line breaks into the label, so a text replaced by the translation has to be wrapped
  // again, before the sizer measures it.
  caution->Wrap(kWrapWidth);
  top->SetSizeHints(this);
  Centre();

  // These handlers do not skip the event, so wxDialog's own handling of OK and Cancel, which would
  // close the dialog, does not run.
  Bind(wxEVT_BUTTON, &CNetLoginDlg::OnLogin, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CNetLoginDlg::OnLeave, this, wxID_CANCEL);
  Bind(wxEVT_CHECKBOX, &CNetLoginDlg::OnCheck, this);
  Bind(wxEVT_RADIOBUTTON, &CNetLoginDlg::OnRadio, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Hide(); }, hide_timer_.GetId());
}

void CNetLoginDlg::ShowForm() {
  if (list_ == nullptr) return;
  const LoginForm& form = list_->Form();
  // A hide still pending from HideLater would otherwise take away the form just shown.
  hide_timer_.Stop();
  SetTitle(FromGbk(form.title));
  dvr_name_->SetLabel(FromGbk(form.dvr_name));
  user_->ChangeValue(FromGbk(form.user));
  password_->ChangeValue(FromGbk(form.password));
  ShowInfo();
  Show();
  Raise();
  // SetValue on these controls sends no event, so filling them does not save the flags again
  // through OnCheck and OnRadio.
  lan_->SetValue(form.lan);
  wan_->SetValue(!form.lan);
  remember_->SetValue(form.remember);
  stop_record_->SetValue(form.stop_record);
  password_->SetFocus();
}

// The whole line, wrapped as the caution is; the dialog grows or shrinks
// to hold it (a word wider than the wrap widens it).
void CNetLoginDlg::ShowInfo() {
  if (list_ == nullptr) return;
  // Setting the label afresh drops the line breaks of the previous wrap.
  info_->SetLabel(FromGbk(list_->Form().info));
  info_->Wrap(kWrapWidth);
  GetSizer()->SetSizeHints(this);
}

void CNetLoginDlg::OnLogin(wxCommandEvent&) {
  if (list_ == nullptr) return;
  // A reference into the list's own form, so the two texts must be stored before DialogLogin runs.
  LoginForm& form = list_->Form();
  form.user = ToGbk(user_->GetValue());
  form.password = ToGbk(password_->GetValue());
  list_->DialogLogin();
}

void CNetLoginDlg::ShowBusy(bool busy) {
  // The busy look lasts as long as the optional holds it; the leave button is passed in so that it
  // stays usable.
  if (busy) busy_.emplace(this, std::vector<wxWindow*>{FindWindow(wxID_CANCEL)});
  else busy_.reset();
}

// Hides and nothing more: a login under way goes on.
void CNetLoginDlg::OnLeave(wxCommandEvent&) { Hide(); }

void CNetLoginDlg::OnCheck(wxCommandEvent& event) {
  if (list_ == nullptr) return;
  if (event.GetId() == kIdRemember) list_->SetRemember(event.IsChecked());
  else if (event.GetId() == kIdStopRecord) list_->SetStopRecord(event.IsChecked());
}

void CNetLoginDlg::OnRadio(wxCommandEvent& event) {
  // The event comes from the button just chosen, so an id other than LAN's means WAN.
  if (list_ != nullptr) list_->SetLan(event.GetId() == kIdLan);
}
