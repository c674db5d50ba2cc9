/*
 * Builds the three tabbed pages below the main view and keeps their lists filled. Log rows enter
 * through CBottomDlg::AddOperLogRow, which turns GBK into UTF-8 and passes them to the real-time
 * page and, for alarms, to the alarm page as well. The download page works from snapshots of the
 * shared task tables: each row carries its task's table index as item data, and listed_ keeps a
 * copy of the task under that index for a later double click. Tree selections made by code are
 * hidden from the page's own handler by quiet_.
 */
#include "client/panes/BottomDlg.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/devices/DeviceIcons.h"
#include "client/panes/DownloadList.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "platform/DebugLog.h"
#include "platform/TextCode.h"
#include "ui/widgets/ListColumns.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace {

const wxColour kTreeBackground(0xC1, 0xD2, 0xF0);
constexpr int kTimeColumn = 1;  // of the real-time and alarm lists
// Added to the image list in this order, the order in which the pages are added: real-time, alarm,
// downloads.
constexpr int kTabIcons[] = {166, 164, 167};

std::string Utf8(std::string_view gbk) { return plat::to_utf8(plat::TextCode::Gbk, gbk); }

wxString RealInfoHeadings() {
  const char* const format = "%s,120;%s,140;%s,642";
  switch (CurrentEdition()) {
    case Edition::Marrowby:
      return wxString::Format(format, "Cab No.", LangUi("IDS_RealInfo_Time"), LangUi("IDS_RealInfo_Info"));
    case Edition::Tessan:
      return wxString::Format(format, "Unit ID", LangUi("IDS_RealInfo_Time"), LangUi("IDS_RealInfo_Info"));
    default:
      return wxString::Format(format, LangUi("IDS_RealInfo_BusNo"), LangUi("IDS_RealInfo_Time"), "Information");
  }
}

wxString AlarmInfoHeadings() {
  const wxString recorder =
      CurrentEdition() == Edition::Marrowby ? wxString("Cab No.") : LangUi("IDS_AlarmInfo_BusNo");
  return wxString::Format("%s,120;%s,140;%s,542", recorder, LangUi("IDS_AlarmInfo_Time"),
                          LangUi("IDS_AlarmInfo_AlarmContent"));
}

}  // namespace

// ---- The information lists -------------------------------------------------------------

CInfoListPage::CInfoListPage(wxWindow* parent, int id, const wxSize& pane_size, const wxString& headings)
    : wxPanel(parent, id) {
  // The limits to 0 matter because wxWidgets reads -1 as "default size": a pane 24 high would
  // otherwise give 24 - 25 = -1.
  list_ = new CSortListCtrl(this, kListId, wxPoint(0, 0),
                            wxSize(std::max(0, pane_size.x - 5), std::max(0, pane_size.y - 25)),
                            wxLC_HRULES | wxLC_VRULES);
  list_->SetHeadings(headings);
  FitTimeColumn(list_, kTimeColumn);
  list_->LoadColumnState(ProfileKeyPath());
}

void CInfoListPage::SetRowLimit(size_t max_rows, size_t dropped) {
  // At least one row is kept, which also keeps the upper bound of the clamp below from falling
  // under its lower bound of 1, a case std::clamp leaves undefined. SetRowLimit(100, 500) ends as
  // a limit of 100 with 100 dropped; SetRowLimit(0, 0) ends as 1 and 1.
  max_rows_ = std::max<size_t>(max_rows, 1);
  dropped_ = std::clamp<size_t>(dropped, 1, max_rows_);
}

void CInfoListPage::AddRow(const std::string& recorder, const std::string& time, const std::string& text) {
  list_->AddItem(std::vector<std::string>{recorder, time, text});
  // The limit is checked after adding, so with a limit of 1000 and a drop of 100 the 1001st row
  // triggers DropOldest(100). Dropping in blocks spares the list a removal for every new row.
  if (static_cast<size_t>(list_->GetItemCount()) > max_rows_) list_->DropOldest(dropped_);
  // Read again, since the drop above may have changed the number of rows; the view then follows
  // the newest row.
  const long count = list_->GetItemCount();
  if (count > 0) list_->EnsureVisible(count - 1);
}

CRealInfo::CRealInfo(wxWindow* parent, const wxSize& pane_size)
    : CInfoListPage(parent, kTemplate, pane_size, RealInfoHeadings()) {}

CAlarmInfo::CAlarmInfo(wxWindow* parent, const wxSize& pane_size)
    : CInfoListPage(parent, kTemplate, pane_size, AlarmInfoHeadings()) {}

