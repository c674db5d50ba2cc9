/*
 * Runs the log page as a cycle. Activate or OnHostChange settles what to read, LoadLogFiles starts
 * a worker on it, and OnLoaded moves the worker's result into records_ on the user-interface
 * thread. FilterLog then rebuilds the rows from records_ alone, so a new date or type choice reads
 * no file again. busy_ stays raised from the start of a load until OnLoaded, and StopLoad has to
 * end one load before the next begins.
 */
#include "explorer/pages/LogDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "explorer/core/ExplorerApp.h"
#include "explorer/core/ExplorerNodes.h"
#include "platform/FileLayer.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/ListColumns.h"
#include "ui/widgets/RecordChoiceDlgs.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"

namespace {

constexpr int kTypeColumn = 0;
constexpr int kTimeColumn = 1;
constexpr const char* kLogFilter = "Log Files (*.log)|*.log|All Files(*.*)|*.*";

// File-system paths are UTF-8 at the user interface and as bytes.
wxString PathUi(const std::string& path) { return wxString::FromUTF8(path); }

// SDFile/Log under the documents folder, made when missing.
std::string LogFolder() {
  const std::string folder = Explorer().documents + "/SDFile/Log";
  plat::folder_make(Explorer().documents + "/SDFile");
  plat::folder_make(folder);
  return folder;
}

// Scales the four edges and takes the size from their difference, so controls that share an edge
// still share it after rounding. With left 5, width 350 and fx 1.5 the edges 5 and 355 become 7
// and 532, a width of 525. The right edge is left plus width because wxRect::GetRight gives the
// last pixel inside.
wxRect Scaled(const wxRect& r, float fx, float fy) {
  const int left = static_cast<int>(static_cast<float>(r.GetLeft()) * fx);
  const int top = static_cast<int>(static_cast<float>(r.GetTop()) * fy);
  const int right = static_cast<int>(static_cast<float>(r.GetLeft() + r.GetWidth()) * fx);
  const int bottom = static_cast<int>(static_cast<float>(r.GetTop() + r.GetHeight()) * fy);
  return {left, top, right - left, bottom - top};
}

}  // namespace

// One load: the worker fills the result, the user-interface thread takes it.
struct CLogDlg::Load {
  // The page, the worker and the queued OnLoaded call hold this by shared pointer, so it outlives
  // whichever lets go first. While the worker runs, stop is the one member the page writes; the
  // result is taken after the join.
  std::vector<std::string> paths;
  ExplorerLogTypes types;
  std::atomic<bool> stop{false};
  LogReadResult result;
};

