// CMainFrame: the client's single top-level window.
//
// Start-up constructs the object (no window yet), starts the device library
// and then calls CreateFrame, which creates the window; afterwards it shows
// the frame. Closing the frame runs the client's shut-down.
//
// For now the frame is an empty window with the edition's title and icon:
// its panes, menus, status bar and timers are built here later.
#pragma once

#include <wx/frame.h>

class CMainFrame : public wxFrame {
 public:
  CMainFrame();
  // The frame's creation; false when the window cannot be created.
  bool CreateFrame();

 private:
  void OnClose(wxCloseEvent& event);
};