// ---- The download page ------------------------------------------------------------------

CDownloadInfo::CDownloadInfo(wxWindow* parent, const wxSize& pane_size) : wxPanel(parent, kTemplate) {
  const int w = pane_size.x;
  const int h = pane_size.y;
  caption_ = new wxStaticText(this, kCaptionId, LangUi("IDS_TaskManage"), wxPoint(0, 2), wxSize(148, 12));
  tree_ = new wxTreeCtrl(this, kTreeId, wxPoint(0, 14), wxSize(150, std::max(0, h - 30)),
                         wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE);
  tree_->SetBackgroundColour(kTreeBackground);
  list_ = new CSortListCtrl(this, kListId, wxPoint(kListX, 0), wxSize(std::max(0, w - kListX), std::max(0, h - 25)),
                            wxLC_HRULES | wxLC_VRULES);

  // The tree: the in-progress group selected, nothing listed yet.
  quiet_ = true;
  root_ = tree_->AddRoot(LangUi("IDS_DownInfo_Software"));
  in_progress_ = tree_->AppendItem(root_, LangUi("IDS_DownInfo_Downloading"));
  completed_ = tree_->AppendItem(root_, LangUi("IDS_DownInfo_HaveDownload"));
  tree_->Expand(root_);
  tree_->SelectItem(in_progress_);
  tree_->SetFocusedItem(in_progress_);
  quiet_ = false;

  const wxString bus = CurrentEdition() == Edition::Marrowby ? wxString("Cab No.") : LangUi("IDS_DownInfo_BusNo");
  list_->SetHeadings(wxString::Format("%s,80;%s,100;%s,60;%s,100;%s,100;%s,100;%s,100;%s,60;%s,80",
                                      LangUi("IDS_DownInfo_Status"), bus, LangUi("IDS_DownInfo_ChannelNo"),
                                      LangUi("IDS_DownInfo_Date"), LangUi("IDS_DownInfo_StartTime"),
                                      LangUi("IDS_DownInfo_EndTime"), LangUi("IDS_DownInfo_FileSize"),
                                      LangUi("IDS_DownInfo_Progress"), LangUi("IDS_DownInfo_FileType")));
  for (int column = 0; column < list_->GetColumnCount(); ++column) {
    wxListItem item;
    // With only the format in the mask, SetColumn changes the alignment and leaves the heading and
    // width set above alone.
    item.SetMask(wxLIST_MASK_FORMAT);
    item.SetAlign(wxLIST_FORMAT_CENTRE);
    list_->SetColumn(column, item);
  }

  // Bound last, so the selection made while the tree was being built does not reach the handlers.
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, &CDownloadInfo::OnSelectionChanged, this);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CDownloadInfo::OnActivated, this);
}

// A group without a tree item yields an invalid id, which ShowGroup tests with IsOk before it
// changes anything.
wxTreeItemId CDownloadInfo::GroupItem(int group) const {
  if (group == kGroupInProgress) return in_progress_;
  if (group == kGroupCompleted) return completed_;
  return wxTreeItemId();
}

// Rebuilds the list from a copy of the group's tasks, so the tables may change meanwhile. It does
// not touch mode_: ShowGroup and OnSelectionChanged set that themselves. Freeze and Thaw hold back
// repainting until all rows are in.
void CDownloadInfo::FillList(int group) {
  list_->Freeze();
  list_->DeleteAllItems();
  listed_.clear();
  for (IndexedTask& entry : ClientDownloadTasks().Snapshot(group)) {
    // The row texts must be made before entry.task is moved into listed_ below.
    const long row = list_->AddItem(DownloadRowTexts(entry.task, group));
    // The table index, not the row number, identifies the task, so a row can still be matched to
    // its task when its position in the list changes.
    list_->SetItemData(row, static_cast<uint32_t>(entry.index));
    listed_[entry.index] = std::move(entry.task);
  }
  list_->Thaw();
}

void CDownloadInfo::ShowGroup(int group) {
  const wxTreeItemId item = GroupItem(group);
  if (!item.IsOk()) return;
  // SelectItem sends a selection event, and without quiet_ the handler would fill the list a
  // second time. The explicit FillList is needed as well: when the item is already selected, no
  // change event may come at all.
  quiet_ = true;
  tree_->SelectItem(item);
  quiet_ = false;
  FillList(group);
  mode_ = group;
}

