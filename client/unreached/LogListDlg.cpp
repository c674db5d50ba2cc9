/*
 * Shows a recorder's event log, read on a worker thread and filtered on the user-interface thread.
 * RefreshDeviceList leads through OnRecorderChange to LoadDeviceLog, whose worker posts its table
 * back to OnLoaded; FillLogList then builds the rows from table_, and the type and date lists call
 * it again without another read. busy_ spans the whole load and is cleared by OnLoaded. Export and
 * the recording search use the login handle OnRecorderChange stored.
 */
#include "client/unreached/LogListDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstring>
#include <ctime>
#include <utility>

#include "client/devices/DeviceList.h"
#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/Edition.h"
#include "client/shell/OperLog.h"
#include "client/unreached/FileListDlg.h"
#include "client/unreached/RecordChoiceDlgs.h"
#include "solbrin/NetDvr.h"
#include "ui/core/MenuEntry.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"
#include "ui/core/UiThread.h"

namespace {

// Set by the constructor and not cleared by the destructor, so it stays true after the page is
// gone.
bool g_log_page_ready = false;

constexpr char kLogFilter[] = "Log Files (*.log)|*.log|All Files(*.*)|*.*";

}  // namespace

bool LogPageReady() { return g_log_page_ready; }

// State shared by the page and one worker. The worker polls stop while the user-interface thread
// sets it, hence the atomic; page needs none because one thread uses it.
struct CLogListDlg::Reader {
  CLogListDlg* page = nullptr;  // user-interface thread only; null once the page goes
  std::atomic<bool> stop{false};
  std::thread thread;
};

CLogListDlg::CLogListDlg(wxWindow* parent, const wxSize& pane_size, IDeviceList* list)
    : wxPanel(parent, kTemplate, wxDefaultPosition, pane_size), device_list_(list) {
  const int w = pane_size.x;
  const int h = pane_size.y;
  const bool marrowby = CurrentEdition() == Edition::Marrowby;

  // The controls hang from the bottom edge and the list takes the rest. With h = 600 the list is
  // 360 high, the group box runs from 370 to 540 and the status line starts at 550.
  list_ = new CSortListCtrl(this, kIdList, wxPoint(0, 0), wxSize(w, h - 240));
  new wxStaticBox(this, kIdGroup, wxString::FromUTF8("日志"), wxPoint(10, h - 230), wxSize(290, 170));
  new wxStaticText(this, kIdRecorderLabel, wxString::FromUTF8("设备"), wxPoint(20, h - 215), wxSize(260, 15));
  recorder_ = new wxChoice(this, kIdRecorder, wxPoint(20, h - 195), wxSize(260, -1));
  new wxStaticText(this, kIdDateLabel, wxString::FromUTF8("日期"), wxPoint(20, h - 175), wxSize(260, 15));
  date_ = new wxChoice(this, kIdDate, wxPoint(20, h - 155), wxSize(260, -1));
  new wxStaticText(this, kIdTypeLabel, wxString::FromUTF8("类型"), wxPoint(20, h - 135), wxSize(260, 15));
  type_ = new wxChoice(this, kIdType, wxPoint(20, h - 120), wxSize(260, -1));
  export_ = new wxButton(this, kIdExport, wxString::FromUTF8("导出"), wxPoint(100, h - 90), wxSize(100, 25));
  new wxButton(this, kIdImport, wxString::FromUTF8("导入"), wxPoint(210, h - 90), wxSize(80, 25));
  status_ = new wxStaticText(this, kIdStatus, wxEmptyString, wxPoint(20, h - 50), wxSize(260, 25));

  // Initialisation.
  TranslateDialog(this, kTemplate);
  if (marrowby) FindWindow(kIdRecorderLabel)->SetLabel("Cab No.");
  // The handler below turns the position in this list into a filter with LogTypeFilter, so both
  // must be given the same edition flag.
  for (const char* key : LogTypeListKeys(marrowby)) type_->Append(LangUi(key));
  type_->SetSelection(0);
  // Each heading is a title and a width. The column order matters elsewhere: OnLoaded sorts by
  // column 1, the time, and OpenRecordingOfRow reads it.
  list_->SetHeadings(wxString::Format("%s,42;%s,130;%s,522;", LangUi("IDS_TYPE"), LangUi("IDS_TIME"),
                                      LangUi("IDS_DESCRIPTION")));
  list_->LoadColumnState(ProfileKeyPath());
  type_filter_ = 0;
  selected_date_ = 0;
  menu_ = std::make_unique<wxMenu>();
  menu_->Append(MenuItemId(kCmdRefresh), LangUi("IDS_LogMenuRefresh"));
  g_log_page_ready = true;

  recorder_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnRecorderChange(); });
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    type_filter_ = LogTypeFilter(type_->GetSelection(), CurrentEdition() == Edition::Marrowby);
    FillLogList();
  });
  date_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    selected_date_ = date_->GetSelection();
    FillLogList();
  });
  export_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Export(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Import(); }, kIdImport);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OpenRecordingOfRow(); });
  list_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowMenu(); });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { RefreshDeviceList(); }, MenuItemId(kCmdRefresh));
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return;
    // Other keys must be skipped, or they would never reach the focused control.
    event.Skip();
  });
}

