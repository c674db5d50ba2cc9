// The panes around the video area, as far as the client has them yet: the
// side pane (dialog 130) with the device list, the bottom pane (133) and the
// lower side pane (151). Their lists and the recorder status pane come with
// the device list; until then the side pane shows the device list's texts.
#pragma once

#include <wx/panel.h>

#include "client/devices/DeviceList.h"

class wxListBox;

class CRightDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 130;

  CRightDlg(wxWindow* parent, const wxSize& size);

  // The device list inside the pane.
  BasicDeviceList& DeviceList() { return list_; }

 private:
  void ShowTexts();

  BasicDeviceList list_;
  wxListBox* view_ = nullptr;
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
