/*
 * Builds a tree and a report list that share the lower part of the dialog with the calendar, the
 * play controls and the curve chart. CreateControls makes the windows; Start then needs them,
 * since it places them, fills the tree and the columns and creates the downloads object. A click
 * on a branch, or a ShowRunningDownloads or ShowFinishedDownloads call through the host interface,
 * sets panel_mode_ and refills the list from a snapshot of that task group. The three buttons
 * change only what is visible, by way of ShowBelowPanes.
 */
#include "explorer/main/DownloadPanelFeature.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/mimetype.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "explorer/core/ExplorerApp.h"
#include "explorer/core/RecordPassword.h"
#include "explorer/backup/BackupPlan.h"
#include "explorer/main/MainDialog.h"
#include "explorer/pages/TabFileListDlg.h"
#include "platform/DebugLog.h"
#include "platform/IniFile.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/UiText.h"

namespace {

// The controls the time diagram shows and the download panel hides.
constexpr int kPlayControls[] = {CMainDialog::kPlay, CMainDialog::kStop, CMainDialog::kStep,
                                 CMainDialog::kFullScreen, CMainDialog::kSnap};

struct PanelColumn {
  const char* key;
  int width;
};
// The position in this table is the list's column number. FillDownloadList writes cells 0 to 8 by
// number, Start gives column 1 a special title, and kProgressColumn is IDS_DownInfo_Progress
// counted from zero, so a changed order has to be followed in all of them.
constexpr PanelColumn kPanelColumns[] = {
    {"IDS_DownInfo_Status", 80},    {"IDS_DownInfo_BusNo", 100},     {"IDS_DownInfo_ChannelNo", 60},
    {"IDS_DownInfo_Date", 100},     {"IDS_DownInfo_StartTime", 100}, {"IDS_DownInfo_EndTime", 100},
    {"IDS_DownInfo_FileSize", 100}, {"IDS_DownInfo_Progress", 120},  {"IDS_DownInfo_FileType", 80},
};
constexpr int kProgressColumn = 7;

// panel_items_ holds the raw ids as void pointers; this turns one back into an id the tree can
// compare and select.
wxTreeItemId ItemOf(void* id) { return wxTreeItemId(id); }

// localtime_r fills a buffer of its own, so the start and end times of a row can be held side by
// side.
std::tm LocalOf(int64_t t) {
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&time, &tm);
  return tm;
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Stores the dialog pointer that later methods go through, so it has to run before them.
void DownloadPanelFeature::CreateControls(CMainDialog& dialog) {
  dialog_ = &dialog;
  constexpr int kControlRow = 616;
  wxWindow* download_info = dialog.KeepControl(new wxButton(
      &dialog, CMainDialog::kDownloadInfo, wxString(), wxPoint(640, kControlRow), wxSize(110, 28)));
  wxWindow* time_diagram = dialog.KeepControl(new wxButton(
      &dialog, CMainDialog::kTimeDiagram, wxString(), wxPoint(756, kControlRow), wxSize(110, 28)));
  wxWindow* speed_diagram = dialog.KeepControl(new wxButton(
      &dialog, CMainDialog::kSpeedDiagram, wxString(), wxPoint(872, kControlRow), wxSize(70, 28)));
  speed_diagram->Hide();
  // The download information panel, hidden.
  dialog.KeepControl(new wxStaticText(&dialog, CMainDialog::kPanelCaption, wxString(), wxPoint(656, 0),
                                      wxSize(362, 20)))
      ->Hide();
  panel_tree_ = new wxTreeCtrl(&dialog, CMainDialog::kPanelTree, wxPoint(656, 20), wxSize(120, 590));
  dialog.KeepControl(panel_tree_)->Hide();
  panel_list_ = new wxListCtrl(&dialog, CMainDialog::kPanelList, wxPoint(780, 20), wxSize(238, 590), wxLC_REPORT);
  dialog.KeepControl(panel_list_)->Hide();
  // The switches' captions; the edition's switches.
  download_info->SetLabel(LangUi("IDS_Button_DwonloadInfo"));
  time_diagram->SetLabel(LangUi("IDS_Button_TimeDiagram"));
  speed_diagram->SetLabel(LangUi("IDS_Button_SpeedDiagram"));
  const ExplorerEdition& edition = dialog.Edition();
  if (edition.hide_panel_switches) {
    download_info->Hide();
    time_diagram->Hide();
  }
  // Comes after the hiding above, so an edition with both flags set still shows all three
  // switches.
  if (edition.speed_curve_switch) {
    download_info->Show();
    time_diagram->Show();
    speed_diagram->Show();
    speed_diagram->SetLabel(LangUi("IDS_STATIC_SPEEDCURVE"));
  }
  dialog.AddCommand(CMainDialog::kDownloadInfo, [this] { ShowDownloadPanel(); });
  dialog.AddCommand(CMainDialog::kTimeDiagram, [this] { ShowTimeDiagram(); });
  dialog.AddCommand(CMainDialog::kSpeedDiagram, [this] { ShowCurveDiagram(); });
  dialog.Provide<DownloadsHost>(this);
}

void DownloadPanelFeature::Start(CMainDialog& dialog) {
  wxWindow* caption = dialog.FindWindow(CMainDialog::kPanelCaption);
  // 1., 2. Places.
  caption->SetLabel(LangUi("IDS_TaskManage"));
  // These places replace the ones given in CreateControls. The caption ends at 502 + 16 = 518,
  // where the tree begins, and the tree and the list both end at 627 (518 + 109 and 502 + 125).
  caption->SetSize(2, 502, 148, 16);
  caption->Hide();
  panel_tree_->SetSize(2, 518, 150, 109);
  panel_list_->SetSize(155, 502, 850, 125);
  // 3. The tree.
  const wxTreeItemId root = panel_tree_->AddRoot(LangUi("IDS_DownInfo_Software"), 0, 0);
  const wxTreeItemId running = panel_tree_->AppendItem(root, LangUi("IDS_DownInfo_Downloading"), 0, 0);
  const wxTreeItemId finished = panel_tree_->AppendItem(root, LangUi("IDS_DownInfo_HaveDownload"), 0, 0);
  // The handlers rely on this order: index 1 is the running branch and index 2 the finished one.
  panel_items_ = {root.GetID(), running.GetID(), finished.GetID()};
  panel_tree_->Expand(root);
  panel_tree_->SelectItem(running);
  panel_tree_->SetFocusedItem(running);
  // 4. The columns.
  const bool marrowby = dialog.Edition().marrowby;
  int column = 0;
  for (const PanelColumn& c : kPanelColumns) {
    // Column 1 is the bus number. With marrowby set it gets a fixed text, and its key is not
    // looked up.
    const wxString title = column == 1 && marrowby ? wxString("Cab No.") : LangUi(c.key);
    panel_list_->InsertColumn(column++, title, wxLIST_FORMAT_CENTRE, c.width);
  }
  // Bound after the first selection above, so that selection does not reach OnPanelTreeSelection
  // while the columns and downloads_ are still missing.
  panel_tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) { OnPanelTreeSelection(event); });
  panel_list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnPanelListActivated(); });

  // The page's downloads, copies and backups, with their dialogs.
  CTabFileListDlg* file_list = dialog.FileListPage();
  // The dialogs' parent is the file list page, or the main dialog when there is no such page. The
  // casts give both branches of the conditional one pointer type. Without a page, SetRows is not
  // called either.
  downloads_ = std::make_unique<CFileListDownloads>(
      file_list != nullptr ? static_cast<wxWindow*>(file_list) : static_cast<wxWindow*>(&dialog), *this);
  downloads_->SetEdition(DownloadEditionOf(Explorer().edition_key));
  if (file_list != nullptr) downloads_->SetRows(file_list);
  dialog.Provide<CFileListDownloads>(downloads_.get());
}

