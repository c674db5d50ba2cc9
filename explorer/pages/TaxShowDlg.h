// CTaxShowDlg: the railway edition's (Relbo) tab page for the train's TAX
// data (template 162, not translated): a frame "TAX数据流显示" with three
// inner frames and fifteen captions, each followed by an empty value field
// (1086 to 1100). Nothing fills the fields.
#pragma once

#include <wx/panel.h>

class CTaxShowDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 162;
  static constexpr int kFirstField = 1086;
  static constexpr int kLastField = 1100;

  CTaxShowDlg(wxWindow* parent, int id);
};
