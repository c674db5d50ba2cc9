// A grid of labels and controls for the client's pages and dialogs. By
// default two columns, each row a label and its control, the controls'
// column taking the spare width; a shape gives other column counts, gaps and
// growing columns. A form that is its whole page ends with Done (the grid,
// then the buttons in a row below it); a page that places the grid among
// sizers of its own adds Grid() there instead. Texts that begin with "IDS_"
// are language keys, looked up when the form is built; other texts are shown
// as written (UTF-8 in the source). User-interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "ui/widgets/UiText.h"

inline wxString FormText(const char* text) {
  if (std::string_view(text).starts_with("IDS_")) return LangUi(text);
  return wxString::FromUTF8(text);
}

struct FormShape {
  int columns = 2;
  wxSize gap = wxSize(8, 5);        // between columns, between rows
  std::vector<int> growable = {1};  // the columns that take the spare width
};

class FormGrid {
 public:
  explicit FormGrid(wxWindow* parent, const FormShape& shape = {}) : parent_(parent) {
    grid_ = new wxFlexGridSizer(shape.columns, shape.gap);
    for (int column : shape.growable) grid_->AddGrowableCol(static_cast<size_t>(column));
  }

  // One cell each: a label, centred in its row's height; a control (or a
  // sizer) that fills its cell; a control at its own size, centred in its
  // row's height unless aligned otherwise; an empty cell.
  wxStaticText* Label(const char* text, int id = wxID_ANY) {
    return Place(new wxStaticText(parent_, id, FormText(text)));
  }
  template <class W>
  W* Fill(W* control) {
    grid_->Add(control, 1, wxEXPAND);
    return control;
  }
  template <class W>
  W* Place(W* control, int align = wxALIGN_CENTER_VERTICAL) {
    grid_->Add(control, 0, align);
    return control;
  }
  void Skip() { grid_->AddSpacer(0); }

  // A label and its control of the parent's, made before the label: any
  // control, or a sizer with a row of several.
  template <class W>
  W* Row(const char* label, W* control, int label_id = wxID_ANY) {
    Label(label, label_id);
    return Fill(control);
  }
  wxChoice* Choice(int id, const char* label, std::initializer_list<const char*> items = {}) {
    Label(label);
    auto* list = Fill(new wxChoice(parent_, id, wxDefaultPosition, wxSize(180, -1)));
    for (const char* item : items) list->Append(FormText(item));
    return list;
  }
  wxTextCtrl* Edit(int id, const char* label, long style = 0) {
    Label(label);
    return Fill(new wxTextCtrl(parent_, id, wxEmptyString, wxDefaultPosition, wxSize(180, -1), style));
  }
  // A check box in the controls' column, no label beside it.
  wxCheckBox* Check(int id, const char* label) {
    Skip();
    return Fill(new wxCheckBox(parent_, id, FormText(label)));
  }

  // A button in the row below the grid.
  wxButton* Button(int id, const char* label) {
    auto* button = new wxButton(parent_, id, FormText(label));
    Buttons()->Add(button, 0, wxRIGHT, 8);
    return button;
  }
  // The page's sizer: the grid, what the page added to it, then the buttons.
  wxBoxSizer* Top() {
    if (top_ == nullptr) {
      top_ = new wxBoxSizer(wxVERTICAL);
      top_->Add(grid_, 0, wxEXPAND | wxALL, 10);
    }
    return top_;
  }
  wxBoxSizer* Done() {
    Top()->Add(Buttons(), 0, wxALL, 10);
    return top_;
  }
  wxFlexGridSizer* Grid() const { return grid_; }

 private:
  wxBoxSizer* Buttons() {
    if (buttons_ == nullptr) buttons_ = new wxBoxSizer(wxHORIZONTAL);
    return buttons_;
  }

  wxWindow* parent_;
  wxFlexGridSizer* grid_;
  wxBoxSizer* buttons_ = nullptr;
  wxBoxSizer* top_ = nullptr;
};