// The five play controls must exist, as they are used without a test. The id range from kVideoList
// to 8029 may have gaps, so each of those is looked up first.
void DownloadPanelFeature::ShowPlayRow(bool shown) {
  for (int id : kPlayControls) dialog_->FindWindow(id)->Show(shown);
  for (int id = CMainDialog::kVideoList; id <= 8029; ++id) {
    if (wxWindow* w = dialog_->FindWindow(id)) w->Show(shown);
  }
}

// Sets every group on each call, so nothing of the previous view stays behind. ShowCurveDiagram,
// for example, passes false, true, true, false: calendar hidden, play row and curve shown, panel
// hidden.
void DownloadPanelFeature::ShowBelowPanes(bool calendar, bool play_row, bool curve, bool panel) {
  dialog_->FindWindow(CMainDialog::kCalendar)->Show(calendar);
  ShowPlayRow(play_row);
  dialog_->FindWindow(CMainDialog::kCurvePlace)->Show(curve);
  dialog_->FindWindow(CMainDialog::kPanelCaption)->Show(panel);
  panel_tree_->Show(panel);
  panel_list_->Show(panel);
}

void DownloadPanelFeature::ShowDownloadPanel() {
  ShowBelowPanes(false, false, false, true);
  dialog_->FindWindow(CMainDialog::kSaveAs)->Hide();
  dialog_->FindWindow(CMainDialog::kSaveAsLabel)->Hide();
}

