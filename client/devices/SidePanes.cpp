#include "client/devices/SidePanes.h"

#include <wx/imaglist.h>
#include <wx/sizer.h>

#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceIcons.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "ui/TabSheet.h"
#include "ui/UiText.h"

CRightDlg::CRightDlg(wxWindow* parent, const wxSize& size) : wxPanel(parent, kTemplate, wxDefaultPosition, size) {
  tabs_ = new CXPTabCtrl(this, kTabId, wxPoint(0, 0), size);
  auto* images = new wxImageList(kTreeImageSize, kTreeImageSize, true);
  images->Add(TreeImage(2));
  tabs_->AssignImageList(images);
  tabs_->AddPage(LangUi("IDS_Tab_DVR_List"),
                 [this](wxWindow* tabs, int) { return list_ = new CDVRListDlg(tabs, tabs->GetClientSize()); },
                 CDVRListDlg::kTemplate);
  tabs_->InitPages();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tabs_, 1, wxEXPAND);
  SetSizer(sizer);
  // While the session is locked a tab change runs the lock prompt instead.
  UseSessionLockRule(*tabs_);
}
