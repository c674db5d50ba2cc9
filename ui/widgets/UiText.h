// Texts at the user interface: language texts and 8-bit texts converted to
// wxString for display and back, dialog translation, menus from their
// entries and the application's message boxes. User-interface thread only.
#pragma once

#include <wx/defs.h>
#include <wx/string.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/Language.h"
#include "ui/core/MenuEntry.h"
#include "ui/core/UiThread.h"

class wxDialog;
class wxMenu;
class wxSizer;
class wxStaticText;
class wxWindow;

wxString ToUi(const LangText& text);
// The language text of a key, for display.
wxString LangUi(std::string_view key);
// 8-bit texts (code page 936).
wxString FromGbk(std::string_view text);
std::string ToGbk(const wxString& text);

// A label of fixed size (a status line) shows the text broken into lines
// at its width, words kept whole, so a text longer than a line goes on in
// the next.
void SetWrappedLabel(wxStaticText* label, const wxString& text);

// The dialog control id of a child window: the window's id, except for the
// standard buttons, whose wx ids stand for the dialog command ids
// (wxID_OK 1, wxID_CANCEL 2, wxID_ABORT 3, wxID_RETRY 4, wxID_IGNORE 5,
// wxID_YES 6, wxID_NO 7, wxID_CLOSE 8, wxID_HELP 9).
int DialogControlId(const wxWindow* window);

// Sets the window's caption from [String] IDD<template>_Title and the text of
// each child from IDD<template>_<control id>, where the language file has a
// non-empty text; other texts stay as built. The children are the window's
// direct children and those of its static boxes (which wx makes the parents
// of the controls they frame); children with wx-generated (negative) ids
// and top-level windows are skipped. Texts are set as written (no line-break
// replacement). Call it from the dialog's initialisation with its template
// number, and again after a language change.
void TranslateDialog(wxWindow* window, int template_id);
// For the tests of the shipped language files: called by TranslateDialog
// before it looks up a key, with the template, the control id (-1 for the
// caption) and the window or child as it is built. Null: nothing called.
using DialogTextProbe = std::function<void(int template_id, int control_id, const wxWindow& built)>;
void SetDialogTextProbe(DialogTextProbe probe);

// Appends the entries to the menu: popups as sub-menus, id 0 as a separator,
// the others as (check) items under their wx item ids, greyed where not
// enabled.
void AppendMenuEntries(wxMenu* menu, const std::vector<MenuEntry>& entries);

// Lays a dialog out as its body (framed by body_border pixels) above an OK
// (the default button) and a Cancel button; returns the dialog's sizer.
wxSizer* LayOutWithOkCancel(wxDialog* dialog, wxSizer* body, int body_border);

// Runs tasks on the user-interface thread through the application's event
// loop (Post may be called from any thread; tasks are dropped once the
// application object is gone).
UiThreadPoster& AppUiPoster();

// The application's main window, once start-up has made it.
void SetAppMainWindow(wxWindow* window);
wxWindow* AppMainWindow();

// The application's message box: while no main window exists the caption
// is the one the program's rule gives (StartCaption, MessageCaption.h);
// afterwards the main window's current title. Returns the wxMessageBox
// answer.
int AppMessageBox(const wxString& text, long style = wxOK | wxCENTRE, wxWindow* parent = nullptr);
// The caption AppMessageBox uses now.
wxString AppMessageCaption();
// The title of a file chooser that has none of its own: "Save As" for a
// save dialog (wxFD_SAVE in the style), else "Open".
wxString FileDialogTitle(long style);
// The message box that tells a file could not be saved, with its path.
void ShowSaveFileFailed(const std::string& path, wxWindow* parent);

// The number of a bitmap resource by its name in the language file
// (BitmapIdOf); when there is none, the message box "Image Error" and 1.
int LoadBitmapId(std::string_view name);
