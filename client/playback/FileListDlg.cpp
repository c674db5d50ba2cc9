/*
 * Lists the recordings a recorder holds for a day, and plays or downloads them. Choosing a
 * recorder sets login_ and bus_name_ and finds its days; the first day, or one the user picks,
 * then starts a file search whose records go to results_, with each row holding its record's
 * index. Searches share one background runner and finish by changing the controls, while each
 * download command gets a worker thread that reaches the windows only by posting. Playback is
 * opened here and handed to CRemotePlayDlg, whose position ticks come from this pane's timer.
 */
#include "client/playback/FileListDlg.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <stop_token>

#include "client/devices/BottomDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DownloadList.h"
#include "client/playback/RemotePassword.h"
#include "client/playback/RemoteRecords.h"
#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/Edition.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "client/shell/RecordChoiceDlgs.h"
#include "platform/TextCode.h"
#include "ui/core/MenuEntry.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"
#include "platform/LocalTime.h"

namespace {

// Set by the constructor and cleared by the destructor of the pane it points to.
CFileListDlg* g_pane = nullptr;

std::string Utf8(const std::string& gbk) { return plat::to_utf8(plat::TextCode::Gbk, gbk); }

int64_t LocalSeconds(const int32_t* t) {
  return plat::local_seconds({t[0], t[1], t[2], t[3], t[4], t[5]});
}

void ShowMessage(const char* key, wxWindow* parent = nullptr) { AppMessageBox(LangUi(key), wxOK | wxCENTRE, parent); }

// The bottom pane's download page: its tab, the group selected and listed.
CDownloadInfo* DownloadPage() {
  // Looked up at each use rather than kept, since the pane is found only while it is registered;
  // callers must expect null.
  CBottomDlg* bottom = Panes().Find<CBottomDlg>();
  return bottom != nullptr ? bottom->DownloadInfo() : nullptr;
}

// Lets the progress code drive the download page without knowing its widgets. The page must
// outlive this object, which OnProgressTick ensures by building a new one for each tick.
class PageProgressView final : public DownloadProgressView {
 public:
  explicit PageProgressView(CDownloadInfo* page) : page_(page) {}
  int ListMode() const override { return page_->ListMode(); }
  void FillList(int group) override { page_->FillList(group); }
  void ShowGroup(int group) override { page_->ShowGroup(group); }
  void SetProgressText(int index, const std::string& text) override {
    const long row = page_->RowOfTask(index);
    // A task that the shown group does not list has no row, and its text is dropped.
    if (row >= 0) page_->List()->SetItemText(row, kColumnProgress, wxString::FromUTF8(text));
  }
  void SetAllProgressTexts(const std::string& text) override {
    for (long row = 0; row < page_->List()->GetItemCount(); ++row) {
      page_->List()->SetItemText(row, kColumnProgress, wxString::FromUTF8(text));
    }
  }

 private:
  CDownloadInfo* page_;
};

}  // namespace

// ---- The download worker's hand-offs to the user-interface thread ------------------------

// The worker never touches a window: its messages, log entries and page
// refreshes are posted, and the password question waits for its answer
// (or the worker's stop).
class CFileListDlg::DownloadUi final : public RemoteDownloadUi {
 public:
  // Keeps the operator's name from when the download was started, so its log entries carry that
  // name even if Shell() changes while the worker runs.
  explicit DownloadUi(std::string operator_name) : operator_(std::move(operator_name)) {}