CLogDlg::CLogDlg(wxWindow* parent, int id, LogPageOwner* owner) : wxPanel(parent, id), owner_(owner) {
  // 1, 3. The controls at their pixel places.
  list_ = new CSortListCtrl(this, kList, wxPoint(0, 0), wxSize(360, 340));
  new wxStaticBox(this, kGroup, wxString(), wxPoint(5, 345), wxSize(350, 175));
  new wxStaticText(this, kHostLabel, "Recorder", wxPoint(40, 365), wxSize(80, 20));
  hosts_ = new wxChoice(this, kHostList, wxPoint(130, 365), wxSize(170, -1));
  new wxStaticText(this, kDateLabel, "Date", wxPoint(40, 395), wxSize(80, 20));
  dates_ = new wxChoice(this, kDateList, wxPoint(130, 395), wxSize(170, -1));
  new wxStaticText(this, kTypeLabel, "Type", wxPoint(40, 425), wxSize(80, 20));
  types_ = new wxChoice(this, kTypeList, wxPoint(130, 425), wxSize(170, -1));
  import_ = new wxButton(this, kImport, "Import", wxPoint(60, 480), wxSize(80, 30));
  export_ = new wxButton(this, kExport, "Export", wxPoint(210, 480), wxSize(80, 30));
  // Two lines inside the page (SetStatusText breaks a longer text).
  status_ = new wxStaticText(this, kStatus, wxString(), wxPoint(10, 530), wxSize(340, 34), wxST_NO_AUTORESIZE);
  status_->SetForegroundColour(wxColour(0, 0, 255));
  TranslateDialog(this, kTemplate);

  // 2. The type list.
  const ExplorerEdition edition = Explorer().edition();
  // The choice and type_filters_ are filled in step, so an item's index is also the index of its
  // filter code.
  for (const LogTypeItem& item : LogTypeItems(edition.marrowby)) {
    types_->Append(LangUi(item.key));
    type_filters_.push_back(item.filter);
  }
  types_->SetSelection(0);
  // 4. The columns.
  list_->SetHeadings(wxString::Format("%s,42;%s,130;%s,612;", LangUi("IDS_TYPE"), LangUi("IDS_TIME"),
                                      LangUi("IDS_DESCRIPTION")));
  // Whole headings and times; the type column widens with the types
  // listed.
  FitHeadings(list_);
  FitTimeColumn(list_, kTimeColumn);
  // 5.
  if (edition.marrowby) export_->Hide();
  // The size the tab control first gives the page becomes the resize
  // reference.

  hosts_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnHostChange(); });
  dates_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    // The index is kept in a member because OnLoaded refills the list and then selects the same
    // position again.
    date_selection_ = dates_->GetSelection();
    FilterLog();
  });
  types_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    const int item = types_->GetSelection();
    type_filter_ = item >= 0 && static_cast<size_t>(item) < type_filters_.size() ? type_filters_[item] : 0;
    FilterLog();
  });
  import_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); });
  export_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    event.Skip();
    SetStatusText(LangUi("IDS_DCLICK_TO_SEARCH_BY_LOG_TIME"));
  });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnListDoubleClick(); });
  Bind(wxEVT_SIZE, &CLogDlg::OnSize, this);
}

// The worker holds this page's pointer, and destroying a std::thread that is still joinable ends
// the program, so the load is stopped and joined here.
CLogDlg::~CLogDlg() { StopLoad(); }

void CLogDlg::SetStatusText(const wxString& text) { SetWrappedLabel(status_, text); }

void CLogDlg::SetLogPaths(const std::string& path1, const std::string& path2) {
  path1_ = path1;
  path2_ = path2;
}

// ---- Activation and hosts ----------------------------------------------------------------

void CLogDlg::Activate() {
  if (busy_) return;
  hosts_->Clear();
  if (!Explorer().recorder_mode()) {
    hosts_->Hide();
    FindWindow(kHostLabel)->Hide();
    LoadLogFiles(1);
    return;
  }
  import_->Hide();
  const bool marrowby = Explorer().edition().marrowby;
  for (const NetDvrRecord& node : ExplorerNodes()) {
    // Only logged-in recorders are offered, since LoadLogFiles asks for the log's name through the
    // login handle.
    if (node.loggedIn != 0) hosts_->Append(FromGbk(SourceItemOf(node, marrowby)));
  }
  if (hosts_->GetCount() > 0) hosts_->SetSelection(0);
  OnHostChange();
}

void CLogDlg::OnHostChange() {
  busy_ = true;
  dates_->Clear();
  if (hosts_->GetCount() == 0) {
    busy_ = false;
    return;
  }
  std::string key = ToGbk(hosts_->GetStringSelection());
  // Outside the Marrowby edition the key is the part before the first bracket: "R7(x)" gives "R7".
  // A text without a bracket stays whole, since find then returns npos.
  if (!Explorer().edition().marrowby) key = key.substr(0, key.find('('));
  for (const NetDvrRecord& node : ExplorerNodes()) {
    if (key == node.dvrId) {
      host_handle_ = node.loginHandle;
      host_vehicle_ = node.busName;
    }
  }
  if (host_handle_ > 0) {
    LoadLogFiles(1);
  } else {
    busy_ = false;
  }
}

// ---- Loading -------------------------------------------------------------------------------

