// What the local settings' pages and dialogs share: their message boxes
// (the language text of a key in the application's message box, OK button
// only) and captions set from language keys.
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