  // Blocks the worker until the dialog is answered. It must not be called on the user-interface
  // thread, which would then wait for a dialog only it can show. No value comes back both when the
  // dialog is cancelled and when the stop arrives first.
  std::optional<BackupPasswordAnswer> AskBackupPassword(std::stop_token stop) override {
    struct Question {
      std::mutex lock;
      std::condition_variable_any answered;
      bool done = false;
      std::optional<BackupPasswordAnswer> answer;
    };
    // Shared between the worker and the posted function: after a stop the worker returns at once,
    // and the dialog may still be open and write its answer later.
    auto question = std::make_shared<Question>();
    AppUiPoster().Post([question] {
      CBackupPasswordDlg dialog(AppMainWindow());
      std::optional<BackupPasswordAnswer> answer;
      if (dialog.ShowModal() == wxID_OK) answer = BackupPasswordAnswer{dialog.decipher(), dialog.password()};
      // Locked only after the dialog has closed, so a stopped worker can take the lock and leave
      // while the dialog is still showing.
      std::lock_guard<std::mutex> guard(question->lock);
      question->answer = std::move(answer);
      question->done = true;
      question->answered.notify_all();
    });
    std::unique_lock<std::mutex> guard(question->lock);
    // The wait gives back the predicate's value, so false means that a stop was requested with no
    // answer there. Taking a stop token in the wait is what condition_variable_any is needed for.
    if (!question->answered.wait(guard, stop, [&] { return question->done; })) return std::nullopt;
    return question->answer;
  }

  void ShowMessage(const char* key) override {
    // Copied, because the posted function runs after this call has returned and the caller's
    // pointer may be gone by then.
    const std::string text(key);
    AppUiPoster().Post([text] { ::ShowMessage(text.c_str()); });
  }

  void ShowDownloadGroup(int group) override {
    AppUiPoster().Post([group] {
      // Looked up when the posted function runs, not when it is posted, since the pane may have
      // been closed in between.
      CBottomDlg* bottom = Panes().Find<CBottomDlg>();
      if (bottom == nullptr || bottom->DownloadInfo() == nullptr) return;
      bottom->Tabs()->SelectPage(CBottomDlg::kDownloadPage);
      bottom->DownloadInfo()->ShowGroup(group);
    });
  }

  void WriteLog(const std::string& recorder, const std::string& text) override {
    AppUiPoster().Post([op = operator_, recorder, text] { OperLogWriter().WriteOperLog(op, recorder, text, 0); });
  }

  // Sleeps in a way that a stop can cut short. The predicate stays false, so a spurious wake-up
  // does not end the pause early. Returns true when the worker may go on and false when it has to
  // stop.
  bool Pause(int milliseconds, std::stop_token stop) override {
    std::mutex lock;
    std::condition_variable_any never;
    std::unique_lock<std::mutex> guard(lock);
    never.wait_for(guard, stop, std::chrono::milliseconds(milliseconds), [] { return false; });
    return !stop.stop_requested();
  }

 private:
  std::string operator_;
};

// The thread is declared after done and so is destroyed first: its destructor requests a stop and
// joins while the flag the thread writes still exists.
struct CFileListDlg::Worker {
  std::atomic<bool> done{false};
  std::jthread thread;
};

// ---- The pane -----------------------------------------------------------------------------

CFileListDlg* CFileListDlg::Instance() { return g_pane; }

