// The main dialog's source work (a source's date list, a day's search, one
// step after the other on the source worker), the search of a day (the
// file list page's list, the windows' found clips, the calendar) and what
// the file list page and the calendar ask of the dialog.
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <ctime>

#include "explorer/backup/FileListDownloads.h"
#include "explorer/core/ExplorerApp.h"
#include "explorer/main/FileCheckDlg.h"
#include "explorer/main/MainWindow.h"
#include "explorer/main/RecordSearch.h"
#include "explorer/play/PlayGroup.h"
#include "explorer/play/ImageDlg.h"
#include "explorer/source/Drives.h"
#include "explorer/source/RouteExport.h"
#include "ui/core/Language.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"

namespace {

std::vector<std::string> Utf8Cells(const std::vector<std::string>& gbk) {
  std::vector<std::string> cells;
  cells.reserve(gbk.size());
  for (const std::string& text : gbk) {
    // Plain ASCII is the same in UTF-8.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    cells.push_back(ascii ? text : FromGbk(text).utf8_string());
  }
  return cells;
}

bool InCalendarRange(const SearchDay& d) {
  return d.year >= 1971 && d.year <= 2038 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}

}  // namespace

RecordBrowser::RecordBrowser(wxWindow& window, MainWindow& main, PlayGroup& group,
                             std::function<void(const ClipList&)> clips_found,
                             std::function<void(std::time_t)> day_chosen)
    : window_(window),
      main_(main),
      group_(group),
      clips_found_(std::move(clips_found)),
      day_chosen_(std::move(day_chosen)),
      // The recorder cards' drive, and where the folder scanner looks.
      card_drive_(::RecorderCardDrive(ListDrives())),
      scanner_root_(main.Edition().marrowby ? Explorer().backup_root + "/SDFile/Record" : card_drive_),
      scanner_(main.Edition().tessan),
      work_(AppUiPoster(), [this](bool busy) {
        if (busy) {
          busy_.emplace();
        } else {
          busy_.reset();
        }
      }) {
  scanner_.SetRootFolder(scanner_root_);
}

bool RecordBrowser::CalendarSetUpDone() const { return main_.SetUpDone(); }

void RecordBrowser::WriteOperLog(const std::string& text, const std::string& recorder) {
  main_.WriteOperLog(text, recorder);
}

// ---- The source work --------------------------------------------------------------------------

void RecordBrowser::LoadDateList(int) {
  work_.Queue([this](std::function<void()> finished) {
    if (main_.FileListPage() == nullptr || !source_.ChooseSource(*main_.FileListPage())) {
      finished();
      return;
    }
    work_.RunJob<DateListing>([calls = source_.Calls(), handle = source_.Handle()] { return ListDates(calls, handle); },
                              [this, finished](DateListing listing) {
                                if (main_.FileListPage() != nullptr) source_.ShowDates(*main_.FileListPage(), listing);
                                finished();
                              });
  });
}

void RecordBrowser::SearchDaysForSingleFile(int index, std::function<void()> finished) {
  if (main_.FileListPage() == nullptr || index >= main_.FileListPage()->DateCount()) {
    finished();
    return;
  }
  main_.FileListPage()->SelectDate(index);
  SearchRefillFlag() = true;
  SearchRecordFiles(1, [this, index, finished](int result) {
    if (result == 3) {
      finished();
    } else {
      SearchDaysForSingleFile(index + 1, finished);
    }
  });
}

// ---- A single file -------------------------------------------------------------------------

