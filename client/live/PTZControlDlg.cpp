/*
 * Builds the PTZ dialog from the button and baud rate tables and turns presses and releases into
 * calls of SendPtz. The constructor lays out the steering grid, the settings and the two closing
 * buttons, then translates the texts and fixes the size. OnButtonMouse looks up the live view in
 * the pane registry and reads the controls anew for each event, so a speed edited between press
 * and release goes out with the release.
 */
#include "client/live/PTZControlDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/shell/FormGrid.h"
#include "client/shell/PaneRegistry.h"
#include "ui/widgets/UiText.h"

namespace {

wxString Template(const char* utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

CPTZControlDlg::CPTZControlDlg(wxWindow* parent) : wxDialog(parent, kTemplate, Template("云台控制")) {
  auto* steering = new wxGridSizer(5, 2, 6, 6);
  for (const PtzButton& b : kPtzButtons) {
    auto* button = new wxButton(this, b.id, Template(b.text));
    steering->Add(button, 0, wxEXPAND);
    // Both handlers keep their own copy, because they run long after the loop has ended.
    const int command = b.command;
    button->Bind(wxEVT_LEFT_DOWN, [this, command](wxMouseEvent& e) { OnButtonMouse(e, command, 0); });
    button->Bind(wxEVT_LEFT_UP, [this, command](wxMouseEvent& e) { OnButtonMouse(e, command, 1); });
  }

  auto* frame = new wxStaticBox(this, kIdSettingsBox, Template("云台参数设置"));
  auto* box = new wxStaticBoxSizer(frame, wxVERTICAL);
  FormGrid form(frame, {.gap = wxSize(8, 6)});
  form.Label("协议类型:", kIdProtocolLabel);
  protocol_ = form.Fill(new wxChoice(frame, kIdProtocol));
  // The list index itself is sent as the protocol number, so the order counts: 0 is Pelco-D, 1 is
  // Pelco-P.
  protocol_->Append("PELCO D");
  protocol_->Append("PELCO P");
  protocol_->SetSelection(0);
  form.Label("波特率:", kIdBaudLabel);
  baud_ = form.Fill(new wxChoice(frame, kIdBaud));
  for (const char* rate : kPtzBaudRates) baud_->Append(rate);
  // The text has to match an entry of kPtzBaudRates; with nothing selected Settings() would read
  // an empty text as 0.
  baud_->SetStringSelection("9600");
  form.Label("地址:", kIdAddressLabel);
  address_ = form.Fill(new wxTextCtrl(frame, kIdAddress, "1"));
  form.Label("扫描速度:", kIdSpeedLabel);
  speed_ = form.Fill(new wxTextCtrl(frame, kIdSpeed, "10"));
  box->Add(form.Grid(), 0, wxEXPAND | wxALL, 6);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, wxID_OK, Template("保存")), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, Template("取消")));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(steering, 0, wxEXPAND | wxALL, 12);
  top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizer(top);
  // Comes before SetSizeHints, so that the smallest size is measured with the translated texts.
  TranslateDialog(this, kTemplate);
  top->SetSizeHints(this);
  Centre();

  // Both only hide the dialog (a modeless dialog must not end modally).
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
}

PtzSettings CPTZControlDlg::Settings() const {
  return PtzSettingsFromTexts(protocol_->GetSelection(), ToGbk(baud_->GetStringSelection()),
                              ToGbk(address_->GetValue()), ToGbk(speed_->GetValue()));
}

void CPTZControlDlg::OnButtonMouse(wxMouseEvent& event, int command, int stop) {
  event.Skip();  // the button still works as usual
  if (LiveViewCore* live = Panes().Find<LiveViewCore>()) live->SendPtz(pane_number_, command, stop, Settings());
}