CFileListDlg::CFileListDlg(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, kTemplate, wxDefaultPosition, size),
      position_timer_(this, kTimerPosition),
      progress_timer_([this] { OnProgressTick(); }) {
  // The list takes what is left above a strip of 200 at the bottom, and the other controls are
  // placed from the lower edge: with h = 600 the list is 400 high and the recorder label lies at
  // 410.
  const int w = size.x, h = size.y;
  list_ = new CSortListCtrl(this, kIdList, wxPoint(0, 0), wxSize(w, std::max(0, h - 200)),
                            wxLC_HRULES | wxLC_VRULES);
  recorder_label_ = new wxStaticText(this, kIdRecorderLabel, wxEmptyString, wxPoint(20, h - 190), wxSize(260, 15));
  recorder_ = new wxChoice(this, kIdRecorder, wxPoint(20, h - 170), wxSize(260, -1));
  date_label_ = new wxStaticText(this, kIdDateLabel, wxEmptyString, wxPoint(20, h - 150), wxSize(260, 15));
  // The date picker lies under the date combo: it is there, not shown.
  picker_ = new wxDatePickerCtrl(this, kIdDatePicker, wxDefaultDateTime, wxPoint(20, h - 130), wxSize(260, -1));
  picker_->Hide();
  date_ = new wxChoice(this, kIdDate, wxPoint(20, h - 130), wxSize(260, -1));
  file_type_label_ = new wxStaticText(this, kIdFileTypeLabel, wxEmptyString, wxPoint(20, h - 105), wxSize(260, 15));
  file_type_ = new wxChoice(this, kIdFileType, wxPoint(20, h - 85), wxSize(260, -1));
  status_ = new wxStaticText(this, kIdStatus, wxEmptyString, wxPoint(20, h - 45), wxSize(260, 15));

  // Initialisation.
  TranslateDialog(this, kTemplate);
  // From here on Instance() returns this pane, although its menu, timer and handlers are still to
  // be set up.
  g_pane = this;
  file_type_->Append(LangUi("IDS_NormalVideo"));
  file_type_->Append(LangUi("IDS_AlarmVideo"));
  file_type_->SetSelection(0);
  // The task tables start empty with the process; the pane, made with the
  // frame, leaves them as they are.
  const bool marrowby = CurrentEdition() == Edition::Marrowby;
  if (marrowby) recorder_label_->SetLabel("Cab No.");
  list_->SetHeadings(wxString::Format("%s,50;%s,55;%s,66;%s,66;%s,50",
                                      marrowby ? wxString("Cab No.") : LangUi("IDS_ListBusNo"),
                                      LangUi("IDS_ListChannel"), LangUi("IDS_ListStartTime"),
                                      LangUi("IDS_ListEndTime"), LangUi("IDS_ListFileSize")));
  list_->LoadColumnState(ProfileKeyPath());
  menu_ = std::make_unique<wxMenu>();
  menu_->Append(MenuItemId(kCmdPlay), LangUi("IDS_ListMenuPlay"));
  menu_->Append(MenuItemId(kCmdDownload), LangUi("IDS_ListMenuDownload"));
  menu_->Append(MenuItemId(kCmdRefresh), LangUi("IDS_ListMenuRefreshfile"));
  progress_timer_.Start(kProgressPeriodMs);

  recorder_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnRecorderChanged(); });
  date_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDateChanged(); });
  file_type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFileTypeChanged(); });
  picker_->Bind(wxEVT_DATE_CHANGED, &CFileListDlg::OnPickerChanged, this);
  list_->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent&) { OnListRightClick(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnListDoubleClick(); });
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnMenu(MenuCommand(event.GetId())); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // The timer belongs to this pane, but the tick is the play window's work; without a window it
    // does nothing.
    if (CRemotePlayDlg* window = CRemotePlayDlg::Instance()) window->OnPositionTick();
  }, kTimerPosition);
}

CFileListDlg::~CFileListDlg() {
  // Comes first, so the workers are joined and the timers stopped while the members they use still
  // exist.
  StopWork();
  CRemotePlayDlg* window = CRemotePlayDlg::Instance();
  // The play window keeps a plain pointer to its list, which would dangle once this pane is gone.
  // A window that has since been given another list is left alone.
  if (window != nullptr && window->PlayList() == this) window->SetPlayList(nullptr);
  if (g_pane == this) g_pane = nullptr;
}

void CFileListDlg::StopWork() {
  position_timer_.Stop();
  progress_timer_.Stop();
  // All workers are told to stop before the first is joined, so they wind down side by side
  // instead of one after another. The call blocks until the last has ended.
  for (auto& worker : workers_) worker->thread.request_stop();
  workers_.clear();  // joins
}

// Ended workers stay in workers_ until the next download command removes them, so the size of the
// vector is not the answer.
int CFileListDlg::RunningWorkers() const {
  int running = 0;
  for (const auto& worker : workers_) running += worker->done ? 0 : 1;
  return running;
}

void CFileListDlg::FillRecorderCombo() {
  recorder_->Clear();
  ForEachNode(Panes().Find<IDeviceList>(), [&](DavirNetNode& node) {
    if (node.loggedIn != 0) recorder_->Append(wxString::FromUTF8(Utf8(node.dvrId)));
  });
  if (recorder_->GetCount() == 0) return;
  recorder_->SetSelection(0);
  // SetSelection sends no wxEVT_CHOICE, so the handler has to be called by hand to list the first
  // recorder's days.
  OnRecorderChanged();
}

