// The panes around the video area: the side pane (dialog 130) with its tab
// control whose one page is the device list, the bottom pane (133) and the
// lower side pane (151). The bottom pane's lists and the recorder status
// pane come later.
#pragma once

#include <wx/panel.h>

class CDVRListDlg;
class CXPTabCtrl;

class CRightDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 130;
  static constexpr int kTabId = 1008;

  CRightDlg(wxWindow* parent, const wxSize& size);

  CDVRListDlg* DeviceListPane() const { return list_; }
  CXPTabCtrl* Tabs() const { return tabs_; }

 private:
  CXPTabCtrl* tabs_ = nullptr;
  CDVRListDlg* list_ = nullptr;
};

class CBottomDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 133;
  CBottomDlg(wxWindow* parent, const wxSize& size) : wxPanel(parent, kTemplate, wxDefaultPosition, size) {}
};

class CRightBottomDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 151;
  CRightBottomDlg(wxWindow* parent, const wxSize& size) : wxPanel(parent, kTemplate, wxDefaultPosition, size) {}
};
