#include "ui/BusyLook.h"

#include <wx/utils.h>

BusyLook::BusyLook(wxWindow* window) {
  wxBeginBusyCursor();
  if (window == nullptr) return;
  for (wxWindow* child : window->GetChildren()) {
    if (child->IsTopLevel() || !child->IsThisEnabled()) continue;
    child->Disable();
    disabled_.emplace_back(child);
  }
}

BusyLook::~BusyLook() {
  for (wxWeakRef<wxWindow>& child : disabled_) {
    if (child) child->Enable();
  }
  wxEndBusyCursor();
}
