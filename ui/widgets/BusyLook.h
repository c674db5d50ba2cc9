// How a window shows that it waits for a worker: the busy cursor, and the
// window's controls disabled so that no second request starts, for as long
// as the look lives. Made and ended on the user-interface thread; the
// window may go first (its controls then are not touched again).
#pragma once

#include <type_traits>  // wx/weakref.h uses std::is_base_of without including it

#include <wx/weakref.h>
#include <wx/window.h>

#include <vector>

class BusyLook {
 public:
  // Disables the window's children that are enabled now, but those kept
  // (not the window itself, so it can still be moved and closed, nor, say,
  // its Close button, which meanwhile holds the focus). At the end a
  // control of the window that had the focus gets it back, else the
  // window's first control.
  explicit BusyLook(wxWindow* window, const std::vector<wxWindow*>& keep = {});
  ~BusyLook();
  BusyLook(const BusyLook&) = delete;
  BusyLook& operator=(const BusyLook&) = delete;

 private:
  std::vector<wxWeakRef<wxWindow>> disabled_;
  wxWeakRef<wxWindow> window_;
  wxWeakRef<wxWindow> focused_;  // the control that had the focus
  wxWeakRef<wxWindow> parked_;   // the kept control given the focus meanwhile
};
