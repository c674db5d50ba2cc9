// The main dialog's source work (a source's date list, a day's search, one
// step after the other on the source worker), the search of a day (the
// file list page's list, the windows' found clips, the calendar) and what
// the file list page and the calendar ask of the dialog.
#include <wx/msgdlg.h>

#include <algorithm>
#include <ctime>

#include "explorer/core/ExplorerApp.h"
#include "explorer/main/FileCheckDlg.h"
#include "explorer/main/MainDialog.h"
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

// ---- The source work --------------------------------------------------------------------------

void CMainDialog::LoadDateList(int) {
  source_work_.Queue([this](std::function<void()> finished) {
    if (file_list_ == nullptr || !source_.ChooseSource(*file_list_)) {
      finished();
      return;
    }
    source_work_.RunJob<DateListing>([calls = source_.Calls(), handle = source_.Handle()] { return ListDates(calls, handle); },
                              [this, finished](DateListing listing) {
                                if (file_list_ != nullptr) source_.ShowDates(*file_list_, listing);
                                finished();
                              });
  });
}

void CMainDialog::SearchDaysForSingleFile(int index, std::function<void()> finished) {
  if (file_list_ == nullptr || index >= file_list_->DateCount()) {
    finished();
    return;
  }
  file_list_->SelectDate(index);
  SearchRefillFlag() = true;
  SearchRecordFiles(1, [this, index, finished](int result) {
    if (result == 3) {
      finished();
    } else {
      SearchDaysForSingleFile(index + 1, finished);
    }
  });
}

// ---- The day's search ---------------------------------------------------------------------------

void CMainDialog::SearchRecordFiles(int mode, std::function<void(int)> done) {
  auto finish = [&done](int result) {
    if (done) done(result);
  };
  // 1. Everything of the previous search goes.
  ++search_count_;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    found_clips_[static_cast<size_t>(w)].clear();
    play_lists_[static_cast<size_t>(w)].clear();
  }
  day_search_->Clear();
  if (file_list_ == nullptr) return finish(1);
  CSortListCtrl* list = file_list_->List();
  list->DeleteAllItems();
  // 2. The day.
  const std::optional<SearchDay> day = ParseSearchDay(file_list_->SelectedDateText());
  if (!day) return finish(1);
  // 3, 4.
  list->Disable();
  file_list_->SetStatusText(LangUi("IDS_FindingFile"));
  DaySearchRequest request;
  request.login = source_.Handle();
  request.day = *day;
  request.type = file_list_->TypeIndex();
  request.refill = SearchRefillFlag();
  request.plate = file_list_->SelectedPlate();
  request.unit_lists = edition_.unit_lists;
  request.columns = FileListColumnsOf(edition_);
  if (mode == 1) request.open_file = source_.SingleFile();
  // 5, 6 on the worker, into the spare arrays; they become the results.
  struct Searched {
    std::shared_ptr<DaySearch> search;
    DaySearchOutcome outcome;
  };
  source_work_.RunJob<Searched>(
      [search = spare_search_, request] { return Searched{search, search->Run(request)}; },
      [this, mode, day = *day, request, done = std::move(done)](Searched searched) {
        spare_search_ = std::move(day_search_);
        day_search_ = std::move(searched.search);
        const int result = ShowSearch(mode, day, request, std::move(searched.outcome));
        if (done) done(result);
      });
}

int CMainDialog::ShowSearch(int mode, const SearchDay& day, const DaySearchRequest& request,
                            DaySearchOutcome outcome) {
  if (file_list_ == nullptr) return 0;
  CSortListCtrl* list = file_list_->List();
  if (outcome.result == DaySearchOutcome::DateError) {
    // The list stays empty and disabled until the next search.
    wxMessageBox("The date of a recording cannot be read.", GetTitle(), wxOK | wxICON_ERROR | wxCENTRE, this);
    return 0;
  }
  if (outcome.result == DaySearchOutcome::SearchFailed) {
    // Told as a failure, not as a day without recordings.
    list->Enable();
    file_list_->SetStatusText(LangUi("IDS_FindFileFail"));
    if (InCalendarRange(day)) ChooseDay(DayStart(day.year, day.month, day.day));
    return 0;
  }
  // 8. The plate lists.
  if (request.refill) file_list_->SetPlates(edition_.unit_lists ? outcome.plates : std::vector<std::string>{"All"});
  // 9. The rows and the found clips.
  if (mode == 1) file_list_->SetStatusText(wxString());
  list->Freeze();
  for (const DaySearchRow& row : outcome.rows) {
    const long index = list->AddItem(Utf8Cells(row.cells));
    list->SetItemData(index, row.value);
  }
  list->Thaw();
  found_clips_ = std::move(outcome.found);
  // 7. The features hear of window 0's recordings (in open-file mode of
  // the one file).
  if (mode == 0) {
    for (const auto& feature : features_) feature->ClipsFound(*this, found_clips_[0]);
  }
  if (mode == 1 && outcome.opened) {
    const ClipList& clips = found_clips_[static_cast<size_t>(outcome.opened->window)];
    for (const auto& feature : features_) feature->ClipsFound(*this, clips);
  }
  if (mode == 1 && outcome.opened) {
    // The file found: it plays at once from its start.
    const FileFindRecord& r = day_search_->Result(outcome.opened->window, outcome.opened->index);
    const int start_hour = r.start[3];
    const std::time_t start = LocalTimeOf(r.start);
    day_search_->KeepOnlyOpened(source_.SingleFile());
    const int block = start_hour - start_hour % 2;
    calendar_->SetZoom(kZoomTwoHours, int64_t{block} * 3600);
    if (!IsSearchableDate(day.year, day.month, day.day)) {
      wxMessageBox("The date of a recording cannot be read.", GetTitle(), wxOK | wxICON_ERROR | wxCENTRE, this);
      return 0;
    }
    if (InCalendarRange(day)) ChooseDay(DayStart(day.year, day.month, day.day));
    FillPlayLists(alarm_only_);
    ArmPlayback();
    PlayAtTime(start);
    RepaintPanes();
    list->Enable();
    calendar_->Repaint();
    return 3;
  }
  // 10.
  list->Enable();
  if (list->GetItemCount() == 0) {
    file_list_->SetStatusText(LangUi("IDS_NO_FILE_FOUND"));
  } else {
    file_list_->SetStatusText(
        ToUi(FormatLangText(LoadLangString("IDS_FINDFILENO"), {static_cast<int>(list->GetItemCount())})));
  }
  // 11. The calendar on the day.
  if (InCalendarRange(day)) ChooseDay(DayStart(day.year, day.month, day.day));
  return 0;
}

