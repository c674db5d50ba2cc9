/*
 * Looks up language texts for message boxes and captions, and stops Enter at a page.
 */
#include "client/settings/SettingsMessages.h"

#include <wx/window.h>

#include "ui/widgets/UiText.h"

void ShowSettingsMessage(const char* key) { AppMessageBox(LangUi(key)); }

void SetCaptions(wxWindow* window, std::initializer_list<Caption> captions) {
  for (const Caption& c : captions) {
    // An id with no control in the window is passed over.
    if (wxWindow* control = window->FindWindow(c.id)) control->SetLabel(LangUi(c.key));
  }
}

void SwallowEnter(wxWindow* page) {
  page->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Returning without Skip ends the key's handling here.
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return;
    event.Skip();
  });
}