void DownloadPanelFeature::ShowTimeDiagram() { ShowBelowPanes(true, true, false, false); }

void DownloadPanelFeature::ShowCurveDiagram() {
  ShowBelowPanes(false, true, true, false);
  CIniFile(Explorer().settings_file).WriteString("Setting", "ShowCurve", "");
}

// The list is emptied first, so choosing the root leaves it blank, and panel_mode_ then keeps its
// last value.
void DownloadPanelFeature::OnPanelTreeSelection(wxTreeEvent& event) {
  panel_list_->DeleteAllItems();
  const wxTreeItemId item = event.GetItem();
  if (item == ItemOf(panel_items_[1])) {
    FillDownloadList(kGroupInProgress);
    panel_mode_ = kGroupInProgress;
  } else if (item == ItemOf(panel_items_[2])) {
    FillDownloadList(kGroupCompleted);
    panel_mode_ = kGroupCompleted;
  }
}

// Works on a snapshot of the group and keeps only tasks in the state that belongs to it:
// kTaskDownloading for the running group, kTaskCompleted for the other. Every call starts from an
// empty list, so repeated calls add no duplicate rows. Before Start has created downloads_ the
// list just stays empty.
void DownloadPanelFeature::FillDownloadList(int mode) {
  panel_list_->DeleteAllItems();
  if (downloads_ == nullptr) return;
  for (const IndexedTask& t : downloads_->Downloads().Tables().Snapshot(mode)) {
    const DownloadTask& task = t.task;
    if (task.state != (mode == kGroupInProgress ? kTaskDownloading : kTaskCompleted)) continue;
    const std::tm start = LocalOf(task.startTime);
    const std::tm end = LocalOf(task.stopTime);
    const long row = panel_list_->InsertItem(panel_list_->GetItemCount(),
                                             LangUi(mode == kGroupInProgress ? "IDS_DownInfo_NoComplete"
                                                                             : "IDS_DownInfo_HaveComplete"));
    panel_list_->SetItem(row, 1, FromGbk(task.busNumber));
    panel_list_->SetItem(row, 2, wxString::Format("%d", task.channel));
    // tm_year counts from 1900 and tm_mon from 0, so 124, 0 and 5 show as 2024-01-05. The date is
    // the start's; a recording that runs past midnight still shows that day beside its end time.
    panel_list_->SetItem(row, 3,
                         wxString::Format("%d-%02d-%02d", start.tm_year + 1900, start.tm_mon + 1, start.tm_mday));
    panel_list_->SetItem(row, 4, wxString::Format("%02d:%02d:%02d", start.tm_hour, start.tm_min, start.tm_sec));
    panel_list_->SetItem(row, 5, wxString::Format("%02d:%02d:%02d", end.tm_hour, end.tm_min, end.tm_sec));
    // One decimal in units of 1048576: a size of 1572864 shows as 1.5M. A size of 0 leaves the
    // cell blank.
    panel_list_->SetItem(row, 6, task.size == 0 ? wxString()
                                                : wxString::Format("%0.1fM", static_cast<double>(task.size) / 1048576.0));
    // Running rows start with a blank progress cell, which SetProgressText fills later; a refill
    // blanks it again.
    panel_list_->SetItem(row, kProgressColumn, mode == kGroupCompleted ? wxString("100%") : wxString());
    panel_list_->SetItem(row, 8, task.type == 0   ? LangUi("IDS_DownInfo_NormalRecord")
                                 : task.type == 1 ? LangUi("IDS_DownInfo_AlarmRecord")
                                                  : wxString());
  }
  // Scrolls to the newest row. The test keeps an empty list from asking for row -1.
  if (panel_list_->GetItemCount() > 0) panel_list_->EnsureVisible(panel_list_->GetItemCount() - 1);
}

