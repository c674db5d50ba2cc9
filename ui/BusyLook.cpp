/*
 * Disables controls in the constructor, remembers which ones it changed, and undoes exactly that
 * in the destructor.
 */
#include "ui/BusyLook.h"

#include <wx/utils.h>

BusyLook::BusyLook(wxWindow* window, const std::vector<wxWindow*>& also) {
  wxBeginBusyCursor();
  if (window != nullptr) {
    for (wxWindow* child : window->GetChildren()) {
      if (!child->IsTopLevel()) Disable(child);
    }
  }
  for (wxWindow* control : also) {
    if (control != nullptr) Disable(control);
  }
}

void BusyLook::Disable(wxWindow* control) {
  // A control that was already off is not recorded, so the destructor does not switch it on; one
  // met twice is recorded once.
  if (!control->IsThisEnabled()) return;
  control->Disable();
  disabled_.emplace_back(control);
}

BusyLook::~BusyLook() {
  for (wxWeakRef<wxWindow>& control : disabled_) {
    if (control) control->Enable();
  }
  wxEndBusyCursor();
}
