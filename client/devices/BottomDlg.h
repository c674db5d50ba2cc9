// The bottom pane of the main frame (dialog 133): a themed tab control
// (998) with three pages, the real-time information list (CRealInfo, 131),
// the alarm list (CAlarmInfo, 409) and the download page (CDownloadInfo,
// 406). While the session is locked a click on another tab runs the lock
// prompt instead of changing the page (the download worker's own page
// change is not the operator's and goes on).
//
// The two information lists show the operation log as it is written: the
// pane is the device list's IOperLogRows, so every entry becomes a row
// (recorder, time, text) of the real-time list and an entry of a kind other
// than 0 also a row of the alarm list, each list then scrolled to its last
// row. A list keeps at most kInfoRowsMax rows: when a row is added to a full
// list its oldest kInfoRowsDropped rows go, and row colours move with their
// rows (the red of an alarm entry stays on its entry).
//
// The download page shows the client's download tasks (DownloadList.h): a
// tree of the two groups (in progress, completed) and the list of the
// selected group, refilled from a snapshot of the tables; a double click on
// a completed task opens the downloaded file with the desktop's default
// application for it. User-interface thread only.
#pragma once

#include <wx/panel.h>
#include <wx/treectrl.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "client/shell/OperLog.h"
#include "ui/core/DownloadTasks.h"

class CSortListCtrl;
class CXPTabCtrl;
class wxListEvent;
class wxStaticText;

inline constexpr size_t kInfoRowsMax = 200000;
inline constexpr size_t kInfoRowsDropped = 2000;

// A page with one sortable list (control 1001) of the information rows.
class CInfoListPage : public wxPanel {
 public:
  static constexpr int kListId = 1001;

  CSortListCtrl* List() const { return list_; }
  // Appends a row (UTF-8 texts), keeping the bound, and shows the last row.
  void AddRow(const std::string& recorder, const std::string& time, const std::string& text);
  // The bound (tests make it small).
  void SetRowLimit(size_t max_rows, size_t dropped);

 protected:
  // The list at (0, 0), the pane's width less 5 and height less 25, with
  // the columns of the headings text.
  CInfoListPage(wxWindow* parent, int id, const wxSize& pane_size, const wxString& headings);

 private:
  CSortListCtrl* list_ = nullptr;
  size_t max_rows_ = kInfoRowsMax;
  size_t dropped_ = kInfoRowsDropped;
};

class CRealInfo : public CInfoListPage {
 public:
  static constexpr int kTemplate = 131;
  CRealInfo(wxWindow* parent, const wxSize& pane_size);
};

class CAlarmInfo : public CInfoListPage {
 public:
  static constexpr int kTemplate = 409;
  CAlarmInfo(wxWindow* parent, const wxSize& pane_size);
};

class CDownloadInfo : public wxPanel {
 public:
  static constexpr int kTemplate = 406;
  static constexpr int kCaptionId = 1021;
  static constexpr int kTreeId = 1020;
  static constexpr int kListId = 1019;
  static constexpr int kListX = 152;

  CDownloadInfo(wxWindow* parent, const wxSize& pane_size);

  // Rebuilds the list from the group's table (kGroupInProgress,
  // kGroupCompleted): one row per entry of the group in table order, the
  // row's value its table index.
  void FillList(int group);
  // Selects the group's tree item, fills the list with the group and makes
  // it the list mode (the download worker shows its tasks so).
  void ShowGroup(int group);
  // 0 none yet, else the group listed (the last selected in the tree or
  // shown).
  int ListMode() const { return mode_; }
  // The row of the listed task with that table index, or -1.
  long RowOfTask(int index) const;

  CSortListCtrl* List() const { return list_; }
  wxTreeCtrl* Tree() const { return tree_; }
  wxTreeItemId GroupItem(int group) const;
  wxTreeItemId RootItem() const { return root_; }

 private:
  void OnSelectionChanged(wxTreeEvent& event);
  void OnActivated(wxListEvent& event);

  wxStaticText* caption_ = nullptr;
  wxTreeCtrl* tree_ = nullptr;
  CSortListCtrl* list_ = nullptr;
  wxTreeItemId root_, in_progress_, completed_;
  int mode_ = 0;
  bool quiet_ = false;  // selection changes made here fill nothing
  std::map<int, DownloadTask> listed_;  // the listed tasks by table index, as filled
};

class CBottomDlg : public wxPanel, public IOperLogRows {
 public:
  static constexpr int kTemplate = 133;
  static constexpr int kTabId = 998;
  static constexpr int kDownloadPage = 2;

  CBottomDlg(wxWindow* parent, const wxSize& size);

  // IOperLogRows (8-bit texts).
  void AddOperLogRow(std::string_view recorder, std::string_view time, std::string_view text, int kind) override;
  void ColourLastRealTimeRow(uint32_t rgb) override;

  CXPTabCtrl* Tabs() const { return tabs_; }
  CRealInfo* RealInfo() const { return real_; }
  CAlarmInfo* AlarmInfo() const { return alarm_; }
  CDownloadInfo* DownloadInfo() const { return download_; }

 private:
  CXPTabCtrl* tabs_ = nullptr;
  CRealInfo* real_ = nullptr;
  CAlarmInfo* alarm_ = nullptr;
  CDownloadInfo* download_ = nullptr;
};