void CFileListDlg::OnRecorderChanged() {
  if (PromptIfSessionLocked()) return;
  ListDays(true);
}

// Runs job in the background and done with its result, one search at a time; false means another
// is running and nothing was started. The callers test Searching() before they clear or disable
// anything, and do not look at the return value.
template <class R>
bool CFileListDlg::RunSearchJob(std::function<R()> job, std::function<void(R)> done) {
  if (search_.Running()) return false;
  busy_.emplace(this);
  return search_.Run<R>(std::move(job), [this, done = std::move(done)](R result) {
    // Has to come before done, which may start the next search, as the day list does through
    // OnDateChanged. Resetting afterwards would wipe out the busy state that the new search has
    // just set.
    busy_.reset();
    done(std::move(result));
  });
}

// The recorder's days: the selected recorder's login, its days (found on
// the search worker) in the date combo, the first searched.
void CFileListDlg::ListDays(bool with_status) {
  if (Searching()) return;
  date_->Clear();
  if (recorder_->GetCount() == 0 || recorder_->GetSelection() == wxNOT_FOUND) return;
  // The combo shows UTF-8 text while the nodes keep their ids in GBK, so the choice is turned back
  // before comparing.
  const std::string key = ToGbk(recorder_->GetStringSelection());
  ForEachNode(Panes().Find<IDeviceList>(), [&](DavirNetNode& node) {
    if (node.dvrId == key) {
      login_ = node.loginHandle;
      bus_name_ = node.busName;
    }
  });
  if (with_status) status_->SetLabel(LangUi("IDS_FindingFile"));
  using Days = std::optional<std::vector<std::string>>;
  // The login is copied into the job, so the background thread does not read the member while the
  // pane may be changing it.
  RunSearchJob<Days>([login = login_] { return ListRecordDays(login); }, [this, with_status](Days days) {
    // No value and an empty list are different results: the first only clears the status text, the
    // second reports that no file was found.
    if (!days) {
      if (with_status) status_->SetLabel(wxEmptyString);
      return;
    }
    for (const std::string& day : *days) date_->Append(wxString::FromUTF8(day));
    if (!days->empty()) {
      date_->SetSelection(0);
      // Called by hand, since selecting an entry from code sends no event; it starts the file
      // search for the newest choice.
      OnDateChanged();
    } else if (with_status) {
      status_->SetLabel(LangUi("IDS_NO_FILE_FOUND"));
    }
  });
}

// Also serves the menu's refresh command. The rows go before the date is checked, so a missing or
// unreadable date leaves an empty list.
void CFileListDlg::OnDateChanged() {
  if (PromptIfSessionLocked()) return;
  if (Searching()) return;
  list_->DeleteAllItems();
  int year = 0, month = 0, day = 0;
  if (date_->GetSelection() == wxNOT_FOUND) return;
  if (!ParseDayText(date_->GetStringSelection().utf8_string(), &year, &month, &day)) return;
  // Only entry 1 of the combo means alarm recordings; entry 0 and "nothing selected" (-1) both
  // give type 0.
  SearchFiles(year, month, day, file_type_->GetSelection() == 1 ? 1 : 0);
}

void CFileListDlg::OnFileTypeChanged() {
  if (Searching()) return;
  list_->DeleteAllItems();
  date_->Clear();
  // No usable login yet, so there is nothing to ask for; the list and the dates stay empty.
  if (login_ <= 0) return;
  using Days = std::optional<std::vector<std::string>>;
  RunSearchJob<Days>([login = login_] { return ListRecordDays(login); }, [this](Days days) {
    if (!days || days->empty()) return;
    for (const std::string& day : *days) date_->Append(wxString::FromUTF8(day));
    date_->SetSelection(0);
    int year = 0, month = 0, day = 0;
    if (!ParseDayText((*days)[0], &year, &month, &day)) return;
    // Checks each number's range, not the calendar: day 31 passes in any month.
    if (year > 1970 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      SearchFiles(year, month, day, file_type_->GetSelection() == 1 ? 1 : 0);
    }
  });
}

