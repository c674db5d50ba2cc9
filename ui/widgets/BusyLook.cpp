#include "ui/widgets/BusyLook.h"

#include <wx/utils.h>

#include <algorithm>

// The toolkit leaves its focus where the window takes no more clicks or
// keys, also once enabled again, when a parent of the focused control is
// disabled under it, or when a window is shown with its first controls
// disabled. So the focus is put first on a control that stays enabled (or
// the window itself), and at the end goes back where it was, or to the
// window's first control.
BusyLook::BusyLook(wxWindow* window, const std::vector<wxWindow*>& keep) : window_(window) {
  wxBeginBusyCursor();
  if (window == nullptr) return;
  wxWindow* focus = wxWindow::FindFocus();
  const bool inside = focus != nullptr && window->IsDescendant(focus);
  if (inside) focused_ = focus;
  if (inside || window->IsShown()) {
    const auto kept = std::find_if(keep.begin(), keep.end(),
                                   [](wxWindow* w) { return w != nullptr && w->IsEnabled() && w->IsShown(); });
    if (kept != keep.end()) {
      parked_ = *kept;
      (*kept)->SetFocus();
    } else if (inside) {
      window->wxWindow::SetFocus();  // not forwarded to a child
    }
  }
  for (wxWindow* child : window->GetChildren()) {
    if (child->IsTopLevel() || !child->IsThisEnabled()) continue;
    if (std::find(keep.begin(), keep.end(), child) != keep.end()) continue;
    child->Disable();
    disabled_.emplace_back(child);
  }
}

BusyLook::~BusyLook() {
  for (wxWeakRef<wxWindow>& child : disabled_) {
    if (child) child->Enable();
  }
  if (focused_ && focused_->IsEnabled() && focused_->IsShownOnScreen()) {
    focused_->SetFocus();
  } else if (window_ && window_->IsShown()) {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == nullptr || (parked_ && focus == parked_)) window_->SetFocus();
  }
  wxEndBusyCursor();
}