CLogListDlg::~CLogListDlg() {
  if (reader_ != nullptr) {
    // stop is set before the join so the wait can end early instead of lasting for the whole log.
    // The join has to come before the Reader is released, since the worker holds a plain pointer
    // to it.
    reader_->stop = true;
    if (reader_->thread.joinable()) reader_->thread.join();
    reader_->page = nullptr;
  }
}

void CLogListDlg::SetStatus(const wxString& text) { status_->SetLabel(text); }

void CLogListDlg::EnableControls(bool enable) {
  // The import button is not in this set and stays usable during a load; Import tests busy_
  // itself.
  for (wxWindow* w : {static_cast<wxWindow*>(recorder_), static_cast<wxWindow*>(date_), static_cast<wxWindow*>(type_),
                      static_cast<wxWindow*>(export_)}) {
    w->Enable(enable);
  }
}

void CLogListDlg::RefreshDeviceList() {
  if (busy_) return;
  SetStatus(wxEmptyString);
  EnableControls(true);
  recorder_->Clear();
  ForEachNode(device_list_, [this](DavirNetNode& node) {
    if (node.loggedIn != 0) recorder_->Append(FromGbk(node.dvrId));
  });
  if (recorder_->GetCount() > 0) recorder_->SetSelection(0);
  // SetSelection sends no choice event, so the handler is called directly. It also runs for an
  // empty list, where it clears the dates.
  OnRecorderChange();
}

void CLogListDlg::OnRecorderChange() {
  // Each way out must release this: the two early ends do so here, and a started load leaves it to
  // OnLoaded.
  busy_ = true;
  date_->Clear();
  if (recorder_->GetCount() == 0) {
    busy_ = false;
    return;
  }
  // Node ids are GBK bytes, so the displayed text is converted back before it is compared.
  const std::string chosen = ToGbk(recorder_->GetStringSelection());
  int32_t handle = 0;
  std::string name;
  // Every node of that id: the last one wins.
  ForEachNode(device_list_, [&](DavirNetNode& node) {
    if (node.dvrId == chosen) {
      handle = node.loginHandle;
      name = node.busName;
    }
  });
  login_handle_ = handle;
  recorder_name_ = name;
  if (handle > 0) {
    LoadDeviceLog();
  } else {
    busy_ = false;
  }
}

void CLogListDlg::LoadDeviceLog() {
  SetStatus(LangUi("IDS_READING_LOG_FILE"));
  EnableControls(false);
  char path[256];
  // With the buffer zeroed, a call that writes nothing gives an empty path; strnlen also bounds a
  // path that fills all 256 bytes without a terminator.
  std::memset(path, 0, sizeof path);
  NET_DVR_GetLogFileName(login_handle_, path, sizeof path);
  log_path_.assign(path, strnlen(path, sizeof path));
  LogTypeTexts types;
  // The type texts are looked up here and copied into the worker, which then needs no language
  // lookup of its own.
  for (size_t i = 1; i < types.size(); ++i) {
    // Slot 9 holds no key: the text of a missing key.
    types[i] = LoadLangString(kLogTypeKeys[i] != nullptr ? kLogTypeKeys[i] : "").Gbk();
  }
  table_.entries.clear();
  table_.dates.clear();

  // One load at a time: a new one ends the one before.
  if (reader_ != nullptr) {
    reader_->stop = true;
    if (reader_->thread.joinable()) reader_->thread.join();
    reader_->page = nullptr;
  }
  auto reader = std::make_shared<Reader>();
  reader->page = this;
  reader_ = reader;
  std::weak_ptr<Reader> weak = reader;
  // The worker holds the Reader weakly, because a strong reference could make the thread destroy
  // its own std::thread. The raw pointer stays valid since a Reader is joined before it is let go.
  reader->thread = std::thread([weak, path = log_path_, types, raw = reader.get()] {
    DeviceLogTable table;
    ReadDeviceLog(path, types, &table, &raw->stop);
    AppUiPoster().Post([weak, table = std::move(table)]() mutable {
      const auto reader = weak.lock();
      // A result may still be queued when its load has been replaced or the page destroyed; these
      // tests drop it.
      if (reader == nullptr || reader->page == nullptr || reader->stop) return;
      reader->page->OnLoaded(std::move(table));
    });
  });
}

void CLogListDlg::OnLoaded(DeviceLogTable table) {
  table_ = std::move(table);
  FillLogList();
  // The vector itself is sorted, since FillLogList turns a position in the date list into an index
  // in it.
  SortLogDatesDescending(&table_.dates);
  date_->Clear();
  date_->Append(LangUi("IDS_ALL_DATE"));
  for (const std::string& day : table_.dates) date_->Append(wxString::FromUTF8(day));
  // An earlier position is kept only if it still exists: with four days and the all-dates entry, 0
  // to 4 are valid and 5 selects nothing.
  date_->SetSelection(selected_date_ >= 0 && selected_date_ < static_cast<int>(date_->GetCount()) ? selected_date_
                                                                                                 : wxNOT_FOUND);
  list_->SortColumn(1, false);
  EnableControls(true);
  busy_ = false;
}

