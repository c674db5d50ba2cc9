/*
 * Connects the program's texts to wx. Strings from the language file or in GBK become wxString by
 * way of UTF-8, and the dialog, menu and message box helpers build on those conversions.
 * TranslateDialog sets the caption and then walks the child windows, looking up each text by
 * template and control id. The main window pointer is shared state: it decides the caption of each
 * message box shown here.
 */
#include "ui/widgets/UiText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "ui/core/MessageCaption.h"

namespace {

// Not owned; null makes AppMessageCaption fall back to StartCaption.
wxWindow* g_main_window = nullptr;

// Returns a reference, so SetDialogTextProbe replaces the stored probe by assigning through it.
DialogTextProbe& Probe() {
  static DialogTextProbe probe;
  return probe;
}

class WxUiPoster final : public UiThreadPoster {
 public:
  void Post(std::function<void()> task) override {
    // Queued even when called on the user-interface thread, so the task never runs inside Post.
    if (wxTheApp != nullptr) wxTheApp->CallAfter(std::move(task));
  }
};

// The order of the tests matters: under GTK a wxComboBox is also a wxChoice, so it must be tested
// first. ChangeValue sets a text field without sending a text event. Choices and read-only combo
// boxes are left alone, as their text is the selected entry.
void SetControlText(wxWindow* control, const wxString& text) {
  if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
    edit->ChangeValue(text);
  } else if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
    if (!combo->HasFlag(wxCB_READONLY)) combo->SetValue(text);
  } else if (dynamic_cast<wxChoice*>(control) == nullptr) {
    control->SetLabel(text);
  }
}

void TranslateChildren(wxWindow* parent, int template_id) {
  for (wxWindow* child : parent->GetChildren()) {
    if (child->IsTopLevel()) continue;
    const int id = DialogControlId(child);
    if (id > 0) {
      if (Probe()) Probe()(template_id, id, *child);
      if (const auto text = LoadDialogText(template_id, id)) SetControlText(child, ToUi(*text));
    }
    // Outside the id test, so a static box with a generated id still has its children translated.
    if (dynamic_cast<wxStaticBox*>(child) != nullptr) TranslateChildren(child, template_id);
  }
}

}  // namespace

wxString ToUi(const LangText& text) { return wxString::FromUTF8(text.Utf8()); }

wxString LangUi(std::string_view key) { return ToUi(LoadLangString(key)); }

wxString FromGbk(std::string_view text) { return wxString::FromUTF8(plat::to_utf8(plat::TextCode::Gbk, text)); }

std::string ToGbk(const wxString& text) {
  // Holds the bytes that the string_view below points into, so it must outlive the conversion.
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return plat::utf8_to_gbk(std::string_view(utf8.data(), utf8.length()));
}

void SetWrappedLabel(wxStaticText* label, const wxString& text) {
  label->SetLabel(text);
  // Wrap puts line breaks into the label's current text, so the full text has to be set first.
  label->Wrap(label->GetClientSize().x);
}

int DialogControlId(const wxWindow* window) {
  const int id = window->GetId();
  switch (id) {
    case wxID_OK: return 1;
    case wxID_CANCEL: return 2;
    case wxID_ABORT: return 3;
    case wxID_RETRY: return 4;
    case wxID_IGNORE: return 5;
    case wxID_YES: return 6;
    case wxID_NO: return 7;
    case wxID_CLOSE: return 8;
    case wxID_HELP: return 9;
    default: return id;
  }
}

void SetDialogTextProbe(DialogTextProbe probe) { Probe() = std::move(probe); }

void TranslateDialog(wxWindow* window, int template_id) {
  if (Probe()) Probe()(template_id, -1, *window);
  if (const auto title = LoadDialogText(template_id, -1)) window->SetLabel(ToUi(*title));
  TranslateChildren(window, template_id);
}

UiThreadPoster& AppUiPoster() {
  static WxUiPoster poster;
  return poster;
}

void SetAppMainWindow(wxWindow* window) { g_main_window = window; }

wxWindow* AppMainWindow() { return g_main_window; }

wxString AppMessageCaption() {
  // Read at each call, so a changed title shows in the next box.
  if (g_main_window != nullptr) return g_main_window->GetLabel();
  return wxString::FromUTF8(StartCaption());
}

wxString FileDialogTitle(long style) { return (style & wxFD_SAVE) != 0 ? "Save As" : "Open"; }

int AppMessageBox(const wxString& text, long style, wxWindow* parent) {
  return wxMessageBox(text, AppMessageCaption(), style, parent);
}

void ShowSaveFileFailed(const std::string& path, wxWindow* parent) {
  // The path is in the file system's encoding, hence wxConvFileName and not FromUTF8.
  AppMessageBox(LangUi("IDS_SaveFileFailed") + " " + wxString(path.c_str(), *wxConvFileName), wxOK | wxCENTRE, parent);
}

int LoadBitmapId(std::string_view name) {
  if (const auto id = BitmapIdOf(name)) return *id;
  AppMessageBox("Image Error");
  return 1;
}

void AppendMenuEntries(wxMenu* menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    const wxString text = wxString::FromUTF8(e.text);
    // Tested before the id, so a popup whose id is 0 becomes a sub-menu and not a separator.
    if (e.popup()) {
      auto* sub = new wxMenu();
      AppendMenuEntries(sub, e.children);
      menu->AppendSubMenu(sub, text);
    } else if (e.id == 0) {
      menu->AppendSeparator();
    } else {
      menu->Append(MenuItemId(e.id), text, wxEmptyString, e.check ? wxITEM_CHECK : wxITEM_NORMAL)
          ->Enable(e.enabled);
    }
  }
}

wxSizer* LayOutWithOkCancel(wxDialog* dialog, wxSizer* body, int body_border) {
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(dialog, wxID_OK, "OK");
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(dialog, wxID_CANCEL, "Cancel"));
  // Arranges the buttons in the platform's order, so it comes after both are added.
  buttons->Realize();
  ok->SetDefault();
  auto* top = new wxBoxSizer(wxVERTICAL);
  // Proportion 1 gives the body all extra height; the button row, at 0, keeps its own.
  top->Add(body, 1, wxEXPAND | wxALL, body_border);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  // The dialog now owns the sizer, so the caller must not delete the returned pointer.
  dialog->SetSizer(top);
  return top;
}