void RecordBrowser::OpenSingleFile() {
  window_.SetFocus();
  wxFileDialog dialog(&window_, FileDialogTitle(wxFD_OPEN), wxString(), wxString(), "AVI Files (*.avi)|*.avi|All Files(*.*)|*.*",
                      wxFD_OPEN | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  if (paths.empty() || main_.FileListPage() == nullptr) return;
  source_.SetSingleFile(paths[0].utf8_string());
  main_.FileListPage()->SetSourceValue(wxString::FromUTF8(source_.SingleFolder()));
  LoadDateList(1);
  // The file's day: each day searched for it until it is found and plays.
  work_.Queue([this](std::function<void()> finished) { SearchDaysForSingleFile(0, std::move(finished)); });
}

void RecordBrowser::RepaintPanes() {
  for (int i = 0; i < kPlayPaneCount; ++i) main_.Pane(i)->Refresh();
}

// ---- The log page --------------------------------------------------------------------------

void RecordBrowser::SetLogPaths(const std::string& path1, const std::string& path2) {
  if (CLogDlg* page = main_.LogPage()) page->SetLogPaths(path1, path2);
}

bool RecordBrowser::SelectSourceDay(const std::string& day) {
  CTabFileListDlg* page = main_.FileListPage();
  auto* dates = page != nullptr ? dynamic_cast<wxChoice*>(page->FindWindow(CTabFileListDlg::kDateList)) : nullptr;
  if (dates == nullptr) return false;
  bool found = false;
  for (unsigned i = 0; i < dates->GetCount(); ++i) {
    if (dates->GetString(i).utf8_string() == day) {
      dates->SetSelection(static_cast<int>(i));
      found = true;
    }
  }
  return found;
}

// The play lists made from the found clips (only the alarm clips while
// the file list shows alarm recordings), armed; every window plays from
// the entry's time.
void RecordBrowser::PlayFromLog(std::time_t t) {
  group_.PlayAt(t, {.fill_lists = true, .clear_stopped = true, .start_day = std::nullopt, .hide_time_cursor = true});
}

// ---- The day's search ---------------------------------------------------------------------------

void RecordBrowser::SearchRecordFiles(int mode, std::function<void(int)> done) {
  auto finish = [&done](int result) {
    if (done) done(result);
  };
  // 1. Everything of the previous search goes.
  ++search_count_;
  group_.ClearClips();
  day_search_->Clear();
  if (main_.FileListPage() == nullptr) return finish(1);
  CSortListCtrl* list = main_.FileListPage()->List();
  list->DeleteAllItems();
  // 2. The day.
  const std::optional<SearchDay> day = ParseSearchDay(main_.FileListPage()->SelectedDateText());
  if (!day) return finish(1);
  // 3, 4.
  list->Disable();
  main_.FileListPage()->SetStatusText(LangUi("IDS_FindingFile"));
  DaySearchRequest request;
  request.login = source_.Handle();
  request.day = *day;
  request.type = main_.FileListPage()->TypeIndex();
  request.refill = SearchRefillFlag();
  request.plate = main_.FileListPage()->SelectedPlate();
  request.unit_lists = main_.Edition().unit_lists;
  request.columns = FileListColumnsOf(main_.Edition());
  if (mode == 1) request.open_file = source_.SingleFile();
  // 5, 6 on the worker, into the spare arrays; they become the results.
  struct Searched {
    std::shared_ptr<DaySearch> search;
    DaySearchOutcome outcome;
  };
  work_.RunJob<Searched>(
      [search = spare_search_, request] { return Searched{search, search->Run(request)}; },
      [this, mode, day = *day, request, done = std::move(done)](Searched searched) {
        spare_search_ = std::move(day_search_);
        day_search_ = std::move(searched.search);
        const int result = ShowSearch(mode, day, request, std::move(searched.outcome));
        if (done) done(result);
      });
}

int RecordBrowser::ShowSearch(int mode, const SearchDay& day, const DaySearchRequest& request,
                            DaySearchOutcome outcome) {
  if (main_.FileListPage() == nullptr) return 0;
  CSortListCtrl* list = main_.FileListPage()->List();
  if (outcome.result == DaySearchOutcome::DateError) {
    // The list stays empty and disabled until the next search.
    AppMessageBox("The date of a recording cannot be read.", wxOK | wxICON_ERROR | wxCENTRE, &window_);
    return 0;
  }
  if (outcome.result == DaySearchOutcome::SearchFailed) {
    // Told as a failure, not as a day without recordings.
    list->Enable();
    main_.FileListPage()->SetStatusText(LangUi("IDS_FindFileFail"));
    if (InCalendarRange(day)) ChooseDay(DayStart(day.year, day.month, day.day));
    return 0;
  }
  // 8. The plate lists.
  if (request.refill) main_.FileListPage()->SetPlates(main_.Edition().unit_lists ? outcome.plates : std::vector<std::string>{"All"});
  // 9. The rows and the found clips.
  if (mode == 1) main_.FileListPage()->SetStatusText(wxString());
  list->Freeze();
  for (const DaySearchRow& row : outcome.rows) {
    const long index = list->AddItem(Utf8Cells(row.cells));
    list->SetItemData(index, row.value);
  }
  // The rows of what still plays keep their mark.
  main_.FileListPage()->MarkPlayingRows(group_.PlayingPaths());
  list->Thaw();
  group_.SetFoundClips(std::move(outcome.found));
  // 7. The features hear of window 0's recordings (in open-file mode of
  // the one file).
  if (mode == 0) {
    clips_found_(group_.FoundClips(0));
  }
  if (mode == 1 && outcome.opened) {
    clips_found_(group_.FoundClips(outcome.opened->window));
  }
  if (mode == 1 && outcome.opened) {
    // The file found: it plays at once from its start.
    const FileFindRecord& r = day_search_->Result(outcome.opened->window, outcome.opened->index);
    const int start_hour = r.start[3];
    const std::time_t start = LocalTimeOf(r.start);
    day_search_->KeepOnlyOpened(source_.SingleFile());
    const int block = start_hour - start_hour % 2;
    main_.Calendar()->SetZoom(kZoomTwoHours, int64_t{block} * 3600);
    if (!IsSearchableDate(day.year, day.month, day.day)) {
      AppMessageBox("The date of a recording cannot be read.", wxOK | wxICON_ERROR | wxCENTRE, &window_);
      return 0;
    }
    if (InCalendarRange(day)) ChooseDay(DayStart(day.year, day.month, day.day));
    group_.PlayAt(start, {.fill_lists = true, .clear_stopped = false, .start_day = std::nullopt});
    RepaintPanes();
    list->Enable();
    main_.Calendar()->Repaint();
    return 3;
  }
  // 10.
  list->Enable();
  if (list->GetItemCount() == 0) {
    main_.FileListPage()->SetStatusText(LangUi("IDS_NO_FILE_FOUND"));
  } else {
    main_.FileListPage()->SetStatusText(
        ToUi(FormatLangText(LoadLangString("IDS_FINDFILENO"), {static_cast<int>(list->GetItemCount())})));
  }
  // 11. The calendar on the day.
  if (InCalendarRange(day)) ChooseDay(DayStart(day.year, day.month, day.day));
  return 0;
}

void RecordBrowser::ChooseDay(std::time_t day_start) {
  if (day_start == static_cast<std::time_t>(-1)) return;
  SetChosenDay(day_start);
  main_.Calendar()->SetDate(day_start);
  main_.Calendar()->SetDayStart(day_start);
  main_.Calendar()->SetCurrentTime(day_start);
  main_.Calendar()->UpdateTimeWindow();
  main_.Calendar()->Repaint();
  day_chosen_(day_start);
}

void RecordBrowser::SearchSelectedDay(bool refill, std::function<void()> then) {
  work_.Queue([this, refill, then = std::move(then)](std::function<void()> finished) {
    SearchRefillFlag() = refill;
    SearchRecordFiles(0, [then, finished](int) {
      if (then) then();
      finished();
    });
  });
}

void RecordBrowser::StopAndShowWholeDay() {
  group_.SetStopped(true);
  main_.Calendar()->SetZoom(kZoomDay, 0);
  main_.Calendar()->UpdateTimeWindow();
  main_.Calendar()->DrawRuler();
}

void RecordBrowser::SetAlarmOnly(bool on) { group_.SetAlarmOnly(on); }

// Every window plays from t (a group start resets the windows' play states
// and starts the progress timer whether the row or the go-to-time asked).
void RecordBrowser::PlayFromFileList(std::time_t t, bool) {
  group_.PlayAt(t, {.fill_lists = true, .clear_stopped = true, .start_day = t, .hide_time_cursor = true});
}

const ClipList& RecordBrowser::WindowFoundClips(int window) const { return group_.FoundClips(window); }

// The chosen day, also as the date the playback takes its play-start day
// from.
void RecordBrowser::SetChosenDay(std::time_t day_start) {
  group_.ChooseDay(day_start);
  std::tm parts{};
  if (main_.FileListPage() != nullptr && day_start != static_cast<std::time_t>(-1) &&
      localtime_r(&day_start, &parts) != nullptr) {
    main_.FileListPage()->ShowChosenDay(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  }
}

std::vector<std::string> RecordBrowser::RecordDays() const {
  return main_.FileListPage() != nullptr ? main_.FileListPage()->DateTexts() : std::vector<std::string>{};
}

bool RecordBrowser::SearchRecordDay(const std::string& day) {
  if (main_.FileListPage() == nullptr || !main_.FileListPage()->SelectDateText(day)) return false;
  SearchSelectedDay(false);
  return true;
}

void RecordBrowser::RunDownloadCommand(int command) {
  CFileListDownloads* downloads = main_.Downloads();
  if (downloads == nullptr) return;
  if (command == CTabFileListDlg::kMenuDownload) downloads->OnDownload();
  if (command == CTabFileListDlg::kMenuBurn) downloads->OnBurn();
  if (command == CTabFileListDlg::kCopyButton) downloads->OnCopyButton();
}

void RecordBrowser::CheckRecordFile(const std::string& path) {
  CFileCheckDlg* check = main_.FileCheckDialog();
  if (check == nullptr) return;
  check->SetFileName(path);
  check->Show();
  check->Raise();
  check->StartCheck();
}

void RecordBrowser::SaveRoute(const std::string& path) {
  ReportRouteError(&window_, ExportRoute(&window_, path, false));
}

void RecordBrowser::ExportAllRoutes() {
  std::vector<std::string> paths;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    for (const ClipInfoInDisk& clip : group_.FoundClips(w)) paths.push_back(clip.path);
  }
  ::ExportAllRoutes(&window_, paths);
}
