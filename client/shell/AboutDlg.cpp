/*
 * Lays out the icon, two version lines and an OK button, then replaces the starting texts with
 * those of the language, the library and the edition.
 */
#include "client/shell/AboutDlg.h"

#include <wx/button.h>
#include <wx/icon.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "client/shell/Edition.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/UiText.h"

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, kTemplate, "About Pelmora") {
  auto* picture = new wxStaticBitmap(this, kIdPicture, AppIcon(128));
  auto* version = new wxStaticText(this, kIdVersion, "Pelmora V1.08");
  auto* library = new wxStaticText(this, kIdLibraryVersion, "SDK V1.00");
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(version, 0, wxBOTTOM, 6);
  texts->Add(library);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(picture, 0, wxRIGHT, 12);
  row->Add(texts, 1, wxALIGN_CENTER_VERTICAL);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 1, wxEXPAND | wxALL, 12);
  top->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
  SetSizer(top);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  // Set after TranslateDialog, so that these texts are the ones that stay.
  SetTitle("About Sandrel");
  version->SetLabel(LangUi("IDS_VERSION"));
  // The library reports its own version, so this line does not depend on the edition.
  library->SetLabel(wxString::FromUTF8(NET_DVR_Get_VersionNumber()));
  // Marrowby and Tessan replace the title and version line just set, and Tessan the icons too;
  // other editions keep them.
  switch (CurrentEdition()) {
    case Edition::Marrowby:
      SetTitle("About Marrowby 4");
      version->SetLabel("Marrowby 4 V2.21");
      break;
    case Edition::Tessan:
      picture->SetIcon(AppIcon(190));
      SetIcon(AppIcon(190));
      SetTitle("About TAL-OREN");
      version->SetLabel(LangUi("IDS_TESSAN_VERSION"));
      break;
    default:
      break;
  }
  // Follows the switch, so that the window is fitted to the final labels.
  top->SetSizeHints(this);
  Centre();
}
