// A grid of labels and controls for the simple pages and dialogs of the
// remote configuration windows: each row a label and its control, buttons in
// a row below. List items that begin with "IDS_" are language keys, looked
// up when the list is filled; other texts are shown as written (UTF-8 in the
// source). User-interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>
#include <string_view>

#include "ui/widgets/UiText.h"

inline wxString FormText(const char* text) {
  if (std::string_view(text).starts_with("IDS_")) return LangUi(text);
  return wxString::FromUTF8(text);
}

class FormGrid {
 public:
  explicit FormGrid(wxWindow* parent) : parent_(parent) {
    grid_ = new wxFlexGridSizer(2, wxSize(8, 5));
    grid_->AddGrowableCol(1);
    buttons_ = new wxBoxSizer(wxHORIZONTAL);
    top_ = new wxBoxSizer(wxVERTICAL);
    top_->Add(grid_, 0, wxEXPAND | wxALL, 10);
  }

  wxChoice* Choice(int id, const char* label, std::initializer_list<const char*> items = {}) {
    Label(label);
    auto* list = new wxChoice(parent_, id, wxDefaultPosition, wxSize(180, -1));
    for (const char* item : items) list->Append(FormText(item));
    grid_->Add(list, 1, wxEXPAND);
    return list;
  }
  wxTextCtrl* Edit(int id, const char* label, long style = 0) {
    Label(label);
    auto* edit = new wxTextCtrl(parent_, id, wxEmptyString, wxDefaultPosition, wxSize(180, -1), style);
    grid_->Add(edit, 1, wxEXPAND);
    return edit;
  }
  // Any control of the parent's in the grid, after its label.
  template <class W>
  W* Row(const char* label, W* control) {
    Label(label);
    grid_->Add(control, 1, wxEXPAND);
    return control;
  }
  wxCheckBox* Check(int id, const char* label) {
    grid_->AddSpacer(0);
    auto* box = new wxCheckBox(parent_, id, FormText(label));
    grid_->Add(box, 1, wxEXPAND);
    return box;
  }
  wxButton* Button(int id, const char* label) {
    auto* button = new wxButton(parent_, id, FormText(label));
    buttons_->Add(button, 0, wxRIGHT, 8);
    return button;
  }
  // The sizer with the buttons added below the grid.
  wxBoxSizer* Done() {
    top_->Add(buttons_, 0, wxALL, 10);
    return top_;
  }
  wxFlexGridSizer* Grid() const { return grid_; }
  wxBoxSizer* Top() const { return top_; }

 private:
  void Label(const char* label) {
    grid_->Add(new wxStaticText(parent_, wxID_ANY, FormText(label)), 0, wxALIGN_CENTER_VERTICAL);
  }

  wxWindow* parent_;
  wxFlexGridSizer* grid_;
  wxBoxSizer* buttons_;
  wxBoxSizer* top_;
};
