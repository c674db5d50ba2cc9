/*
 * Builds a modal form for one recorder and holds each field twice, in its control and in a member.
 * ReadControls copies every control to its member and ShowFields copies them back, so a member
 * changed alone is overwritten at the next ReadControls unless ShowFields has run in between.
 * Ticking or clearing the mode box runs OnMode, which switches between device id and address. OK
 * reads the form once more, checks the device id when that mode is on and ends the dialog; the
 * accessors then answer from the members.
 */
#include "client/settings/DvrModify.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

#include "client/settings/RecorderListRows.h"
#include "client/settings/SettingsMessages.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/FormGrid.h"
#include "client/shell/Edition.h"
#include "ui/widgets/UiText.h"

namespace {

constexpr int kPortMaxLength = 4;
constexpr int kIdBoxLength = 2;

}  // namespace

CDvrModify::CDvrModify(wxWindow* parent, EntryExists exists, int adding)
    : wxDialog(parent, kTemplate, "Recorder"), exists_(std::move(exists)), adding_(adding) {
  FormGrid form(this, {.gap = wxSize(8, 8)});
  const auto edit = [this](int id, int width) {
    return new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxSize(width, -1));
  };
  form.Row("IDS_AddDVRName", edit(kIdName, 200), kIdNameLabel);
  form.Row("IDS_AddDVRDescription", edit(kIdDescription, 200));
  auto* ids = new wxBoxSizer(wxHORIZONTAL);
  for (int k = 0; k < 6; ++k) {
    wxTextCtrl* box = edit(kIdFirstIdBox + k, 72);
    box->SetMaxLength(kIdBoxLength);
    ids->Add(box, 0, wxRIGHT, 4);
  }
  form.Row("IDS_DVRID", ids);
  // The mode box: set, the recorder is reached by address or domain.
  form.Place(new wxCheckBox(this, kIdMode, LangUi("IDS_AddIPDNS")));
  form.Fill(edit(kIdAddress, 200));
  wxTextCtrl* port = edit(kIdPort, 80);
  port->SetMaxLength(kPortMaxLength);
  port->Enable(false);  // never typed
  form.Row("IDS_AddPort", port);
  // It has no row in the form, yet ReadControls and ShowFields look it up by id like the others,
  // so it must exist.
  edit(kIdHidden, 20)->Hide();
  LayOutWithOkCancel(this, form.Grid(), 12);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  const Edition edition = CurrentEdition();
  if (edition == Edition::Marrowby) FindWindow(kIdNameLabel)->SetLabel("Cab No.");
  SetTitle(LangUi(adding_ != 0 ? "IDS_ModAddDVR" : "IDS_ModModDVR"));
  ShowFields();
  Edit(kIdHidden)->ChangeValue(wxEmptyString);
  GetSizer()->SetSizeHints(this);
  CentreOnParent();
  Edit(kIdAddress)->Enable(false);
  if (edition == Edition::Marrowby) {
    static_cast<wxCheckBox*>(FindWindow(kIdMode))->SetValue(true);
    // SetValue sends no checkbox event, so the switch to address mode is made by hand.
    OnMode();
  }
  // Read after OnMode, whose ReadControls would replace port_ with the control's text, still the
  // default 9999. The ShowFields below then puts the setting into the control, from where OnOk
  // reads it back.
  port_ = std::to_string(ReadCommPort());
  ShowFields();

  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnMode(); }, kIdMode);
  // The handler does not skip the event, so wxDialog's own OK handling does not run and a refused
  // form stays open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

wxTextCtrl* CDvrModify::Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }

std::string CDvrModify::DeviceId() const { return JoinDeviceId(id_boxes_); }

void CDvrModify::ReadControls() {
  port_ = ToGbk(Edit(kIdPort)->GetValue());
  hidden_ = ToGbk(Edit(kIdHidden)->GetValue());
  mode_box_ = static_cast<wxCheckBox*>(FindWindow(kIdMode))->GetValue() ? 1 : 0;
  name_ = ToGbk(Edit(kIdName)->GetValue());
  address_ = ToGbk(Edit(kIdAddress)->GetValue());
  for (size_t k = 0; k < id_boxes_.size(); ++k) id_boxes_[k] = ToGbk(Edit(kIdFirstIdBox + static_cast<int>(k))->GetValue());
  description_ = ToGbk(Edit(kIdDescription)->GetValue());
}

void CDvrModify::ShowFields() {
  Edit(kIdPort)->ChangeValue(FromGbk(port_));
  Edit(kIdHidden)->ChangeValue(FromGbk(hidden_));
  static_cast<wxCheckBox*>(FindWindow(kIdMode))->SetValue(mode_box_ != 0);
  Edit(kIdName)->ChangeValue(FromGbk(name_));
  Edit(kIdAddress)->ChangeValue(FromGbk(address_));
  for (size_t k = 0; k < id_boxes_.size(); ++k) {
    Edit(kIdFirstIdBox + static_cast<int>(k))->ChangeValue(FromGbk(id_boxes_[k]));
  }
  Edit(kIdDescription)->ChangeValue(FromGbk(description_));
}

void CDvrModify::OnMode() {
  ReadControls();
  const bool by_address = mode_box_ != 0;
  device_id_mode_ = by_address ? 0 : 1;
  Edit(kIdAddress)->Enable(by_address);
  Edit(kIdHidden)->Enable(by_address);
  if (!by_address) Edit(kIdPort)->Enable(false);
  for (int k = 0; k < 6; ++k) {
    wxTextCtrl* box = Edit(kIdFirstIdBox + k);
    box->Enable(!by_address);
    // Clears the control only; id_boxes_ keeps the old digits until the next ReadControls.
    if (by_address) box->ChangeValue(wxEmptyString);
  }
}

void CDvrModify::OnOk() {
  ReadControls();
  if (device_id_mode_ != 0) {
    const int refused = CheckDeviceIdBoxes(id_boxes_);
    if (refused != kDeviceIdAccepted) {
      ShowSettingsMessage("IDS_Mac_Wrong");
      // A refusal is 0 or a box number counted from 1: 3 gives 1223 - 1 + 3 = 1225, the third box,
      // while 0 goes to the first.
      Edit(refused == 0 ? kIdFirstIdBox : kIdFirstIdBox - 1 + refused)->SetFocus();
      return;
    }
    // Calling an empty std::function throws, so the test for one has to come first.
    if (exists_ && exists_(JoinDeviceId(id_boxes_))) {
      ShowSettingsMessage("IDS_ModName_Exists");
      return;
    }
  }
  EndModal(wxID_OK);
}
