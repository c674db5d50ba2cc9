#include "client/devices/SidePanes.h"

#include <wx/imaglist.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceIcons.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "ui/UiText.h"

CRightDlg::CRightDlg(wxWindow* parent, const wxSize& size) : wxPanel(parent, kTemplate, wxDefaultPosition, size) {
  tabs_ = new wxNotebook(this, kTabId, wxPoint(0, 0), size);
  auto* images = new wxImageList(kTreeImageSize, kTreeImageSize, true);
  images->Add(TreeImage(2));
  tabs_->AssignImageList(images);
  list_ = new CDVRListDlg(tabs_, tabs_->GetClientSize());
  tabs_->AddPage(list_, LangUi("IDS_Tab_DVR_List"), true, 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tabs_, 1, wxEXPAND);
  SetSizer(sizer);
  // A tab change while the session is locked runs the lock prompt.
  tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [](wxBookCtrlEvent& event) {
    event.Skip();
    PromptIfSessionLocked();
  });
}