// The row comes from outside and the list may have been refilled since, so a row that no longer
// exists is ignored: with three rows, 0 to 2 are accepted.
void DownloadPanelFeature::SetProgressText(int row, const std::string& text) {
  if (panel_list_ == nullptr || row < 0 || row >= panel_list_->GetItemCount()) return;
  panel_list_->SetItem(row, kProgressColumn, wxString::FromUTF8(text));
}

// Selecting a branch that is already selected need not raise a change event, so the mode and the
// list are also set directly. If the event does come, the list is filled twice with the same
// result.
void DownloadPanelFeature::ShowRunningDownloads() {
  panel_tree_->SelectItem(ItemOf(panel_items_[1]));
  panel_tree_->SetFocusedItem(ItemOf(panel_items_[1]));
  panel_mode_ = kGroupInProgress;
  FillDownloadList(kGroupInProgress);
}

void DownloadPanelFeature::ShowFinishedDownloads() {
  panel_tree_->SelectItem(ItemOf(panel_items_[2]));
  panel_mode_ = kGroupCompleted;
  FillDownloadList(kGroupCompleted);
}

// A finished download opens in the desktop's default application for its
// kind of file: the downloaded copy, else the recording at its source.
void DownloadPanelFeature::OnPanelListActivated() {
  // Activation does nothing while the root or the running branch is selected.
  if (panel_tree_->GetSelection() != ItemOf(panel_items_[2]) || downloads_ == nullptr) return;
  // Searching from -1 finds the first selected row, and gives -1 when none is selected.
  const long row = panel_list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return;
  const std::vector<IndexedTask> finished = downloads_->Downloads().Tables().Snapshot(kGroupCompleted);
  if (static_cast<size_t>(row) >= finished.size()) return;
  const DownloadTask& task = finished[static_cast<size_t>(row)].task;
  const std::string file = IsFile(task.localPath) ? task.localPath : IsFile(task.recordPath) ? task.recordPath : "";
  if (file.empty()) return;
  if (!wxLaunchDefaultApplication(wxString::FromUTF8(file))) {
    plat::debug_log("explorer download panel: no application opens %s", file.c_str());
  }
}

// ---- For the downloads, copies and backups -------------------------------------------------

int32_t DownloadPanelFeature::SourceHandle() const { return dialog_->Source().Handle(); }

void DownloadPanelFeature::WriteOperLog(const std::string& text, const std::string& recorder) {
  dialog_->WriteOperLog(text, recorder);
}

bool DownloadPanelFeature::WriteBackupInfo(const std::string& path, const std::string& note) {
  return WriteBackupNote(path, note);
}

// The day chosen on the calendar or in the date list (today until one is).
CalendarDay DownloadPanelFeature::ChosenDay() const {
  const std::time_t chosen = dialog_->DayTime();
  // A day time of zero or less counts as no choice, and the current time stands in for it.
  std::time_t day = chosen > 0 ? chosen : std::time(nullptr);
  std::tm tm{};
  localtime_r(&day, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The explorer's record password prompt; the typed password is also the
// explorer's remembered one.
std::optional<std::string> DownloadPanelFeature::AskRecordPassword(wxWindow* parent) {
  RecordPasswordMemory& memory = ExplorerRecordPassword();
  // The leading :: picks the free function; without it the name would find this method, which
  // takes other arguments. A refused prompt gives nullopt, which the caller can tell from an empty
  // password.
  if (!::AskRecordPassword(parent, CPlayPasswordDlg::kExplorerTemplate, memory)) return std::nullopt;
  return memory.password;
}

// Created and centred on the first request; later calls return the same dialog, where and as it
// was left.
CBurnDVDDlg* DownloadPanelFeature::BurnDialog() {
  if (burn_dialog_ == nullptr) {
    burn_dialog_ = new CBurnDVDDlg(dialog_);
    burn_dialog_->Centre();
  }
  return burn_dialog_;
}