void CLogDlg::EnableLists(bool enable) {
  hosts_->Enable(enable);
  dates_->Enable(enable);
  types_->Enable(enable);
  export_->Enable(enable);
}

// The flag is raised before the join so that the worker leaves at its next check, between two
// blocks or two lines, instead of reading to the end. The caller still waits for a read already
// under way. With no load running this does nothing.
void CLogDlg::StopLoad() {
  if (load_) load_->stop = true;
  if (worker_.joinable()) worker_.join();
  load_.reset();
}

void CLogDlg::LoadLogFiles(int kind) {
  // The old load has to end first, because assigning to a std::thread that is still joinable ends
  // the program.
  StopLoad();
  busy_ = true;
  // 1.
  SetStatusText(LangUi("IDS_READING_LOG_FILE"));
  EnableLists(false);
  // 2. Beside the client: the host recorder's logs on its share.
  if (Explorer().recorder_mode()) {
    char name[256] = {0};
    NET_DVR_GetLogFileName(host_handle_, name, sizeof name - 1);
    // The backup log's path replaces the last four characters of this one: "/a/dev.log" gives
    // "/a/devbak.log".
    path1_ = name;
    // No name (no login): no backup log either, rather than "bak.log" of
    // the working folder.
    path2_ = path1_.size() >= 4 ? path1_.substr(0, path1_.size() - 4) + "bak.log" : std::string();
  }
  // 3, 4: read by the worker.
  auto load = std::make_shared<Load>();
  load->paths.push_back(path1_);
  if (kind == 1) load->paths.push_back(path2_);
  load->types = LoadLogTypeTexts();
  load_ = load;
  worker_ = std::thread([this, load] {
    load->result = ReadLogFiles(load->paths, load->types, &load->stop);
    // CallAfter queues the call for the user-interface thread, so the worker touches no control. A
    // stopped load posts nothing and its partial result is dropped.
    if (!load->stop) CallAfter([this, load] { OnLoaded(load); });
  });
}

void CLogDlg::OnLoaded(const std::shared_ptr<Load>& load) {
  if (load != load_) return;  // a later load replaced it
  // Queuing this call was the worker's last act, so the join is short. After it the result belongs
  // to this thread alone and can be moved out without a lock.
  if (worker_.joinable()) worker_.join();
  load_.reset();
  records_ = std::move(load->result.records);
  date_texts_ = std::move(load->result.dates);
  // 5.
  FilterLog();
  // 6, 7. The dates, the greatest first.
  dates_->Clear();
  dates_->Append(LangUi("IDS_ALL_DATE"));
  for (const std::string& day : date_texts_) dates_->Append(day);
  // A new log may have fewer dates than the last, so an index past the end falls back to item 0,
  // all dates. With 3 dates the list holds 4 items, and index 4 becomes 0.
  if (date_selection_ >= static_cast<int>(dates_->GetCount())) date_selection_ = 0;
  dates_->SetSelection(date_selection_);
  // 8.
  list_->SortColumn(kTimeColumn, true);
  // 9.
  EnableLists(true);
  busy_ = false;
}

// Rebuilds the rows from records_ under the chosen date and type. Position 0, or a date text that
// does not parse, leaves the year at 0, which lets every date through.
void CLogDlg::FilterLog() {
  int year = 0, month = 0, day = 0;
  if (date_selection_ != 0) {
    const std::string text = dates_->GetString(static_cast<unsigned>(date_selection_)).utf8_string();
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) year = month = day = 0;
  }
  const bool marrowby = Explorer().edition().marrowby;
  list_->DeleteAllItems();
  long rows = 0;
  std::set<std::string> types;
  for (ExplorerLogEntry& r : records_) {
    r.row = -1;
    if (!LogRecordListed(r, type_filter_, marrowby, year, month, day)) continue;
    char time[64];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                  r.second);
    r.row = static_cast<int32_t>(list_->AddItem({FromGbk(r.type), wxString(time), FromGbk(r.description)}));
    types.insert(r.type);
    ++rows;
  }
  // Each entry's type whole.
  std::vector<wxString> type_texts;
  for (const std::string& type : types) type_texts.push_back(FromGbk(type));
  FitColumn(list_, kTypeColumn, type_texts);
  if (rows > 0) {
    SetStatusText(FromGbk(FormatLangGbk("IDS_LIST_SOME_LOG", {static_cast<int>(rows)})));
  } else {
    SetStatusText(LangUi("IDS_NO_LOG"));
  }
}

