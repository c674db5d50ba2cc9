/*
 * Lays out a fixed panel of read-only value boxes in two columns, driven by two tables of captions
 * and window ids. The constructor does all the work: it places the frames, then walks each table
 * from top to bottom, making a caption and a box per row. It keeps no pointers, since a wxWidgets
 * parent owns and deletes its child windows.
 */
#include "explorer/pages/TaxShowDlg.h"

#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Caption and field, in the page's two columns.
struct TaxField {
  const char* caption;  // UTF-8
  int field;
};
constexpr TaxField kLeft[] = {
    {"时间:", 1086}, {"速度:", 1087}, {"公里标:", 1088}, {"总重:", 1089},
    {"计长:", 1090}, {"辆数:", 1091}, {"本/补/客货:", 1092}, {"区段:", 1093},
};
constexpr TaxField kRight[] = {
    {"机车号:", 1094}, {"车次:", 1095}, {"车站号:", 1096}, {"司机号:", 1097},
    {"副司机号:", 1098}, {"机车型号:", 1099}, {"实际交路号:", 1100},
};

}  // namespace

CTaxShowDlg::CTaxShowDlg(wxWindow* parent, int id) : wxPanel(parent, id) {
  new wxStaticBox(this, wxID_ANY, wxString::FromUTF8("TAX数据流显示"), wxPoint(5, 5), wxSize(350, 330));
  // The inner frames: time and motion, the train, the crew.
  new wxStaticBox(this, wxID_ANY, wxString(), wxPoint(12, 25), wxSize(165, 300));
  new wxStaticBox(this, wxID_ANY, wxString(), wxPoint(183, 25), wxSize(165, 160));
  new wxStaticBox(this, wxID_ANY, wxString(), wxPoint(183, 190), wxSize(165, 135));
  int y = 40;
  for (const TaxField& f : kLeft) {
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8(f.caption), wxPoint(18, y + 3), wxSize(75, 18));
    new wxTextCtrl(this, f.field, wxString(), wxPoint(95, y), wxSize(75, -1), wxTE_READONLY);
    y += 35;
  }
  y = 40;
  for (const TaxField& f : kRight) {
    // Without this jump the fourth row would land at 145 (40 + 3 * 35), inside the upper frame.
    if (f.field == 1097) y = 205;  // the crew's frame
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8(f.caption), wxPoint(189, y + 3), wxSize(75, 18));
    new wxTextCtrl(this, f.field, wxString(), wxPoint(266, y), wxSize(75, -1), wxTE_READONLY);
    y += 35;
  }
}
