// What the local settings' pages and dialogs share: their message boxes
// (the language text of a key in the application's message box, OK button
// only) and captions set from language keys.
#pragma once

#include <initializer_list>

class wxTextCtrl;
class wxWindow;

void ShowSettingsMessage(const char* key);

// Sets each control's text (a child of the window, found by id) to the
// language text of its key.
struct Caption {
  int id;
  const char* key;
};
void SetCaptions(wxWindow* window, std::initializer_list<Caption> captions);

// Changes the operator's own password from the four edits (name, old, new,
// confirmation) and says how it went with the caller's message keys (a
// text too long is "IDS_User_TextTooLong"). The edit at fault takes the
// focus; a change clears the three password edits.
struct OwnPasswordKeys {
  const char* name_empty;
  const char* old_wrong;
  const char* mismatch;
  const char* not_stored;
  const char* changed;
};
void SaveOwnPasswordFrom(wxTextCtrl* name, wxTextCtrl* old_password, wxTextCtrl* new_password,
                         wxTextCtrl* confirm, const OwnPasswordKeys& keys);