void CFileListDlg::OnPickerChanged(wxDateEvent& event) {
  const wxDateTime picked = event.GetDate();
  if (!picked.IsValid()) return;
  // wxDateTime counts months from 0, so January needs the added 1.
  SearchFiles(picked.GetYear(), picked.GetMonth() + 1, picked.GetDay(), file_type_->GetSelection() == 1 ? 1 : 0);
}

void CFileListDlg::SearchFiles(int year, int month, int day, int type) {
  // Must come before the list is disabled: only the search's completion enables it again, so a
  // search that was refused later would leave it disabled.
  if (Searching()) return;
  list_->DeleteAllItems();
  // Emptied along with the rows, because their item data are indexes into this vector.
  results_.clear();
  list_->Disable();
  status_->SetLabel(LangUi("IDS_FindingFile"));
  using Found = std::vector<FileFindRecord>;
  RunSearchJob<Found>([login = login_, year, month, day, type] { return SearchDay(login, year, month, day, type); },
                      [this](Found found) {
                        results_ = std::move(found);
                        for (size_t i = 0; i < results_.size(); ++i) {
                          std::vector<std::string> cells = RemoteFileRowTexts(results_[i]);
                          for (std::string& cell : cells) cell = Utf8(cell);
                          const long row = list_->AddItem(std::move(cells));
                          // Ties the row to its record by index, so the selected row still finds
                          // the right record when its position in the list differs from the search
                          // order.
                          list_->SetItemData(row, static_cast<uint32_t>(i));
                        }
                        list_->Enable();
                        status_->SetLabel(ToUi(FormatLangText(LoadLangString("IDS_List_Some_File"),
                                                              {static_cast<long long>(results_.size())})));
                      });
}

// Takes the first selected row only. Empty means that nothing is selected or that the row's index
// has no record.
std::string CFileListDlg::SelectedRecordPath() const {
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return {};
  const uint32_t index = list_->GetItemData(row);
  if (index >= results_.size()) return {};
  const FileFindRecord& r = results_[index];
  // Bounded by the array's size, as a path that fills the whole array has no terminating zero.
  return std::string(r.path, strnlen(r.path, sizeof r.path));
}

void CFileListDlg::OnListRightClick() {
  if (PromptIfSessionLocked()) return;
  PopupMenu(menu_.get());
}

void CFileListDlg::OnListDoubleClick() { OnPlay(true); }

void CFileListDlg::OnPlay(bool double_click) {
  // Operators of level 2 get a message instead of playback, from the menu as well as from a double
  // click.
  if (Shell().operator_level == 2) {
    ShowMessage("IDS_Invalidfunction", this);
    return;
  }
  // The menu already asked this when it was opened in OnListRightClick, so only the double click
  // has to ask here.
  if (double_click && PromptIfSessionLocked()) return;
  const std::string path = SelectedRecordPath();
  if (!path.empty()) PlayRemoteFile(path, 0);
}

void CFileListDlg::OnMenu(int command) {
  switch (command) {
    case kCmdPlay: OnPlay(false); break;
    case kCmdDownload: OnDownload(); break;
    case kCmdRefresh: OnDateChanged(); break;
    default: break;
  }
}

// A download command: the selected rows' records (in row order) go to a
// worker of their own.
void CFileListDlg::OnDownload() {
  // The job holds copies of the login, the name and the records, so a new search that replaces
  // results_ does not disturb a download under way.
  RemoteDownloadJob job;
  job.login = login_;
  job.bus_name = bus_name_;
  job.backup_root = BackupRoot();
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
       row >= 0 && job.records.size() < kRemoteResultsMax;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    const uint32_t index = list_->GetItemData(row);
    if (index < results_.size()) job.records.push_back(results_[index]);
  }
  // Workers that ended go.
  std::erase_if(workers_, [](const std::unique_ptr<Worker>& w) { return w->done.load(); });
  auto worker = std::make_unique<Worker>();
  // Stays valid when workers_ grows, since the vector moves only the unique_ptr and not the Worker
  // it owns.
  Worker* raw = worker.get();
  auto ui = std::make_shared<DownloadUi>(Shell().operator_name);
  worker->thread = std::jthread([job = std::move(job), ui, raw](std::stop_token stop) {
    RunRemoteDownload(job, *ui, ClientDownloadTasks(), stop);
    raw->done = true;
  });
  workers_.push_back(std::move(worker));
}