void CLogListDlg::FillLogList() {
  // No selection counts as entry 0, all dates. Days follow from entry 1, so entry 3 is
  // table_.dates[2].
  selected_date_ = date_->GetSelection() == wxNOT_FOUND ? 0 : date_->GetSelection();
  LogDay day;
  if (selected_date_ > 0 && static_cast<size_t>(selected_date_ - 1) < table_.dates.size()) {
    day = ParseLogDay(table_.dates[static_cast<size_t>(selected_date_ - 1)]);
  }
  list_->Freeze();
  list_->DeleteAllItems();
  list_->Disable();
  const bool marrowby = CurrentEdition() == Edition::Marrowby;
  long rows = 0;
  for (const DeviceLogEntry& entry : table_.entries) {
    if (!LogEntryPasses(entry, type_filter_, marrowby, day)) continue;
    list_->AddItem(std::vector<std::string>{FromGbk(entry.type).utf8_string(), LogEntryTime(entry),
                                            FromGbk(entry.description).utf8_string()});
    ++rows;
  }
  list_->Thaw();
  if (rows == 0) {
    SetStatus(LangUi("IDS_NO_LOG"));
  } else {
    // The language text is the format string, so it must take exactly one integer.
    SetStatus(wxString::Format(LangUi("IDS_LIST_SOME_LOG"), static_cast<int>(rows)));
  }
  list_->Enable();
}

bool CLogListDlg::Export() {
  if (Shell().operator_level == 2) {
    AppMessageBox(LangUi("IDS_Invalidfunction"), wxOK | wxCENTRE, this);
    return false;
  }
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // struct tm counts years from 1900 and months from 0: tm_year 100 and tm_mon 0 become 2000 and
  // 1.
  const std::string name =
      LogExportName(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, recorder_name_);
  const std::string folder = MakeBackupFolder("Log");
  CDecryptLogfileDlg choice(this);
  if (choice.ShowModal() != wxID_OK) return false;
  wxFileDialog save(this, wxFileSelectorPromptStr, wxString::FromUTF8(folder), FromGbk(name) + ".log", kLogFilter,
                    wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  std::string path;
  // Cancelling this dialog skips the download only: the operation log entry is still written, with
  // an empty path, and the result is true.
  if (save.ShowModal() == wxID_OK) {
    path = save.GetPath().utf8_string();
    NET_DVR_GetLogFile(login_handle_, path.c_str(), choice.encipher());
    SetStatus(LangUi("IDS_EXPORT_LOG_FILE_OK"));
  }
  const std::string text = LoadLangString("IDS_ExportLogFile").Gbk() + " " + ToGbk(wxString::FromUTF8(path));
  OperLogWriter().WriteOperLog(Shell().operator_name, recorder_name_, text, 0);
  return true;
}

void CLogListDlg::Import() {
  wxFileDialog open(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, kLogFilter, wxFD_OPEN);
  if (open.ShowModal() != wxID_OK) return;
  import_path_ = open.GetPath().utf8_string();
  if (login_handle_ > 0 && !busy_) {
    // LoadDeviceLog does not set busy_ itself, so a caller other than OnRecorderChange has to.
    busy_ = true;
    LoadDeviceLog();
  }
}

void CLogListDlg::OpenRecordingOfRow() {
  if (Shell().operator_level == 2) {
    AppMessageBox(LangUi("IDS_Invalidfunction"), wxOK | wxCENTRE, this);
    return;
  }
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  if (row < 0) return;
  // The time comes from the row's text because sorting and filtering break any match between row
  // numbers and table_.entries.
  const std::string time = list_->CellText(row, 1).utf8_string().substr(0, 127);
  int32_t f[6] = {};
  ParseLogRowTime(time, f);
  const FileFindTimeCond cond{0, f[0], f[1], f[2], f[3], f[4], f[5]};
  SetStatus(LangUi("IDS_Search_File"));
  FileFindTimeResult found;
  // Zeroed first, so the empty-path test also holds when the call succeeds without filling in a
  // path.
  std::memset(&found, 0, sizeof found);
  if (NET_DVR_FindFileByTime(login_handle_, &cond, &found) == 0 || found.path[0] == '\0') {
    SetStatus(LangUi("IDS_NO_FILE_FOUND"));
    return;
  }
  // Ends the path inside its array before it is converted to a std::string.
  found.path[sizeof found.path - 1] = '\0';
  PlayFoundRecording(found.path, found.offset);
}

void CLogListDlg::PlayFoundRecording(const std::string& path, int32_t offset) {
  // Kept even when there is no remote file list to play it.
  found_path_ = path;
  found_offset_ = offset;
  // The remote file list plays it in the remote playback window.
  if (CFileListDlg* files = CFileListDlg::Instance()) files->PlayRemoteFile(path, offset);
}

// PopupMenu does not take the menu over, so menu_ can be shown again. Opening it on the page sends
// the command to the page's own menu handler.
void CLogListDlg::ShowMenu() { PopupMenu(menu_.get()); }
