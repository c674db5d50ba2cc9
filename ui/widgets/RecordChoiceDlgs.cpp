/*
 * Builds the dialog that asks how a log is exported: two radio buttons in an untitled frame above
 * the OK and close buttons. The constructor does all the work, and the radio handlers keep
 * encipher_ in step with the choice, so the caller can read it once the dialog has ended.
 */
#include "ui/widgets/RecordChoiceDlgs.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/widgets/UiText.h"

namespace {

void SetButtonLabels(wxDialog* dialog, const char* ok, const char* cancel) {
  if (wxWindow* button = dialog->FindWindow(wxID_OK)) button->SetLabel(wxString::FromUTF8(ok));
  if (wxWindow* button = dialog->FindWindow(wxID_CANCEL)) button->SetLabel(wxString::FromUTF8(cancel));
}

}  // namespace

CDecryptLogfileDlg::CDecryptLogfileDlg(wxWindow* parent) : wxDialog(parent, kTemplate, wxEmptyString) {
  auto* group = new wxStaticBoxSizer(new wxStaticBox(this, kIdGroup, wxEmptyString), wxVERTICAL);
  // wxRB_GROUP starts the group and the next button, without the flag, joins it, so picking one
  // clears the other.
  auto* enciphered = new wxRadioButton(group->GetStaticBox(), kIdEncipher,
                                       wxString::FromUTF8("日志进行加密后进行导出"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP);
  auto* plain = new wxRadioButton(group->GetStaticBox(), kIdPlain, wxString::FromUTF8("日志不加密导出"));
  group->Add(enciphered, 0, wxALL, 6);
  group->Add(plain, 0, wxALL, 6);
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(group, 1, wxEXPAND);
  wxSizer* top = LayOutWithOkCancel(this, body, 12);
  // The second button ("关闭", close) ends the dialog with Cancel.
  SetButtonLabels(this, "确定", "关闭");

  // Initialisation.
  enciphered->SetValue(true);
  TranslateDialog(this, kTemplate);
  group->GetStaticBox()->SetLabel(wxEmptyString);
  // Comes after the texts are final, so the minimum size is measured from them.
  top->SetSizeHints(this);
  Centre();

  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { encipher_ = 1; }, kIdEncipher);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { encipher_ = 0; }, kIdPlain);
}