void CFileListDlg::OnProgressTick() {
  // Without a task in progress the tick ends here, before it looks for the page.
  if (ClientDownloadTasks().Snapshot(kGroupInProgress).empty()) return;
  CDownloadInfo* page = DownloadPage();
  std::optional<PageProgressView> view;
  // The tables are advanced even without a page; the view is then passed as null.
  if (page != nullptr) view.emplace(page);
  DownloadProgressTick(ClientDownloadTasks(), view ? &*view : nullptr,
                       [](const std::string& recorder, const std::string& text) { LogOperation(recorder, text); });
  wxWakeUpIdle();
}

void CFileListDlg::StopPositionTimer() { position_timer_.Stop(); }

void CFileListDlg::PlayRemoteFile(const std::string& path, int32_t start_offset) {
  CRemotePlayDlg* window = CRemotePlayDlg::Instance();
  if (window == nullptr) return;
  window->SetPlayList(this);
  RecordHeaderInfo header;
  // Zeroed so that a failed read leaves endFlag at 0, which the test below refuses just like a
  // file with a wrong flag.
  std::memset(&header, 0, sizeof header);
  const bool read = NET_DVR_RecordInfoHeader(path.c_str(), &header) == 1;
  const bool encrypted = read && header.protection != 0;
  if (header.endFlag != 2) {
    ShowMessage("IDS_FileWrong", this);
    return;
  }
  // Done only after the header has passed, so a file that is refused leaves the current playback
  // running.
  window->StopPlayback();
  int32_t start[6];
  // Copies the first 24 bytes of the header's start field as six 32-bit numbers, the form
  // LocalSeconds takes.
  std::memcpy(start, reinterpret_cast<const uint8_t*>(&header) + offsetof(RecordHeaderInfo, start), sizeof start);
  window->SetStartTime(LocalSeconds(start));
  window->Show();
  window->Raise();

  PlayBackOption option;
  std::memset(&option, 0, sizeof option);
  option.startPosition = start_offset;
  if (encrypted) {
    option.encrypted = 1;
    std::optional<std::string> password = RecordPasswordFor(window, path);
    // When no password is given, the window stays open with nothing playing; the previous playback
    // was already stopped above.
    if (!password) return;
    // Cut to the size of the field; after a shorter password the rest stays zero from the memset.
    std::memcpy(option.password, password->data(), std::min(password->size(), sizeof option.password));
    // The password as typed: the library enciphers it into the frame key.
    option.encipherFirst = 1;
  }
  const int32_t handle = NET_DVR_PlayBackByName(login_, path.c_str(), window->VideoHandle(), &option);
  // Nothing was opened: no position timer is started and no log entry is written.
  if (handle <= 0) return;
  std::string bus;
  // Finds the recorder's name through the login handle; it stays empty when no node in the list
  // has that handle.
  ForEachNode(Panes().Find<IDeviceList>(), [&](DavirNetNode& node) {
    if (node.loginHandle == login_) bus = node.busName;
  });
  const std::string file = RecordFileName(path);
  window->TakePlayback(handle, login_, bus, file);
  playing_file_ = file;
  total_known_ = false;
  // Started after the window has taken the playback, because the ticks are passed on to that
  // window.
  position_timer_.Start(kPositionPeriodMs);
  OperLogWriter().WriteOperLog(Shell().operator_name, bus_name_, LangTextWith("IDS_FileList_Playback%sSucc", file),
                               0);
}
