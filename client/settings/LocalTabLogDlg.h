// CLocalTabLogDlg: the operation log page of the local settings window
// (template 318). It shows OperLog.ini (the writers' file, ui/core/OperLogFile.h)
// read-only in a sortable list, all entries or the alarm entries only, in
// file order until a column header is clicked. The list stays empty until
// the first refresh; the window refreshes it with all entries each time
// the log tab is selected. A damaged file shows what can be read; a huge
// one its newest entries (kOperLogShownMax). Enter and Escape do nothing on
// the page.
#pragma once

#include <wx/panel.h>

class CSortListCtrl;
class wxRadioButton;

class CLocalTabLogDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 318;
  enum ControlId {
    kIdRefresh = 1204,
    kIdList = 1243,
    kIdAll = 1429,
    kIdAlarms = 1430,
    kIdTypeBox = 1460,
  };

  CLocalTabLogDlg(wxWindow* parent, int id = kTemplate);

  // Shows all entries (the window calls it when the log tab is selected).
  void RefreshLog();
  void ShowAlarms();
  CSortListCtrl* List() const { return list_; }

 private:
  void ShowEntries(bool alarms_only);

  CSortListCtrl* list_ = nullptr;
  wxRadioButton* all_ = nullptr;
  wxRadioButton* alarms_ = nullptr;
};