void CMainDialog::ChooseDay(std::time_t day_start) {
  if (day_start == static_cast<std::time_t>(-1)) return;
  SetChosenDay(day_start);
  calendar_->SetDate(day_start);
  calendar_->SetDayStart(day_start);
  calendar_->SetCurrentTime(day_start);
  calendar_->UpdateTimeWindow();
  calendar_->Repaint();
  for (const auto& feature : features_) feature->DayChosen(*this, day_start);
}

void CMainDialog::SearchSelectedDay(bool refill, std::function<void()> then) {
  source_work_.Queue([this, refill, then = std::move(then)](std::function<void()> finished) {
    SearchRefillFlag() = refill;
    SearchRecordFiles(0, [then, finished](int) {
      if (then) then();
      finished();
    });
  });
}

void CMainDialog::StopAndShowWholeDay() {
  stopped_ = true;
  calendar_->SetZoom(kZoomDay, 0);
  calendar_->UpdateTimeWindow();
  calendar_->DrawRuler();
}

void CMainDialog::PlayFromFileList(std::time_t t, bool reset_windows) {
  if (reset_windows) {
    ResetPlayStates(play_states_);
  } else {
    SetPlayProgressTimer(false);
  }
  stopped_ = false;
  calendar_->EraseTimeCursor();
  play_start_day_ = t;
  FillPlayLists(alarm_only_);
  ArmPlayback();
  PlayAtTime(t);
}

// The chosen day, also as the date the playback takes its play-start day
// from.
void CMainDialog::SetChosenDay(std::time_t day_start) {
  day_time_ = day_start;
  std::tm parts{};
  if (day_start != static_cast<std::time_t>(-1) && localtime_r(&day_start, &parts) != nullptr) {
    SetChosenDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    if (file_list_ != nullptr) file_list_->ShowChosenDay(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  }
}

std::vector<std::string> CMainDialog::RecordDays() const {
  return file_list_ != nullptr ? file_list_->DateTexts() : std::vector<std::string>{};
}

bool CMainDialog::SearchRecordDay(const std::string& day) {
  if (file_list_ == nullptr || !file_list_->SelectDateText(day)) return false;
  SearchSelectedDay(false);
  return true;
}

void CMainDialog::ClearWindowClips() {
  for (ClipList& clips : found_clips_) clips.clear();
}

void CMainDialog::PlayEveryWindowAt(std::time_t t) {
  ArmPlayback();
  PlayAtTime(t);
}

const ClipInfoInDisk* CMainDialog::PlayingClip() const {
  const PlayWindowState& state = play_states_[0];
  const ClipList& list = play_lists_[0];
  if (state.clip < 0 || static_cast<size_t>(state.clip) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(state.clip)];
}

void CMainDialog::RunDownloadCommand(int command) {
  CFileListDownloads* downloads = Downloads();
  if (downloads == nullptr) return;
  if (command == CTabFileListDlg::kMenuDownload) downloads->OnDownload();
  if (command == CTabFileListDlg::kMenuBurn) downloads->OnBurn();
  if (command == CTabFileListDlg::kCopyButton) downloads->OnCopyButton();
}

void CMainDialog::CheckRecordFile(const std::string& path) {
  if (check_dialog_ == nullptr) return;
  check_dialog_->SetFileName(path);
  check_dialog_->Show();
  check_dialog_->Raise();
  check_dialog_->StartCheck();
}

void CMainDialog::SaveRoute(const std::string& path) {
  ReportRouteError(this, ExportRoute(this, path, false));
}

void CMainDialog::ExportAllRoutes() {
  std::vector<std::string> paths;
  for (const ClipList& clips : found_clips_) {
    for (const ClipInfoInDisk& clip : clips) paths.push_back(clip.path);
  }
  ::ExportAllRoutes(this, paths);
}
