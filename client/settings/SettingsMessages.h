// What the local settings' pages and dialogs share: their message boxes
// (the language text of a key in the application's message box, OK button
// only), captions set from language keys, and Enter that does nothing.
#pragma once

#include <initializer_list>

class wxWindow;

void ShowSettingsMessage(const char* key);

// Sets each control's text (a child of the window, found by id) to the
// language text of its key.
struct Caption {
  int id;
  const char* key;
};
void SetCaptions(wxWindow* window, std::initializer_list<Caption> captions);

// Swallows Enter on a page (bound to the page's key hook), so Enter never
// closes its window; Escape and other keys go on (Escape closes the
// window as its Close button does).
void SwallowEnter(wxWindow* page);