// Searches the rows for the one whose item data is this table index. Returns -1 when the task is
// not listed, for example because the other group is shown. Negative indexes are refused first,
// since the cast below would turn them into large valid-looking values.
long CDownloadInfo::RowOfTask(int index) const {
  if (index < 0) return -1;
  for (long row = 0; row < list_->GetItemCount(); ++row) {
    if (list_->GetItemData(row) == static_cast<uint32_t>(index)) return row;
  }
  return -1;
}

void CDownloadInfo::OnSelectionChanged(wxTreeEvent& event) {
  if (quiet_) return;
  const wxTreeItemId item = event.GetItem();
  list_->DeleteAllItems();
  // Cleared together with the rows, so no copy outlives the row that refers to it. When the root
  // is selected, both stay empty and mode_ keeps its value.
  listed_.clear();
  if (item == in_progress_) {
    FillList(kGroupInProgress);
    mode_ = kGroupInProgress;
  } else if (item == completed_) {
    FillList(kGroupCompleted);
    mode_ = kGroupCompleted;
  }
}

// A finished download opens in the desktop's default application for its
// kind of file.
void CDownloadInfo::OnActivated(wxListEvent& event) {
  if (PromptIfSessionLocked()) return;
  // Only rows of the completed group open a file; a double click on a download in progress does
  // nothing.
  if (mode_ != kGroupCompleted) return;
  const long row = event.GetIndex();
  if (row < 0 || row >= list_->GetItemCount()) return;
  // Looks the task up through the row's item data. The file itself is checked on disk at this
  // moment, so one deleted since the list was filled opens nothing.
  const auto it = listed_.find(static_cast<int>(list_->GetItemData(row)));
  if (it == listed_.end()) return;
  const std::string file = FinishedDownloadFile(it->second);
  if (file.empty()) return;
  if (!wxLaunchDefaultApplication(wxString(file.c_str(), *wxConvFileName))) {
    plat::debug_log("download page: no application opens %s", file.c_str());
  }
}

// ---- The pane ---------------------------------------------------------------------------

CBottomDlg::CBottomDlg(wxWindow* parent, const wxSize& size) : wxPanel(parent, kTemplate, wxDefaultPosition, size) {
  tabs_ = new CXPTabCtrl(this, kTabId, wxPoint(0, 0), size);
  auto* images = new wxImageList(16, 16, true, 4);
  for (int icon : kTabIcons) images->Add(PaneIcon(icon));
  tabs_->AssignImageList(images);
  const bool tessan = CurrentEdition() == Edition::Tessan;
  // Each creator stores the page it makes in a member as well as returning it to the tab control,
  // which is how real_, alarm_ and download_ get their values.
  tabs_->AddPage(tessan ? wxString("Connection Info") : LangUi("IDS_RealInfo"),
                 [this, size](wxWindow* tabs, int) { return real_ = new CRealInfo(tabs, size); }, CRealInfo::kTemplate);
  tabs_->AddPage(LangUi("IDS_AlarmInfo"),
                 [this, size](wxWindow* tabs, int) { return alarm_ = new CAlarmInfo(tabs, size); },
                 CAlarmInfo::kTemplate);
  tabs_->AddPage(tessan ? wxString("Downloads") : LangUi("IDS_FileDownLoadInfo"),
                 [this, size](wxWindow* tabs, int) { return download_ = new CDownloadInfo(tabs, size); },
                 CDownloadInfo::kTemplate);
  tabs_->InitPages();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tabs_, 1, wxEXPAND);
  SetSizer(sizer);
  // While the session is locked a tab change runs the lock prompt instead.
  UseSessionLockRule(*tabs_);
}

// Needs the real-time page and, for a kind other than 0, the alarm page to exist already. A row of
// kind 0 goes to the real-time list alone; any other kind puts the same three texts in both lists.
void CBottomDlg::AddOperLogRow(std::string_view recorder, std::string_view time, std::string_view text, int kind) {
  const std::string row[] = {Utf8(recorder), Utf8(time), Utf8(text)};
  real_->AddRow(row[0], row[1], row[2]);
  if (kind != 0) alarm_->AddRow(row[0], row[1], row[2]);
}

// Colours whichever row is last, so it has to be called directly after the row it is meant for was
// added. The value is 0xRRGGBB: 0xFF0000 splits into 255, 0 and 0. An empty list is left alone.
void CBottomDlg::ColourLastRealTimeRow(uint32_t rgb) {
  CSortListCtrl* list = real_->List();
  const long count = list->GetItemCount();
  if (count <= 0) return;
  list->SetItemColor(count - 1, wxColour(static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                         static_cast<unsigned char>(rgb)));
}