// ---- Play at an entry's time ---------------------------------------------------------------

void CLogDlg::OnListDoubleClick() {
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  if (row < 0) return;
  std::tm t{};
  // The time is taken back from the row's own cell, which needs no link from the row to its record
  // after the list was sorted.
  const std::string text = list_->CellText(row, kTimeColumn).utf8_string();
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec) != 6) {
    return;
  }
  char day[32];
  // The day text is built before the fields are shifted for mktime, in the format the owner
  // compares with its date list.
  std::snprintf(day, sizeof day, "%d-%02d-%02d", t.tm_year, t.tm_mon, t.tm_mday);
  if (owner_ == nullptr || !owner_->SelectSourceDay(day)) {
    SetStatusText(LangUi("IDS_SearchingFile_NoDate"));
    return;
  }
  // mktime counts years from 1900 and months from 0, so 2024-03-05 is passed as 124, 2 and 5. The
  // function handed over below carries the finished time and the owner, not this page.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;  // daylight saving as the system decides
  // The day's recordings listed, every window plays from the entry's time.
  owner_->SearchSelectedDay(true, [owner = owner_, when = std::mktime(&t)] { owner->PlayFromLog(when); });
}

// ---- Import and export ---------------------------------------------------------------------

void CLogDlg::OnImport() {
  const std::string folder = LogFolder();
  wxFileDialog dialog(this, FileDialogTitle(wxFD_OPEN), PathUi(folder), "*", kLogFilter, wxFD_OPEN);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string path = dialog.GetPath().utf8_string();
  path1_ = path;
  path2_.clear();
  LoadLogFiles(2);
  if (owner_ != nullptr) owner_->WriteOperLog(LoadLangString("IDS_ImportLog").Gbk() + " " + path, "");
}

void CLogDlg::OnExport() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char name[128];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d_", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  const std::string folder = LogFolder();
  CDecryptLogfileDlg choice(this);
  if (choice.ShowModal() != wxID_OK) return;
  wxFileDialog dialog(this, FileDialogTitle(wxFD_SAVE), PathUi(folder), wxString::FromUTF8(name) + FromGbk(host_vehicle_), kLogFilter,
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  std::string path = dialog.GetPath().utf8_string();
  if (plat::path_title(path).find('.') == std::string_view::npos) path += ".log";  // the default extension
  NET_DVR_GetLogFile(owner_ != nullptr ? owner_->SourceLogin() : 0, path.c_str(), choice.encipher());
  SetStatusText(LangUi("IDS_EXPORT_LOG_FILE_OK"));
}

// ---- Resizing ------------------------------------------------------------------------------

void CLogDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize size = GetClientSize();
  if (reference_size_.x <= 0 || reference_size_.y <= 0) {
    reference_size_ = size;
    return;
  }
  if (size.x <= 0 || size.y <= 0 || size == reference_size_) return;
  const float fx = static_cast<float>(size.x) / static_cast<float>(reference_size_.x);
  const float fy = static_cast<float>(size.y) / static_cast<float>(reference_size_.y);
  for (wxWindow* child : GetChildren()) child->SetSize(Scaled(child->GetRect(), fx, fy));
  // The children now fit this size, so it becomes the next reference. Growing from 360 to 540 wide
  // gives a factor of 1.5; going on to 720 then gives 720 / 540, not 2.
  reference_size_ = size;
}
