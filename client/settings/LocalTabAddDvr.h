// CLocalTabAddDvr: the recorder list window (template 179), a captioned
// window that the main frame makes hidden and the device tree's command
// 40009 shows. It lists the recorders of DvrList.ini (read once, when it
// is made), adds one through the editor (CDvrModify) and deletes one; each
// change goes to the file at once and to the device list (its tree item
// and node). Enter does nothing; Escape, like Close, hides it; closing it
// only hides it. A host name the editor gives is looked up on the window's
// worker, the window busy meanwhile (the busy cursor, its controls
// disabled); the device list gets the recorder once the name's address is
// known.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>
#include <vector>

#include "client/devices/DvrListFile.h"
#include "client/settings/ListSelection.h"
#include "ui/widgets/BusyLook.h"
#include "ui/widgets/UiText.h"
#include "ui/core/UiWorker.h"

class wxButton;
class wxListCtrl;

class CLocalTabAddDvr : public wxDialog {
 public:
  static constexpr int kTemplate = 179;
  enum ControlId {
    kIdAdd = 1180,
    kIdList = 1194,
    kIdDelete = 1195,
    kIdClose = 1196,
    kIdModify = 1197,  // never shown
  };

  explicit CLocalTabAddDvr(wxWindow* parent);

  wxListCtrl* List() const { return list_; }
  const std::vector<DvrListRow>& Rows() const { return rows_; }

  // The editor for the row (change mode), after the current event; nothing
  // for -1.
  void BeginModify(long row);
  // The editor, run after the click that asked for it (WM_ADD_EDIT).
  void OnAddEdit();
  // Writes sum and the row's section (-1: every row) to DvrList.ini.
  void SaveRecorderList(int row);
  // The editor's duplicate test: another row has this device id (while
  // changing, the row being changed does not count).
  bool EntryExists(const std::string& device_id) const;
  void DeleteSelected();
  // A host name's look-up runs.
  bool LookingUp() const { return names_.Running(); }

 private:
  void AppendRow(const DvrListRow& row);
  void EnableDelete();

  std::vector<DvrListRow> rows_;
  DvrListRow holding_;   // the entry the editor gives
  int adding_ = 1;       // 1 add, 0 change
  int changing_row_ = -1;
  std::string path_;
  wxListCtrl* list_ = nullptr;
  std::optional<ListSelection> selection_;
  wxButton* delete_ = nullptr;
  std::optional<BusyLook> busy_;
  UiWorker names_{AppUiPoster()};
};
