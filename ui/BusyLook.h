// How a window shows that it waits for a worker: the busy cursor, and the
// window's controls disabled so that no second request starts, for as long
// as the look lives. Made and ended on the user-interface thread; the
// windows may go first (they then are not touched again).
#pragma once

#include <wx/weakref.h>
#include <wx/window.h>

#include <vector>

class BusyLook {
 public:
  // Disables the window's children that are enabled now (not the window
  // itself, so it can still be moved and closed), and each of `also`
  // itself when it is enabled.
  explicit BusyLook(wxWindow* window, const std::vector<wxWindow*>& also = {});
  ~BusyLook();
  BusyLook(const BusyLook&) = delete;
  BusyLook& operator=(const BusyLook&) = delete;

 private:
  void Disable(wxWindow* control);

  std::vector<wxWeakRef<wxWindow>> disabled_;
};
